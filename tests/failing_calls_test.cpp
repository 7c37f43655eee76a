// Failing calls, family by family: for every export that returns a status,
// each of its failure conditions in the order the export checks them
// (pointers, tags, ranges, values, then scratch memory), alone and together
// with every condition checked after it. The call must fail with the status
// of the first condition that fails, and leave every byte it could reach as
// it was: outputs, objects (those of the wrong kind passed in included),
// inputs, work buffers, and the guard bytes around each of them. The one
// allowance: a decoder failing with STATUS_DECODE_FAILURE may have used its
// work buffer as scratch (inside its bounds).
//
// Each family has one table; a world holds every buffer of one call, each
// in its own guarded area (objects, which need no alignment, and byte
// arrays at odd offsets; int32_t and pointer outputs aligned for their
// type, as the caller's C types require), and the call's arguments, which
// start out valid (the table's first check is that the valid call
// succeeds) and which each condition spoils in one place.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

// Every buffer of one call, each between canaries, and their contents when
// the call was made.
class Arena {
public:
    uint8_t* add(const char* name, std::size_t size, std::size_t offset, uint8_t fill, bool scratch = false) {
        entries_.push_back(Entry{name, std::make_unique<Guarded>(size, offset, fill), {}, scratch});
        return entries_.back().buf->data();
    }
    void snapshot() {
        for (Entry& e : entries_) e.before.assign(e.buf->data(), e.buf->data() + e.buf->size());
    }
    // The buffers the call changed (a scratch buffer only counts when its
    // guards changed or when scratch use was not allowed).
    std::string changes(bool scratchAllowed) const {
        std::string out;
        for (const Entry& e : entries_) {
            const bool same = std::equal(e.before.begin(), e.before.end(), e.buf->data());
            if (!e.buf->intact()) {
                out += std::string(" ") + e.name + " (guard bytes)";
            } else if (!same && !(e.scratch && scratchAllowed)) {
                out += std::string(" ") + e.name;
            }
        }
        return out;
    }

private:
    struct Entry {
        const char* name;
        std::unique_ptr<Guarded> buf;
        std::vector<uint8_t> before;
        bool scratch;
    };
    std::vector<Entry> entries_;
};

// The field, code and message length a table runs over (k unused by the
// field and polynomial families).
struct Shape {
    int m;
    uint32_t poly;
    int32_t k;
};

std::string describe(const Shape& s) {
    std::ostringstream out;
    out << "m=" << s.m << " poly 0x" << std::hex << s.poly << std::dec << " k=" << s.k;
    return out.str();
}

// One failure condition: apply() spoils the world's arguments so that this
// condition fails, or returns false, changing nothing, when the condition
// cannot arise in this world (an element not below the order in GF(256)).
template <class World>
struct Condition {
    std::string what;
    Status status;
    std::function<bool(World&)> apply;
};

template <class World>
struct Export {
    const char* name;
    std::function<Status(World&)> call;
    std::vector<Condition<World>> checks;  // in check order
};

// The valid call succeeds; then each condition alone, and each with every
// later one applied first (a later condition on the same argument is
// overridden by the earlier one, which is how the checks see it too).
template <class World>
void runTable(const std::vector<Export<World>>& table, const Shape& shape) {
    for (const Export<World>& e : table) {
        {
            World w(shape);
            ASSERT_EQ(e.call(w), STATUS_OK) << e.name << " with valid arguments, " << describe(shape);
        }
        const auto& checks = e.checks;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            for (std::size_t j = i; j < checks.size(); ++j) {
                World w(shape);
                if (j != i && !checks[j].apply(w)) continue;
                if (!checks[i].apply(w)) break;
                w.arena.snapshot();
                const Status s = e.call(w);
                const std::string what = std::string(e.name) + ": " + checks[i].what +
                                         (j != i ? ", and " + checks[j].what : std::string()) + ", " + describe(shape);
                EXPECT_EQ(s, checks[i].status) << what;
                EXPECT_EQ(w.arena.changes(s == STATUS_DECODE_FAILURE), "") << what << ": changed";
                const KelcoreTestStats st = allocStats();
                EXPECT_EQ(st.returned, st.given) << what;
                EXPECT_EQ(st.strayFrees, 0) << what;
                allocReset(0);
            }
        }
    }
}

// Condition helpers: a null pointer, another object (of the wrong kind) in
// place of one, a value.
template <class World, class T>
Condition<World> null(const char* what, T* World::*arg) {
    return {what, STATUS_NULL_POINTER, [arg](World& w) {
                w.*arg = nullptr;
                return true;
            }};
}

