// Every polynomial operation on arbitrary valid objects: any field, any
// capacities, stored degrees (leading zeros included), coefficient bytes
// (also bytes not below the field's order), shift counts and points.
//
// Input: m and the field polynomial's index among the irreducible ones, then
// five objects (capacity, placement, stored degree, coefficients; each either
// clean, every byte below the order, or raw), then a list of operations.
// Around every call the whole buffer of every object is compared: a failing
// call changes nothing, a succeeding one only its destinations. Statuses must
// be the ones the documented checks give; results are compared with
// polynomial arithmetic written here from the definition: sums, moves and
// the derivative on the stored bytes, products and quotients on their low m
// bits.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"

using namespace keldi_fuzz;

namespace {

using bytes = std::vector<uint8_t>;
constexpr int kObjects = 5;
// Beyond this degree the slow reference tests (irreducibility, primitivity)
// are skipped: they cost O(m d^3) each.
constexpr int kReferenceTestDegree = 48;
// The library's own tests cost O(m d^3) too: beyond this stored degree one
// call takes seconds under the sanitizers, so they are not called there.
constexpr int32_t kLibraryTestDegree = 64;

// ---------------------------------------------------------------------------
// Polynomials as byte vectors, lowest degree first, at least one byte.

bytes normalised(bytes v) {
    while (v.size() > 1 && v.back() == 0) v.pop_back();
    return v;
}
bool is_zero(const bytes& v) { return normalised(v) == bytes{0}; }

struct ref_poly {
    const ref_field& f;

    bytes masked(bytes v) const {
        for (auto& c : v) c &= f.mask;
        return normalised(v);
    }
    bytes add(const bytes& a, const bytes& b) const {
        bytes r(std::max(a.size(), b.size()), 0);
        for (std::size_t i = 0; i < a.size(); ++i) r[i] ^= a[i];
        for (std::size_t i = 0; i < b.size(); ++i) r[i] ^= b[i];
        return normalised(r);
    }
    bytes mul(const bytes& a, const bytes& b) const {
        bytes r(a.size() + b.size() - 1, 0);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j) r[i + j] ^= f.mul(a[i] & f.mask, b[j] & f.mask);
        return normalised(r);
    }
    // Quotient and remainder of field polynomials (b normalised, nonzero).
    std::pair<bytes, bytes> divmod(bytes a, const bytes& b) const {
        a = normalised(a);
        const std::size_t db = b.size() - 1;
        if (a.size() - 1 < db) return {bytes{0}, a};
        bytes q(a.size() - db, 0);
        const uint8_t lead_inv = f.inv(b.back());
        for (std::size_t i = a.size(); i-- > db;) {
            const uint8_t e = f.mul(a[i], lead_inv);
            q[i - db] = e;
            for (std::size_t j = 0; j <= db; ++j) a[i - db + j] ^= f.mul(e, b[j]);
        }
        a.resize(std::max<std::size_t>(db, 1));
        return {normalised(q), normalised(a)};
    }
    bytes mod(const bytes& a, const bytes& b) const { return divmod(a, b).second; }
    bytes monic(bytes v) const {
        v = normalised(v);
        if (v.back() == 0) return v;
        const uint8_t inv = f.inv(v.back());
        for (auto& c : v) c = f.mul(c, inv);
        return v;
    }
    bytes gcd(bytes a, bytes b) const {
        a = normalised(a);
        b = normalised(b);
        while (!is_zero(b)) {
            bytes r = mod(a, b);
            a = b;
            b = r;
        }
        return monic(a);
    }
    uint8_t value(const bytes& p, uint8_t x) const {
        uint8_t v = 0;
        for (std::size_t i = p.size(); i-- > 0;) v = static_cast<uint8_t>(f.mul(v, x) ^ p[i]);
        return v;
    }
    // x^e mod g.
    bytes x_power(uint64_t e, const bytes& g) const {
        bytes result{1}, base = mod(bytes{0, 1}, g);
        for (; e != 0; e >>= 1) {
            if (e & 1) result = mod(mul(result, base), g);
            base = mod(mul(base, base), g);
        }
        return mod(result, g);
    }
    // Irreducibility over GF(q) of a normalised g: gcd(x^(q^i) - x, g) = 1 for
    // i <= deg g / 2.
    bool irreducible(const bytes& g) const {
        const std::size_t d = g.size() - 1;
        if (d < 2) return true;
        bytes u = mod(bytes{0, 1}, g);
        for (std::size_t i = 1; i <= d / 2; ++i) {
            for (int s = 0; s < f.m; ++s) u = mod(mul(u, u), g);
            const bytes t = add(u, bytes{0, 1});
            if (gcd(t, g).size() > 1) return false;
        }
        return true;
    }
    // x has order q^d - 1 modulo the irreducible g.
    bool x_generates(const bytes& g) const {
        const uint64_t group = (uint64_t{1} << (f.m * (g.size() - 1))) - 1;
        if (x_power(group, g) != bytes{1}) return false;
        uint64_t rest = group;
        for (uint64_t p = 2; p * p <= rest; ++p) {
            if (rest % p != 0) continue;
            while (rest % p == 0) rest /= p;
            if (x_power(group / p, g) == bytes{1}) return false;
        }
        if (rest > 1 && x_power(group / rest, g) == bytes{1}) return false;
        return true;
    }
};