template <class World, class T>
Condition<World> wrongKind(const char* what, T* World::*arg) {
    return {what, STATUS_CONTEXT_MISMATCH, [arg](World& w) {
                w.*arg = reinterpret_cast<T*>(w.otherKind);
                return true;
            }};
}

template <class World, class T, class U>
Condition<World> value(const char* what, Status status, T World::*arg, U v) {
    return {what, status, [arg, v](World& w) {
                w.*arg = static_cast<T>(v);
                return true;
            }};
}

// Another argument of the world in place of arg (a destination too small).
template <class World, class T>
Condition<World> use(const char* what, Status status, T* World::*arg, T* World::*with) {
    return {what, status, [arg, with](World& w) {
                w.*arg = w.*with;
                return true;
            }};
}

// The scratch memory of the polynomial tests runs out: the last check.
template <class World>
Condition<World> noMemory() {
    return {"kelMalloc refuses every request", STATUS_NO_MEMORY, [](World&) {
                allocReset(-1);
                return true;
            }};
}

// A field context built by the library in an arena buffer.
GFContext_8u* addField(Arena& arena, const char* name, int m, uint32_t poly) {
    auto* ctx = reinterpret_cast<GFContext_8u*>(arena.add(name, fieldContextSize(m), 5, 0));
    const Coeffs c = bitsToCoeffs(poly, m);
    EXPECT_EQ(kelsGFInit_8u(m, c.data(), ctx), STATUS_OK);
    return ctx;
}

// ---------------------------------------------------------------------------
// Field: size and initialisation

struct FieldWorld {
    Arena arena;
    int32_t m;
    uint8_t* coeffs;
    GFContext_8u* context;
    int32_t* size;
    explicit FieldWorld(const Shape& s) : m(s.m) {
        allocReset(0);
        coeffs = arena.add("coefficients", static_cast<std::size_t>(s.m) + 1, 3, 0);
        const Coeffs c = bitsToCoeffs(s.poly, s.m);
        std::memcpy(coeffs, c.data(), c.size());
        context = reinterpret_cast<GFContext_8u*>(arena.add("context", fieldContextSize(s.m), 1, 0x5A));
        size = reinterpret_cast<int32_t*>(arena.add("size", 4, 4, 0x5A));
    }
};

TEST(FailingCalls, FieldFamily) {
    using W = FieldWorld;
    const std::vector<Export<W>> table = {
        {"kelsGFGetSize_8u",
         [](W& w) { return kelsGFGetSize_8u(w.m, w.size); },
         {null("size null", &W::size), value("m = 0", STATUS_OUT_OF_RANGE, &W::m, 0),
          value("m = 9", STATUS_OUT_OF_RANGE, &W::m, 9), value("m = INT32_MIN", STATUS_OUT_OF_RANGE, &W::m, INT32_MIN)}},
        {"kelsGFInit_8u",
         [](W& w) { return kelsGFInit_8u(w.m, w.coeffs, w.context); },
         {null("context null", &W::context),
          null("coefficients null", &W::coeffs),
          value("m = 0", STATUS_OUT_OF_RANGE, &W::m, 0),
          value("m = 9", STATUS_OUT_OF_RANGE, &W::m, 9),
          {"byte m = 0", STATUS_BAD_ARGUMENT, [](W& w) { return w.coeffs[w.m] = 0, true; }},
          {"byte m = 2", STATUS_BAD_ARGUMENT, [](W& w) { return w.coeffs[w.m] = 2, true; }},
          {"byte 0 = 2", STATUS_BAD_ARGUMENT, [](W& w) { return w.coeffs[0] = 2, true; }},
          {"byte m - 1 = 255", STATUS_BAD_ARGUMENT, [](W& w) { return w.m >= 2 && (w.coeffs[w.m - 1] = 255, true); }},
          // The irreducibility test needs its scratch before it can find a
          // factor: no memory comes before a reducible polynomial.
          noMemory<W>(),
          {"x^m + 1 (reducible)", STATUS_BAD_ARGUMENT,
           [](W& w) {
               if (w.m < 2) return false;  // every polynomial of degree 1 is irreducible
               std::memset(w.coeffs, 0, static_cast<std::size_t>(w.m) + 1);
               w.coeffs[0] = w.coeffs[w.m] = 1;
               return true;
           }}}},
    };
    for (const Shape& s : {Shape{1, 0x3, 0}, Shape{4, 0x13, 0}, Shape{8, 0x11B, 0}}) runTable(table, s);
}

// ---------------------------------------------------------------------------
// Field elements

struct ElementWorld {
    Arena arena;
    uint8_t a, b;
    int32_t e = -7;
    uint8_t* result;
    const GFContext_8u* context;
    uint8_t* otherKind;  // a polynomial over the field
    int order;
    explicit ElementWorld(const Shape& s) : order(1 << s.m) {
        allocReset(0);
        context = addField(arena, "field", s.m, s.poly);
        // Valid, nonzero elements (the inverse and logarithm need one).
        a = static_cast<uint8_t>(std::min(3, order - 1));
        b = static_cast<uint8_t>(std::min(5, order - 1));
        auto* poly = reinterpret_cast<PolyGF_8u*>(arena.add("polynomial", 4 + 33, 3, 0));
        EXPECT_EQ(kelsPolyGFInit_8u(context, 4, poly), STATUS_OK);
        otherKind = reinterpret_cast<uint8_t*>(poly);
        result = arena.add("result", 1, 1, 0x77);
    }
};

// The checks every element operation shares, then its own.
std::vector<Condition<ElementWorld>> elementChecks(int arity, std::vector<Condition<ElementWorld>> further) {
    using W = ElementWorld;
    // An element not below the order: the order itself, or 255 (none in
    // GF(256), where every byte is an element).
    auto outside = [](const char* what, uint8_t W::*arg, bool top) -> Condition<W> {
        return {what, STATUS_OUT_OF_RANGE, [arg, top](W& w) {
                    if (w.order == 256) return false;
                    w.*arg = static_cast<uint8_t>(top ? 255 : w.order);
                    return true;
                }};
    };
    std::vector<Condition<W>> c = {null("result null", &W::result), null("context null", &W::context),
                                   wrongKind("a polynomial as the context", &W::context),
                                   outside("a = order", &W::a, false), outside("a = 255", &W::a, true)};
    if (arity == 2) {
        c.push_back(outside("b = order", &W::b, false));
        c.push_back(outside("b = 255", &W::b, true));
    }
    c.insert(c.end(), further.begin(), further.end());
    return c;
}

TEST(FailingCalls, ElementFamily) {
    using W = ElementWorld;
    auto zero = [](const char* what, Status status, uint8_t W::*arg) -> Condition<W> {
        return value(what, status, arg, 0);
    };
    const std::vector<Export<W>> table = {
        {"kelsGFAdd_8u", [](W& w) { return kelsGFAdd_8u(w.a, w.b, w.result, w.context); }, elementChecks(2, {})},
        {"kelsGFSub_8u", [](W& w) { return kelsGFSub_8u(w.a, w.b, w.result, w.context); }, elementChecks(2, {})},
        {"kelsGFMul_8u", [](W& w) { return kelsGFMul_8u(w.a, w.b, w.result, w.context); }, elementChecks(2, {})},
        {"kelsGFDiv_8u", [](W& w) { return kelsGFDiv_8u(w.a, w.b, w.result, w.context); },
         elementChecks(2, {zero("b = 0", STATUS_DIVIDE_BY_ZERO, &W::b)})},
        {"kelsGFNeg_8u", [](W& w) { return kelsGFNeg_8u(w.a, w.result, w.context); }, elementChecks(1, {})},
        {"kelsGFInv_8u", [](W& w) { return kelsGFInv_8u(w.a, w.result, w.context); },
         elementChecks(1, {zero("a = 0", STATUS_DIVIDE_BY_ZERO, &W::a)})},
        {"kelsGFPow_8u", [](W& w) { return kelsGFPow_8u(w.a, w.e, w.result, w.context); }, elementChecks(1, {})},
        {"kelsGFExpAlpha_8u", [](W& w) { return kelsGFExpAlpha_8u(w.a, w.result, w.context); }, elementChecks(1, {})},
        {"kelsGFLogAlpha_8u", [](W& w) { return kelsGFLogAlpha_8u(w.a, w.result, w.context); },
         elementChecks(1, {zero("a = 0", STATUS_BAD_ARGUMENT, &W::a)})},
    };
    for (const Shape& s : {Shape{1, 0x3, 0}, Shape{4, 0x13, 0}, Shape{8, 0x11D, 0}}) runTable(table, s);
}

// ---------------------------------------------------------------------------
// Polynomials