// ---------------------------------------------------------------------------
// The objects under test.

struct object {
    std::unique_ptr<tail_buffer> buffer;
    int32_t capacity = 0;
    PolyGF_8u* get() { return buffer->as<PolyGF_8u>(); }
};

struct state {
    const ref_field& f;
    ref_poly ref;
    const GFContext_8u* gf;
    std::array<object, kObjects> objects;

    // The stored polynomial (degree as stored) through GetRef.
    bytes stored(int i) {
        uint8_t* coefficients = nullptr;
        int32_t degree = -1;
        const GFContext_8u* field = nullptr;
        expect_status(kelsPolyGFGetRef_8u(&coefficients, &degree, &field, objects[i].get()), STATUS_OK, "GetRef");
        expect(degree >= 0 && degree < objects[i].capacity, "stored degree outside the capacity", degree,
               objects[i].capacity);
        const uint8_t* begin = objects[i].buffer->data();
        expect(coefficients > begin && coefficients + objects[i].capacity <= begin + objects[i].buffer->size(),
               "coefficient reference outside the object");
        return bytes(coefficients, coefficients + degree + 1);
    }
    const GFContext_8u* field_of(int i) {
        const GFContext_8u* field = nullptr;
        expect_status(kelsPolyGFGetRef_8u(nullptr, nullptr, &field, objects[i].get()), STATUS_OK, "GetRef field");
        return field;
    }
    std::array<bytes, kObjects> snapshot() {
        std::array<bytes, kObjects> s;
        for (int i = 0; i < kObjects; ++i) s[i] = objects[i].buffer->snapshot();
        return s;
    }
    // After a call: objects not in `written` are byte for byte as before;
    // after a failure, all of them.
    void check_untouched(const std::array<bytes, kObjects>& before, Status s, std::initializer_list<int> written,
                         const char* what) {
        for (int i = 0; i < kObjects; ++i) {
            const bool may_change = s == STATUS_OK && std::find(written.begin(), written.end(), i) != written.end();
            if (!may_change) expect(objects[i].buffer->same_as(before[i]), what, i, s);
        }
    }
    void check_all_untouched(const std::array<bytes, kObjects>& before, const char* what) {
        for (int i = 0; i < kObjects; ++i) expect(objects[i].buffer->same_as(before[i]), what, i);
    }
};