// A polynomial of capacity maxDegree + 1 holding c, in an arena buffer.
PolyGF_8u* addPoly(Arena& arena, const char* name, const GFContext_8u* field, int32_t maxDegree, const Coeffs& c,
                   std::size_t offset) {
    auto* p = reinterpret_cast<PolyGF_8u*>(arena.add(name, static_cast<std::size_t>(maxDegree) + 33, offset, 0x3C));
    EXPECT_EQ(kelsPolyGFInit_8u(field, maxDegree, p), STATUS_OK);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(c.data(), static_cast<int32_t>(c.size()) - 1, p), STATUS_OK);
    return p;
}

struct PolyWorld {
    Arena arena;
    const GFContext_8u* field;
    uint8_t* otherKind;  // the field, where a polynomial is expected
    // a (degree 4) and b (degree 2) are the operands; dst and dst2 have room
    // for every result; small and small2 hold degree 1 at most.
    PolyGF_8u *a, *b, *dst, *dst2, *small, *small2;
    PolyGF_8u* target;  // the buffer Init fills
    const GFContext_8u* initField;
    const uint8_t* coeffs;
    int32_t maxDegree = 8, degree = 3, shift = 1, assume = 0;
    uint8_t x = 3;
    uint8_t *value, *roots;
    int32_t *count, *flag, *size, *refDegree;
    uint8_t** refCoeffs;
    const GFContext_8u** refField;
    explicit PolyWorld(const Shape& s) {
        allocReset(0);
        field = initField = addField(arena, "field", s.m, s.poly);
        otherKind = reinterpret_cast<uint8_t*>(const_cast<GFContext_8u*>(field));
        a = addPoly(arena, "a", field, 11, {3, 1, 4, 1, 5}, 1);
        b = addPoly(arena, "b", field, 8, {2, 7, 1}, 3);
        dst = addPoly(arena, "dst", field, 8, {6}, 5);
        dst2 = addPoly(arena, "dst2", field, 8, {9, 9}, 7);
        small = addPoly(arena, "small", field, 1, {1}, 9);
        small2 = addPoly(arena, "small2", field, 1, {2}, 11);
        target = reinterpret_cast<PolyGF_8u*>(arena.add("init target", 8 + 33, 13, 0x66));
        coeffs = arena.add("coefficients", 12, 1, 7);
        value = arena.add("value", 1, 1, 0x77);
        roots = arena.add("roots", 4, 3, 0x77);
        count = reinterpret_cast<int32_t*>(arena.add("count", 4, 4, 0x77));
        flag = reinterpret_cast<int32_t*>(arena.add("flag", 4, 8, 0x77));
        size = reinterpret_cast<int32_t*>(arena.add("size", 4, 12, 0x77));
        refDegree = reinterpret_cast<int32_t*>(arena.add("degree reference", 4, 4, 0x77));
        refCoeffs = reinterpret_cast<uint8_t**>(arena.add("coefficient reference", 8, 8, 0x77));
        refField = reinterpret_cast<const GFContext_8u**>(arena.add("field reference", 8, 0, 0x77));
    }
};

// Pointers, then tags, of the polynomial arguments given, in that order.
std::vector<Condition<PolyWorld>> polyArgs(std::initializer_list<std::pair<const char*, PolyGF_8u* PolyWorld::*>> args,
                                           std::vector<Condition<PolyWorld>> further) {
    std::vector<Condition<PolyWorld>> c;
    for (const auto& [name, arg] : args) c.push_back(null("", arg));
    for (std::size_t i = 0; i < args.size(); ++i) c[i].what = std::string(args.begin()[i].first) + " null";
    for (const auto& [name, arg] : args) {
        c.push_back(wrongKind("", arg));
        c.back().what = std::string("the field as ") + name;
    }
    c.insert(c.end(), further.begin(), further.end());
    return c;
}