int32_t stored_degree(const bytes& v) { return static_cast<int32_t>(v.size()) - 1; }
int32_t normalised_degree(const bytes& v) { return stored_degree(normalised(v)); }
bool clean(const ref_field& f, const bytes& v) {
    return std::all_of(v.begin(), v.end(), [&](uint8_t c) { return c < f.order; });
}

void dump(const char* name, const bytes& v) {
    std::fprintf(stderr, "%s:", name);
    for (uint8_t c : v) std::fprintf(stderr, " %u", c);
    std::fprintf(stderr, "\n");
}
// The operands are printed with a failure, to make a finding readable.
void expect_poly(const bytes& got, const bytes& want, const char* what, const bytes& a = {}, const bytes& b = {}) {
    if (got == want) return;
    dump("got", got);
    dump("want", want);
    if (!a.empty()) dump("a", a);
    if (!b.empty()) dump("b", b);
    fail(what, stored_degree(got), stored_degree(want));
}

// ---------------------------------------------------------------------------
// One operation on objects the input picks.

void run_operation(input& in, state& st) {
    const ref_field& f = st.f;
    const ref_poly& ref = st.ref;
    const uint8_t op = in.u8() % 20;
    const int a = in.u8() % kObjects, b = in.u8() % kObjects, c = in.u8() % kObjects;
    const auto before = st.snapshot();
    const bytes pa = st.stored(a), pb = st.stored(b);
    const int32_t da = stored_degree(pa), db = stored_degree(pb);
    const int32_t cap_c = st.objects[c].capacity;
    PolyGF_8u *A = st.objects[a].get(), *B = st.objects[b].get(), *C = st.objects[c].get();

    switch (op) {
    case 0:
    case 1: {  // Add, Sub: the same function.
        const Status s = (op == 0 ? kelsPolyGFAdd_8u : kelsPolyGFSub_8u)(A, B, C);
        expect_status(s, std::max(da, db) >= cap_c ? STATUS_DEST_TOO_SMALL : STATUS_OK, "Add status");
        st.check_untouched(before, s, {c}, "Add wrote outside its destination");
        if (s == STATUS_OK) expect_poly(st.stored(c), ref.add(pa, pb), "Add result", pa, pb);
        break;
    }
    case 2:
    case 3: {  // ShlC, ShrC; the destination may be the source.
        const int32_t shift = in.flag() ? in.i32() : in.in(-2, 40);
        const bool left = op == 2;
        Status want = STATUS_OK;
        if (shift < 0) want = STATUS_NEGATIVE_SHIFT;
        else if (left ? int64_t{da} + shift >= cap_c : int64_t{da} - shift >= cap_c) want = STATUS_DEST_TOO_SMALL;
        const Status s = (left ? kelsPolyGFShlC_8u : kelsPolyGFShrC_8u)(A, shift, C);
        expect_status(s, want, left ? "ShlC status" : "ShrC status");
        st.check_untouched(before, s, {c}, "shift wrote outside its destination");
        if (s != STATUS_OK) break;
        bytes r;
        if (left) {
            r.assign(static_cast<std::size_t>(shift), 0);
            r.insert(r.end(), pa.begin(), pa.end());
        } else {
            r = shift > da ? bytes{0} : bytes(pa.begin() + shift, pa.end());
        }
        expect_poly(st.stored(c), normalised(r), "shift result");
        break;
    }
    case 4: {  // Derive
        const Status s = kelsPolyGFDerive_8u(A, C);
        expect_status(s, da > cap_c ? STATUS_DEST_TOO_SMALL : STATUS_OK, "Derive status");
        st.check_untouched(before, s, {c}, "Derive wrote outside its destination");
        if (s != STATUS_OK) break;
        bytes r{0};
        if (da > 0) {
            r.assign(static_cast<std::size_t>(da), 0);
            for (int32_t i = 0; i < da; i += 2) r[static_cast<std::size_t>(i)] = pa[static_cast<std::size_t>(i) + 1];
        }
        expect_poly(st.stored(c), normalised(r), "Derive result");
        break;
    }
    case 5: {  // Value, by Horner's rule from the stored degree
        const uint8_t x = in.u8();
        uint8_t v = 0x5A;
        expect_status(kelsPolyGFValue_8u(A, x, nullptr), STATUS_NULL_POINTER, "Value with a null output");
        const Status s = kelsPolyGFValue_8u(A, x, &v);
        expect_status(s, STATUS_OK, "Value status");
        st.check_all_untouched(before, "Value wrote an object");
        uint8_t want = pa.back();
        for (int32_t i = da - 1; i >= 0; --i)
            want = static_cast<uint8_t>(pa[static_cast<std::size_t>(i)] ^ f.mul(want & f.mask, x & f.mask));
        expect(v == want, "Value result", v, want);
        break;
    }
    case 6: {  // Mul: the product distinct from both operands.
        if (c == a || c == b) break;
        const Status s = kelsPolyGFMul_8u(A, B, C);
        expect_status(s, int64_t{da} + db >= cap_c ? STATUS_DEST_TOO_SMALL : STATUS_OK, "Mul status");
        st.check_untouched(before, s, {c}, "Mul wrote outside its destination");
        if (s == STATUS_OK) expect_poly(st.stored(c), ref.mul(pa, pb), "Mul result", pa, pb);
        break;
    }
    case 7:
    case 8: {  // Div, Mod: destinations distinct from the operands and each other.
        const int q = (c + 1 + in.u8() % (kObjects - 1)) % kObjects;
        if (c == a || c == b || q == a || q == b) break;
        const bool div = op == 7;
        const int32_t cap_q = st.objects[q].capacity;
        PolyGF_8u* Q = st.objects[q].get();
        const bytes b_norm = normalised(pb);
        const int32_t db_norm = stored_degree(b_norm);
        Status s;
        if (div) {
            // The remainder is c, the quotient q.
            s = kelsPolyGFDiv_8u(A, B, Q, C);
            // Which divisors count as the zero polynomial is settled only
            // for field elements: the zero polynomial stored with leading
            // zeros, or a divisor with bytes not below the order, may or may
            // not hold the quotient's capacity against deg a.
            const bool open = (is_zero(b_norm) && db > 0) || !clean(f, pb);
            Status want = STATUS_OK;
            if (int64_t{da} - db >= cap_q || db >= cap_c) want = STATUS_DEST_TOO_SMALL;
            else if (!open && !is_zero(b_norm) && int64_t{da} - db_norm >= cap_q) want = STATUS_DEST_TOO_SMALL;
            if (want == STATUS_OK && open)
                expect_status_in(s, {STATUS_OK, STATUS_DEST_TOO_SMALL}, "Div status");
            else
                expect_status(s, want, "Div status");
            st.check_untouched(before, s, {q, c}, "Div wrote outside its destinations");
        } else {
            s = kelsPolyGFMod_8u(A, B, C);
            expect_status(s, db >= cap_c ? STATUS_DEST_TOO_SMALL : STATUS_OK, "Mod status");
            st.check_untouched(before, s, {c}, "Mod wrote outside its destination");
        }
        if (s != STATUS_OK) break;
        const bytes r = st.stored(c);
        if (is_zero(b_norm)) {
            // Division by the zero polynomial: zero results.
            expect_poly(normalised(r), bytes{0}, "remainder of a division by zero");
            if (div) expect_poly(normalised(st.stored(q)), bytes{0}, "quotient of a division by zero");
            break;
        }
        // The divisor's leading byte must be a nonzero element for the
        // quotient to be defined; the identity holds on the low m bits.
        if ((b_norm.back() & f.mask) == 0) break;
        const auto [qq, rr] = ref.divmod(ref.masked(pa), ref.masked(b_norm));
        expect_poly(ref.masked(r), rr, "remainder", pa, pb);
        expect(normalised_degree(r) < std::max(db_norm, 1), "remainder degree not below the divisor's", stored_degree(r),
               db_norm);
        if (div) expect_poly(ref.masked(st.stored(q)), qq, "quotient", pa, pb);
        break;
    }
    case 9: {  // GCD; g may be a or b.
        const Status s = kelsPolyGFGCD_8u(A, B, C);
        expect_status_in(s, {STATUS_OK, STATUS_DEST_TOO_SMALL}, "GCD status");
        if (std::min(da, db) >= cap_c) expect_status(s, STATUS_DEST_TOO_SMALL, "GCD with a destination too small");
        st.check_untouched(before, s, {c}, "GCD wrote outside its destination");
        if (s != STATUS_OK) break;
        // With bytes not below the order the remainders keep their high bits
        // (sums are plain exclusive-or) while divisors count only the low
        // ones, and the documentation fixes no result: checked on field
        // elements only.
        if (!clean(f, pa) || !clean(f, pb)) break;
        const bytes g = st.stored(c);
        expect_poly(ref.monic(ref.masked(g)), ref.gcd(ref.masked(pa), ref.masked(pb)), "GCD result", pa, pb);
        break;
    }
    case 10: {  // Roots: the buffer holds exactly min(degree, order - 1) bytes.
        const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(da), f.order - 1);
        tail_buffer roots(room);
        int32_t count = -1;
        const Status s = kelsPolyGFRoots_8u(A, roots.data(), &count);
        expect_status(s, STATUS_OK, "Roots status");
        st.check_all_untouched(before, "Roots wrote an object");
        expect(count >= 0 && static_cast<std::size_t>(count) <= room, "root count", count, static_cast<long>(room));
        for (int32_t i = 0; i < count; ++i) {
            expect(roots.data()[i] != 0 && roots.data()[i] < f.order, "root not a nonzero element", roots.data()[i]);
            if (i > 0) expect(roots.data()[i] > roots.data()[i - 1], "roots not increasing", i);
        }
        if (!clean(f, pa)) break;
        bytes want;
        for (unsigned x = 1; x < f.order && static_cast<int32_t>(want.size()) < da; ++x)
            if (ref.value(pa, static_cast<uint8_t>(x)) == 0) want.push_back(static_cast<uint8_t>(x));
        expect(bytes(roots.data(), roots.data() + count) == want, "roots", count, static_cast<long>(want.size()));
        break;
    }
    case 11: {  // Irreducible
        if (da > kLibraryTestDegree) break;
        int32_t flag = -1;
        const Status s = kelsPolyGFIrreducible_8u(A, &flag);
        expect_status(s, STATUS_OK, "Irreducible status");
        st.check_all_untouched(before, "Irreducible wrote an object");
        expect(flag == 0 || flag == 1, "Irreducible flag", flag);
        const bytes g = normalised(pa);
        if (!clean(f, pa) || stored_degree(g) > kReferenceTestDegree) break;
        expect(flag == (ref.irreducible(g) ? 1 : 0), "Irreducible result", flag, stored_degree(g));
        break;
    }
    case 12: {  // Primitive
        const int32_t assume = in.in(-1, 2);
        if (da > kLibraryTestDegree && assume != 1) break;
        int32_t flag = -1;
        const Status s = kelsPolyGFPrimitive_8u(A, assume, &flag);
        const bytes g = normalised(pa);
        const int32_t d = stored_degree(g);
        st.check_all_untouched(before, "Primitive wrote an object");
        if (f.m * d > 32) {
            // Beyond the factor table, unless the irreducibility test ran
            // first and said no.
            expect_status_in(s, {STATUS_OUT_OF_RANGE, STATUS_OK}, "Primitive status beyond the factor table");
            if (s == STATUS_OUT_OF_RANGE) expect(flag == -1, "Primitive wrote its flag on failure", flag);
            else expect(flag == 0 && assume != 1, "Primitive beyond the factor table", flag, assume);
            break;
        }
        expect_status(s, STATUS_OK, "Primitive status");
        expect(flag == 0 || flag == 1, "Primitive flag", flag);
        if (!clean(f, pa) || d > kReferenceTestDegree) break;
        const bool irreducible = ref.irreducible(g);
        if (assume == 1 && !irreducible) break;  // the caller's promise was false
        bool want;
        if (d == 0) want = true;
        else if (f.m == 1 && d == 1) want = false;
        else want = irreducible && ref.x_generates(g);
        expect(flag == (want ? 1 : 0), "Primitive result", flag, d);
        break;
    }
    case 13: {  // Copy: destination = source normalised, with the source's field.
        const Status s = kelsPolyGFCopy_8u(A, C);
        expect_status(s, normalised_degree(pa) >= cap_c ? STATUS_DEST_TOO_SMALL : STATUS_OK, "Copy status");
        st.check_untouched(before, s, {c}, "Copy wrote outside its destination");
        if (s == STATUS_OK) expect_poly(st.stored(c), normalised(pa), "Copy result");
        break;
    }
    case 14: {  // SetCoeffs, any degree
        const int32_t degree = in.flag() ? in.i32() : in.in(-2, st.objects[c].capacity + 1);
        bytes source(static_cast<std::size_t>(std::clamp(degree, 0, 300)) + 1);
        in.bytes(source.data(), source.size());
        const Status s = kelsPolyGFSetCoeffs_8u(source.data(), degree, C);
        expect_status(s, degree < 0 || degree >= cap_c ? STATUS_BAD_ARGUMENT : STATUS_OK, "SetCoeffs status");
        st.check_untouched(before, s, {c}, "SetCoeffs wrote outside its object");
        if (s == STATUS_OK) expect_poly(st.stored(c), source, "SetCoeffs result");
        break;
    }
    case 15: {  // SetDegree: new positions above the old degree become 0.
        const int32_t degree = in.flag() ? in.i32() : in.in(-2, st.objects[c].capacity + 1);
        const bytes old = st.stored(c);
        const Status s = kelsPolyGFSetDegree_8u(degree, C);
        expect_status(s, degree < 0 || degree >= cap_c ? STATUS_BAD_ARGUMENT : STATUS_OK, "SetDegree status");
        st.check_untouched(before, s, {c}, "SetDegree wrote outside its object");
        if (s != STATUS_OK) break;
        bytes want = old;
        want.resize(static_cast<std::size_t>(degree) + 1, 0);
        expect_poly(st.stored(c), want, "SetDegree result");
        break;
    }
    case 16: {  // GetRef writes only the outputs asked for.
        uint8_t* coefficients = nullptr;
        int32_t degree = -7;
        const GFContext_8u* field = nullptr;
        const uint8_t which = in.u8();
        const Status s = kelsPolyGFGetRef_8u(which & 1 ? &coefficients : nullptr, which & 2 ? &degree : nullptr,
                                             which & 4 ? &field : nullptr, A);
        expect_status(s, STATUS_OK, "GetRef status");
        st.check_all_untouched(before, "GetRef wrote an object");
        if (!(which & 2)) expect(degree == -7, "GetRef wrote an output not asked for");
        else expect(degree == da, "GetRef degree", degree, da);
        if (which & 4) expect(field == st.field_of(a), "GetRef field");
        break;
    }
    case 17: {  // GetSize and Init with any maxDegree (Init within the buffer).
        const int32_t max_degree = in.flag() ? in.i32() : in.in(-2, st.objects[c].capacity - 1);
        const bool valid = max_degree >= 0 && max_degree <= INT32_MAX - 33;
        int32_t size = -1;
        const Status gs = kelsPolyGFGetSize_8u(max_degree, &size);
        expect_status(gs, valid ? STATUS_OK : STATUS_BAD_ARGUMENT, "PolyGetSize status");
        expect(valid ? size == max_degree + 33 : size == -1, "PolyGetSize size", size);
        if (valid && max_degree >= static_cast<int32_t>(st.objects[c].buffer->size()) - 32) break;
        // A polynomial where a field is expected: refused, after the degree.
        const Status mismatch = kelsPolyGFInit_8u(reinterpret_cast<const GFContext_8u*>(A), max_degree, C);
        expect_status(mismatch, valid ? STATUS_CONTEXT_MISMATCH : STATUS_BAD_ARGUMENT, "PolyInit over a polynomial");
        st.check_untouched(before, mismatch, {}, "failing PolyInit wrote");
        const Status s = kelsPolyGFInit_8u(st.gf, max_degree, C);
        expect_status(s, valid ? STATUS_OK : STATUS_BAD_ARGUMENT, "PolyInit status");
        st.check_untouched(before, s, {c}, "PolyInit wrote outside its object");
        if (s != STATUS_OK) break;
        st.objects[c].capacity = max_degree + 1;
        expect_poly(st.stored(c), bytes{0}, "PolyInit result");
        break;
    }
    case 18:
    case 19: {  // A field where a polynomial is expected; null pointers.
        const auto* field_as_poly = reinterpret_cast<const PolyGF_8u*>(st.gf);
        expect_status(kelsPolyGFAdd_8u(A, field_as_poly, C), STATUS_CONTEXT_MISMATCH, "Add with a field operand");
        expect_status(kelsPolyGFMul_8u(field_as_poly, B, C), STATUS_CONTEXT_MISMATCH, "Mul with a field operand");
        expect_status(kelsPolyGFDiv_8u(A, B, nullptr, C), STATUS_NULL_POINTER, "Div with a null quotient");
        expect_status(kelsPolyGFGCD_8u(A, B, nullptr), STATUS_NULL_POINTER, "GCD with a null destination");
        int32_t count = 0;
        expect_status(kelsPolyGFRoots_8u(A, nullptr, &count), STATUS_NULL_POINTER, "Roots with a null list");
        st.check_all_untouched(before, "a refused call wrote");
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::array<std::vector<unsigned>, 9> polys = [] {
        std::array<std::vector<unsigned>, 9> p;
        for (int m = 1; m <= 8; ++m) p[static_cast<std::size_t>(m)] = irreducibles(m);
        return p;
    }();
    input in(data, size);
    const int m = in.in(1, 8);
    const auto& candidates = polys[static_cast<std::size_t>(m)];
    const unsigned poly = candidates[in.u8() % candidates.size()];
    field_object field(m, poly, in.u8() & 7);
    state st{field.ref, ref_poly{field.ref}, field.context(), {}};

    for (auto& o : st.objects) {
        const uint8_t shape = in.u8();
        // Mostly small; now and then beyond 255, where GCD refuses.
        const int32_t max_degree = shape & 0x80 ? in.in(0, 300) : in.in(0, 24);
        o.capacity = max_degree + 1;
        o.buffer = std::make_unique<tail_buffer>(static_cast<std::size_t>(max_degree) + 33, shape & 7);
        expect_status(kelsPolyGFInit_8u(st.gf, max_degree, o.get()), STATUS_OK, "PolyInit");
        const int32_t degree = in.in(0, max_degree);
        bytes coefficients(static_cast<std::size_t>(degree) + 1);
        in.bytes(coefficients.data(), coefficients.size());
        if (shape & 0x40)
            for (auto& c : coefficients) c &= field.ref.mask;
        expect_status(kelsPolyGFSetCoeffs_8u(coefficients.data(), degree, o.get()), STATUS_OK, "SetCoeffs");
    }
    for (int step = 0; step < 24 && in.left() > 0; ++step) run_operation(in, st);
    return 0;
}