TEST(FailingCalls, PolynomialFamily) {
    using W = PolyWorld;
    using P = PolyGF_8u* W::*;
    const P a = &W::a, b = &W::b, dst = &W::dst, dst2 = &W::dst2;
    const auto tooSmall = [](const char* what, P arg, P with) { return use(what, STATUS_DEST_TOO_SMALL, arg, with); };
    const std::vector<Export<W>> table = {
        {"kelsPolyGFGetSize_8u",
         [](W& w) { return kelsPolyGFGetSize_8u(w.maxDegree, w.size); },
         {null("size null", &W::size), value("maxDegree = -1", STATUS_BAD_ARGUMENT, &W::maxDegree, -1),
          value("maxDegree = INT32_MAX - 32", STATUS_BAD_ARGUMENT, &W::maxDegree, INT32_MAX - 32)}},
        // The one export that judges a range before a tag.
        {"kelsPolyGFInit_8u",
         [](W& w) { return kelsPolyGFInit_8u(w.initField, w.maxDegree, w.target); },
         {null("field null", &W::initField), null("polynomial null", &W::target),
          value("maxDegree = -1", STATUS_BAD_ARGUMENT, &W::maxDegree, -1),
          value("maxDegree = INT32_MAX", STATUS_BAD_ARGUMENT, &W::maxDegree, INT32_MAX),
          {"a polynomial as the field", STATUS_CONTEXT_MISMATCH, [](W& w) {
               w.initField = reinterpret_cast<const GFContext_8u*>(w.a);
               return true;
           }}}},
        {"kelsPolyGFSetCoeffs_8u",
         [](W& w) { return kelsPolyGFSetCoeffs_8u(w.coeffs, w.degree, w.dst); },
         {null("coefficients null", &W::coeffs), null("polynomial null", dst), wrongKind("the field as the polynomial", dst),
          value("degree = capacity", STATUS_BAD_ARGUMENT, &W::degree, 9),
          value("degree = -1", STATUS_BAD_ARGUMENT, &W::degree, -1),
          value("degree = INT32_MAX", STATUS_BAD_ARGUMENT, &W::degree, INT32_MAX)}},
        {"kelsPolyGFSetDegree_8u",
         [](W& w) { return kelsPolyGFSetDegree_8u(w.degree, w.dst); },
         {null("polynomial null", dst), wrongKind("the field as the polynomial", dst),
          value("degree = capacity", STATUS_BAD_ARGUMENT, &W::degree, 9),
          value("degree = -1", STATUS_BAD_ARGUMENT, &W::degree, -1)}},
        {"kelsPolyGFGetRef_8u",
         [](W& w) { return kelsPolyGFGetRef_8u(w.refCoeffs, w.refDegree, w.refField, w.a); },
         {null("polynomial null", a), wrongKind("the field as the polynomial", a)}},
        {"kelsPolyGFCopy_8u", [](W& w) { return kelsPolyGFCopy_8u(w.a, w.dst); },
         polyArgs({{"source", a}, {"destination", dst}}, {tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFAdd_8u", [](W& w) { return kelsPolyGFAdd_8u(w.a, w.b, w.dst); },
         polyArgs({{"a", a}, {"b", b}, {"destination", dst}}, {tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFSub_8u", [](W& w) { return kelsPolyGFSub_8u(w.a, w.b, w.dst); },
         polyArgs({{"a", a}, {"b", b}, {"destination", dst}}, {tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFShlC_8u", [](W& w) { return kelsPolyGFShlC_8u(w.a, w.shift, w.dst); },
         polyArgs({{"source", a}, {"destination", dst}},
                  {value("n = -1", STATUS_NEGATIVE_SHIFT, &W::shift, -1),
                   value("n = INT32_MIN", STATUS_NEGATIVE_SHIFT, &W::shift, INT32_MIN),
                   tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFShrC_8u", [](W& w) { return kelsPolyGFShrC_8u(w.a, w.shift, w.dst); },
         polyArgs({{"source", a}, {"destination", dst}},
                  {value("n = -1", STATUS_NEGATIVE_SHIFT, &W::shift, -1),
                   tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFDerive_8u", [](W& w) { return kelsPolyGFDerive_8u(w.a, w.dst); },
         polyArgs({{"source", a}, {"destination", dst}}, {tooSmall("destination too small", dst, &W::small)})},
        {"kelsPolyGFValue_8u",
         [](W& w) { return kelsPolyGFValue_8u(w.a, w.x, w.value); },
         {null("polynomial null", a), null("value null", &W::value), wrongKind("the field as the polynomial", a)}},
        {"kelsPolyGFMul_8u", [](W& w) { return kelsPolyGFMul_8u(w.a, w.b, w.dst); },
         polyArgs({{"a", a}, {"b", b}, {"product", dst}}, {tooSmall("product too small", dst, &W::small)})},
        {"kelsPolyGFDiv_8u", [](W& w) { return kelsPolyGFDiv_8u(w.a, w.b, w.dst, w.dst2); },
         polyArgs({{"dividend", a}, {"divisor", b}, {"quotient", dst}, {"remainder", dst2}},
                  {tooSmall("quotient too small", dst, &W::small), tooSmall("remainder too small", dst2, &W::small2)})},
        {"kelsPolyGFMod_8u", [](W& w) { return kelsPolyGFMod_8u(w.a, w.b, w.dst); },
         polyArgs({{"dividend", a}, {"divisor", b}, {"remainder", dst}},
                  {tooSmall("remainder too small", dst, &W::small)})},
        {"kelsPolyGFGCD_8u", [](W& w) { return kelsPolyGFGCD_8u(w.a, w.b, w.dst); },
         polyArgs({{"a", a}, {"b", b}, {"g", dst}}, {tooSmall("g too small", dst, &W::small)})},
        {"kelsPolyGFRoots_8u",
         [](W& w) { return kelsPolyGFRoots_8u(w.a, w.roots, w.count); },
         {null("roots null", &W::roots), null("count null", &W::count), null("polynomial null", a),
          wrongKind("the field as the polynomial", a)}},
        {"kelsPolyGFIrreducible_8u",
         [](W& w) { return kelsPolyGFIrreducible_8u(w.a, w.flag); },
         {null("polynomial null", a), null("flag null", &W::flag), wrongKind("the field as the polynomial", a),
          noMemory<W>()}},
        // Degree 9 over GF(16): m * d = 36, beyond the factor table, refused
        // before any scratch is asked for.
        {"kelsPolyGFPrimitive_8u",
         [](W& w) { return kelsPolyGFPrimitive_8u(w.a, w.assume, w.flag); },
         {null("polynomial null", a), null("flag null", &W::flag), wrongKind("the field as the polynomial", a),
          {"degree 9 over GF(16)", STATUS_OUT_OF_RANGE,
           [](W& w) {
               const Coeffs c{1, 0, 0, 0, 0, 0, 0, 0, 1, 1};
               return kelsPolyGFSetCoeffs_8u(c.data(), 9, w.a) == STATUS_OK;
           }},
          noMemory<W>()}},
    };
    runTable(table, Shape{4, 0x13, 0});
}

// ---------------------------------------------------------------------------
// Reed-Solomon encoder and decoder

// One code: its field, encoder and decoder contexts, buffers for the two
// Init calls to fill, a message, a received word with one error and two
// erasures (within the code's capability), its erasure list and a work
// buffer large enough for every coding call.
struct CoderWorld {
    Arena arena;
    int32_t n, k, d, count = 2;
    int order;
    uint8_t root = 0;
    GFContext_8u* field;
    GFContext_8u* decoderAsField;
    RSEncodeContext_8u *encoder, *encoderTarget, *decoderAsEncoder;
    RSDecodeContext_8u *decoder, *decoderTarget, *encoderAsDecoder;
    uint8_t *message, *codeword, *work;
    int32_t *erasures, *size;
    std::vector<uint8_t> undecodable;

    explicit CoderWorld(const Shape& s) : n((1 << s.m) - 1), k(s.k), d(n - s.k), order(1 << s.m) {
        allocReset(0);
        field = addField(arena, "field", s.m, s.poly);
        EXPECT_EQ(kelsGFExpAlpha_8u(1, &root, field), STATUS_OK);
        int32_t encSize = 0, decSize = 0, bm = 0, ee = 0;
        EXPECT_EQ(kelsRSEncodeGetSize_8u(n, k, &encSize), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeGetSize_8u(n, k, &decSize), STATUS_OK);
        encoder = reinterpret_cast<RSEncodeContext_8u*>(arena.add("encoder", static_cast<std::size_t>(encSize), 3, 0));
        decoder = reinterpret_cast<RSDecodeContext_8u*>(arena.add("decoder", static_cast<std::size_t>(decSize), 1, 0));
        EXPECT_EQ(kelsRSEncodeInit_8u(n, k, field, root, encoder), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeInit_8u(n, k, field, root, decoder), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeBMGetBufferSize_8u(decoder, &bm), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeEEGetBufferSize_8u(decoder, &ee), STATUS_OK);
        decoderAsField = reinterpret_cast<GFContext_8u*>(decoder);
        decoderAsEncoder = reinterpret_cast<RSEncodeContext_8u*>(decoder);
        encoderAsDecoder = reinterpret_cast<RSDecodeContext_8u*>(encoder);
        encoderTarget = reinterpret_cast<RSEncodeContext_8u*>(arena.add("encoder Init target", static_cast<std::size_t>(encSize), 5, 0x66));
        decoderTarget = reinterpret_cast<RSDecodeContext_8u*>(arena.add("decoder Init target", static_cast<std::size_t>(decSize), 7, 0x66));
        message = arena.add("message", static_cast<std::size_t>(k), 9, 0);
        for (int32_t i = 0; i < k; ++i) message[i] = static_cast<uint8_t>((7 * i + 1) % order);
        codeword = arena.add("codeword", static_cast<std::size_t>(n), 11, 0);
        const std::size_t workSize = static_cast<std::size_t>(std::max({bm, ee, 2 * n - k}));
        work = arena.add("work buffer", workSize, 13, 0x44, true);
        EXPECT_EQ(kelsRSEncode_8u(message, codeword, encoder, work), STATUS_OK);
        codeword[3] ^= 1;
        codeword[1] = 0;
        codeword[5] = static_cast<uint8_t>(order - 1);
        erasures = reinterpret_cast<int32_t*>(arena.add("erasure list", 2 * sizeof(int32_t), 12, 0));
        const int32_t list[2] = {1, 5};
        std::memcpy(erasures, list, sizeof list);
        size = reinterpret_cast<int32_t*>(arena.add("size", 4, 4, 0x77));

        // A word whose only nonzero syndrome is the first: the product of
        // (x - beta_j) over the generator's roots but the first, beta_1 =
        // root. No codeword, and both key equations give a locator of degree
        // 0 for it.
        const TestField ref(s.m, s.poly);
        std::vector<uint8_t> p{1};
        uint8_t beta = root;
        for (int32_t j = 1; j < d; ++j) {
            beta = ref.mul(beta, ref.alpha());
            std::vector<uint8_t> next(p.size() + 1, 0);
            for (std::size_t i = 0; i < p.size(); ++i) {
                next[i + 1] ^= p[i];
                next[i] ^= ref.mul(beta, p[i]);
            }
            p = next;
        }
        undecodable.assign(static_cast<std::size_t>(n), 0);
        for (std::size_t i = 0; i < p.size(); ++i) undecodable[static_cast<std::size_t>(n) - 1 - i] = p[i];
    }
};

// The checks GetSize and Init share between encoder and decoder.
std::vector<Condition<CoderWorld>> sizeChecks() {
    using W = CoderWorld;
    return {null("size null", &W::size), value("n = 1", STATUS_OUT_OF_RANGE, &W::n, 1),
            value("n = 256", STATUS_OUT_OF_RANGE, &W::n, 256), value("k = 0", STATUS_OUT_OF_RANGE, &W::k, 0),
            {"k = n", STATUS_OUT_OF_RANGE, [](W& w) { return w.k = w.n, true; }}};
}

template <class Target>
std::vector<Condition<CoderWorld>> initChecks(Target* CoderWorld::*target) {
    using W = CoderWorld;
    return {null("field null", &W::field),
            null("coder null", target),
            use("the decoder as the field", STATUS_CONTEXT_MISMATCH, &W::field, &W::decoderAsField),
            {"n = order - 2", STATUS_OUT_OF_RANGE, [](W& w) { return w.n = w.order - 2, true; }},
            value("n = 256", STATUS_OUT_OF_RANGE, &W::n, 256),
            value("k = 0", STATUS_OUT_OF_RANGE, &W::k, 0),
            {"k = n", STATUS_OUT_OF_RANGE, [](W& w) { return w.k = w.n, true; }},
            value("root = 0", STATUS_BAD_ARGUMENT, &W::root, 0),
            {"root = order", STATUS_BAD_ARGUMENT, [](W& w) {
                 if (w.order == 256) return false;
                 w.root = static_cast<uint8_t>(w.order);
                 return true;
             }}};
}

// A byte of buf not below the order (fields with m < 8 only), at a
// position no erasure names.
Condition<CoderWorld> byteOutside(const char* what, uint8_t* CoderWorld::*buf, int32_t CoderWorld::*length) {
    return {what, STATUS_OUT_OF_RANGE, [buf, length](CoderWorld& w) {
                if (w.order == 256) return false;
                (w.*buf)[w.*length - 1] = static_cast<uint8_t>(w.order);
                (w.*buf)[0] = 255;
                return true;
            }};
}

TEST(FailingCalls, EncoderFamily) {
    using W = CoderWorld;
    const std::vector<Export<W>> table = {
        {"kelsRSEncodeGetSize_8u", [](W& w) { return kelsRSEncodeGetSize_8u(w.n, w.k, w.size); }, sizeChecks()},
        {"kelsRSEncodeInit_8u",
         [](W& w) { return kelsRSEncodeInit_8u(w.n, w.k, w.field, w.root, w.encoderTarget); },
         initChecks(&W::encoderTarget)},
        {"kelsRSEncodeGetBufferSize_8u",
         [](W& w) { return kelsRSEncodeGetBufferSize_8u(w.encoder, w.size); },
         {null("coder null", &W::encoder), null("size null", &W::size),
          use("the decoder as the encoder", STATUS_CONTEXT_MISMATCH, &W::encoder, &W::decoderAsEncoder)}},
        {"kelsRSEncode_8u",
         [](W& w) { return kelsRSEncode_8u(w.message, w.codeword, w.encoder, w.work); },
         {null("message null", &W::message), null("codeword null", &W::codeword), null("coder null", &W::encoder),
          null("work buffer null", &W::work),
          use("the decoder as the encoder", STATUS_CONTEXT_MISMATCH, &W::encoder, &W::decoderAsEncoder),
          byteOutside("message bytes 255 and order", &W::message, &W::k)}},
    };
    for (const Shape& s : {Shape{4, 0x13, 11}, Shape{6, 0x43, 55}, Shape{8, 0x11D, 223}}) runTable(table, s);
}

TEST(FailingCalls, DecoderFamily) {
    using W = CoderWorld;
    using Decode = Status (*)(const int32_t*, int32_t, uint8_t*, const RSDecodeContext_8u*, uint8_t*);
    auto position = [](const char* what, std::size_t at, int32_t v) -> Condition<W> {
        return {what, STATUS_BAD_ARGUMENT, [at, v](W& w) {
                    w.erasures[at] = v;
                    w.count = 2;
                    return true;
                }};
    };
    // The count is judged before any position is read: the list holds two.
    const std::vector<Condition<W>> decodeChecks = {
        null("codeword null", &W::codeword),
        null("coder null", &W::decoder),
        null("work buffer null", &W::work),
        use("the encoder as the decoder", STATUS_CONTEXT_MISMATCH, &W::decoder, &W::encoderAsDecoder),
        value("erasure count -1", STATUS_BAD_ARGUMENT, &W::count, -1),
        {"erasure count n - k + 1", STATUS_BAD_ARGUMENT, [](W& w) { return w.count = w.d + 1, true; }},
        value("erasure count INT32_MAX", STATUS_BAD_ARGUMENT, &W::count, INT32_MAX),
        {"erasure position n", STATUS_BAD_ARGUMENT, [](W& w) { return w.erasures[1] = w.n, w.count = 2, true; }},
        position("erasure position -1", 0, -1),
        position("erasure position INT32_MIN", 1, INT32_MIN),
        byteOutside("codeword bytes 255 and order", &W::codeword, &W::n),
        {"a word no decoding reaches", STATUS_DECODE_FAILURE, [](W& w) {
             std::memcpy(w.codeword, w.undecodable.data(), w.undecodable.size());
             w.count = 0;
             return true;
         }},
    };
    auto decode = [&](const char* name, Decode fn) -> Export<W> {
        return {name, [fn](W& w) { return fn(w.erasures, w.count, w.codeword, w.decoder, w.work); }, decodeChecks};
    };
    auto bufferSize = [](const char* name, Status (*fn)(const RSDecodeContext_8u*, int32_t*)) -> Export<W> {
        return {name, [fn](W& w) { return fn(w.decoder, w.size); },
                {null("coder null", &W::decoder), null("size null", &W::size),
                 use("the encoder as the decoder", STATUS_CONTEXT_MISMATCH, &W::decoder, &W::encoderAsDecoder)}};
    };
    const std::vector<Export<W>> table = {
        {"kelsRSDecodeGetSize_8u", [](W& w) { return kelsRSDecodeGetSize_8u(w.n, w.k, w.size); }, sizeChecks()},
        {"kelsRSDecodeInit_8u",
         [](W& w) { return kelsRSDecodeInit_8u(w.n, w.k, w.field, w.root, w.decoderTarget); },
         initChecks(&W::decoderTarget)},
        bufferSize("kelsRSDecodeBMGetBufferSize_8u", kelsRSDecodeBMGetBufferSize_8u),
        bufferSize("kelsRSDecodeEEGetBufferSize_8u", kelsRSDecodeEEGetBufferSize_8u),
        decode("kelsRSDecodeBM_8u", kelsRSDecodeBM_8u),
        decode("kelsRSDecodeEE_8u", kelsRSDecodeEE_8u),
    };
    for (const Shape& s : {Shape{4, 0x13, 11}, Shape{6, 0x43, 55}, Shape{8, 0x11D, 223}, Shape{8, 0x11B, 239}})
        runTable(table, s);
}

}  // namespace
