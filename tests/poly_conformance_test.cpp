// Every polynomial export on objects in heap blocks of exactly the size
// kelsPolyGFGetSize_8u reports, over field contexts in blocks of exactly
// their size, with coefficient bytes 0..255 in small fields: a read or write
// outside any object, table or roots array is caught under the address
// sanitizer, and each call either succeeds with a degree inside the
// destination's capacity or fails having written nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

// A polynomial in a heap block of exactly maxDegree + 33 bytes.
class ExactPoly {
public:
    ExactPoly(const GFContext_8u* field, int32_t maxDegree) {
        int32_t size = 0;
        EXPECT_EQ(kelsPolyGFGetSize_8u(maxDegree, &size), STATUS_OK);
        bytes_.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(kelsPolyGFInit_8u(field, maxDegree, get()), STATUS_OK);
    }
    ExactPoly(const GFContext_8u* field, const Coeffs& c) : ExactPoly(field, static_cast<int32_t>(c.size()) - 1) {
        EXPECT_EQ(kelsPolyGFSetCoeffs_8u(c.data(), static_cast<int32_t>(c.size()) - 1, get()), STATUS_OK);
    }
    PolyGF_8u* get() { return reinterpret_cast<PolyGF_8u*>(bytes_.data()); }
    operator PolyGF_8u*() { return get(); }
    int32_t capacity() const { return readAt<int32_t>(bytes_.data(), 4); }
    int32_t degree() const { return readAt<int32_t>(bytes_.data(), 8); }
    const GFContext_8u* field() const { return readAt<const GFContext_8u*>(bytes_.data(), 16); }
    Coeffs coeffs() const {
        const uint8_t* c = bytes_.data() + 32;
        return Coeffs(c, c + degree() + 1);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Fills the whole storage with bytes that a result must not depend on.
    void scribble(std::mt19937_64& rng) {
        for (std::size_t i = 32; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(rng());
    }

private:
    std::vector<uint8_t> bytes_;
};

// A GCD whose second operand carries coefficients that act as zero in the
// field (their low m bits are 0) above its real leading term: the result is
// found in the copy of that operand, and it must come out as the division saw
// it, inside g's capacity, never as the longer stored form.
TEST(ConformanceGcd, OperandWithOutOfFieldTopActsAsItsLowBits) {
    LibField gf4(2, 0x7);
    struct Case {
        Coeffs a, b;
        int32_t gMax;
        Coeffs expected;
    } cases[] = {
        // b acts as x: gcd(x, x) = x.
        {{0, 1}, {0, 1, 4, 4, 4, 4, 4, 4}, 1, {0, 1}},
        // b acts as the constant 1: the first remainder is zero, the result b.
        {{1, 1}, {1, 4, 8, 12}, 1, {1}},
        {{1, 1, 1}, {3, 4}, 2, {3}},
        // b acts as x + 1, a common factor of a.
        {{1, 0, 1}, {1, 1, 0x80, 0x40, 0xFC}, 2, {1, 1}},
    };
    for (const Case& k : cases) {
        ExactPoly a(gf4.ctx(), k.a), b(gf4.ctx(), k.b), g(gf4.ctx(), k.gMax);
        ASSERT_EQ(kelsPolyGFGCD_8u(a, b, g), STATUS_OK);
        EXPECT_LT(g.degree(), g.capacity());
        EXPECT_EQ(g.coeffs(), k.expected);
    }
}

// Operands over different fields are not compared. Each division then works
// in its dividend's field, and g must still never be written past its
// capacity (a result that would not fit is refused with nothing written).
TEST(ConformanceGcd, OperandsOverDifferentFieldsStayInsideG) {
    LibField gf2(1, 0x3), gf4(2, 0x7);
    // Over GF(2) the coefficients 2 of b count as 0: the first division
    // sees b as x, which divides a = x.
    ExactPoly a(gf2.ctx(), Coeffs{0, 1}), b(gf4.ctx(), Coeffs{0, 1, 2, 2, 2, 2}), g(gf4.ctx(), 1);
    const std::vector<uint8_t> before = g.bytes();
    const Status s = kelsPolyGFGCD_8u(a, b, g);
    if (s == STATUS_OK) {
        EXPECT_LT(g.degree(), g.capacity());
    } else {
        EXPECT_EQ(s, STATUS_DEST_TOO_SMALL);
        EXPECT_EQ(g.bytes(), before);
    }
}

// A header claiming the largest capacity a size can express, with a stored
// degree near INT32_MAX, over one real storage byte. Only the checks may run
// on it: they must refuse before any coefficient is touched, so degree sums
// must not wrap around.
class HugeHeader {
public:
    HugeHeader(const GFContext_8u* field, int32_t capacity, int32_t degree) {
        put<uint32_t>(0, 0x434D416Fu);
        put<int32_t>(4, capacity);
        put<int32_t>(8, degree);
        put<const GFContext_8u*>(16, field);
        put<uint8_t*>(24, bytes_ + 32);
    }
    operator PolyGF_8u*() { return reinterpret_cast<PolyGF_8u*>(bytes_); }

private:
    template <class T>
    void put(std::size_t off, T v) {
        std::memcpy(bytes_ + off, &v, sizeof v);
    }
    uint8_t bytes_[33] = {};
};

TEST(ConformanceChecks, HugeDegreesAreRefusedWithoutWrapping) {
    LibField gf16(4, 0x13);
    constexpr int32_t kMaxCapacity = INT32_MAX - 32;
    HugeHeader big(gf16.ctx(), kMaxCapacity, kMaxCapacity - 1), bigDest(gf16.ctx(), kMaxCapacity, 0);
    ExactPoly x(gf16.ctx(), Coeffs{0, 1}), small(gf16.ctx(), 3);
    struct Case {
        const char* what;
        Status got, expected;
    } cases[] = {
        {"Mul of two huge degrees", kelsPolyGFMul_8u(big, big, bigDest), STATUS_DEST_TOO_SMALL},
        {"ShlC of a huge degree", kelsPolyGFShlC_8u(big, 2, bigDest), STATUS_DEST_TOO_SMALL},
        {"ShlC by INT32_MAX", kelsPolyGFShlC_8u(x, INT32_MAX, bigDest), STATUS_DEST_TOO_SMALL},
        {"Add", kelsPolyGFAdd_8u(x, big, small), STATUS_DEST_TOO_SMALL},
        {"Derive", kelsPolyGFDerive_8u(big, small), STATUS_DEST_TOO_SMALL},
        {"Div, quotient check", kelsPolyGFDiv_8u(big, x, small, bigDest), STATUS_DEST_TOO_SMALL},
        {"Div, remainder check", kelsPolyGFDiv_8u(x, big, bigDest, small), STATUS_DEST_TOO_SMALL},
        {"Mod", kelsPolyGFMod_8u(x, big, small), STATUS_DEST_TOO_SMALL},
        {"GCD", kelsPolyGFGCD_8u(big, big, small), STATUS_DEST_TOO_SMALL},
        {"ShrC by INT32_MIN", kelsPolyGFShrC_8u(big, INT32_MIN, small), STATUS_NEGATIVE_SHIFT},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
    EXPECT_EQ(small.coeffs(), Coeffs{0});
}

// Only Copy and GCD give the destination a field reference; every other
// operation leaves the destination's own.
TEST(ConformanceChecks, OnlyCopyAndGcdReplaceTheDestinationsField) {
    LibField gf16(4, 0x13), gf256(8, 0x11D);
    ExactPoly a(gf16.ctx(), Coeffs{1, 2, 3, 4}), b(gf16.ctx(), Coeffs{5, 1});
    using Call = Status (*)(ExactPoly&, ExactPoly&, ExactPoly&, ExactPoly&);
    const std::pair<const char*, Call> calls[] = {
        {"Add", [](ExactPoly& x, ExactPoly& y, ExactPoly& d, ExactPoly&) { return kelsPolyGFAdd_8u(x, y, d); }},
        {"Sub", [](ExactPoly& x, ExactPoly& y, ExactPoly& d, ExactPoly&) { return kelsPolyGFSub_8u(x, y, d); }},
        {"ShlC", [](ExactPoly& x, ExactPoly&, ExactPoly& d, ExactPoly&) { return kelsPolyGFShlC_8u(x, 2, d); }},
        {"ShrC", [](ExactPoly& x, ExactPoly&, ExactPoly& d, ExactPoly&) { return kelsPolyGFShrC_8u(x, 1, d); }},
        {"Derive", [](ExactPoly& x, ExactPoly&, ExactPoly& d, ExactPoly&) { return kelsPolyGFDerive_8u(x, d); }},
        {"Mul", [](ExactPoly& x, ExactPoly& y, ExactPoly& d, ExactPoly&) { return kelsPolyGFMul_8u(x, y, d); }},
        {"Div", [](ExactPoly& x, ExactPoly& y, ExactPoly& d, ExactPoly& e) { return kelsPolyGFDiv_8u(x, y, d, e); }},
        {"Mod", [](ExactPoly& x, ExactPoly& y, ExactPoly& d, ExactPoly&) { return kelsPolyGFMod_8u(x, y, d); }},
        {"SetDegree", [](ExactPoly&, ExactPoly&, ExactPoly& d, ExactPoly&) { return kelsPolyGFSetDegree_8u(3, d); }},
    };
    for (const auto& [name, call] : calls) {
        ExactPoly d(gf256.ctx(), 8), e(gf256.ctx(), 8);
        ASSERT_EQ(call(a, b, d, e), STATUS_OK) << name;
        EXPECT_EQ(d.field(), gf256.ctx()) << name;
        EXPECT_EQ(e.field(), gf256.ctx()) << name;
    }
    ExactPoly d(gf256.ctx(), 8), g(gf256.ctx(), 8), zero(gf16.ctx(), 0);
    ASSERT_EQ(kelsPolyGFCopy_8u(a, d), STATUS_OK);
    EXPECT_EQ(d.field(), gf16.ctx());
    // gcd(a, 0) is found in the copy of a and carries a's field.
    ASSERT_EQ(kelsPolyGFGCD_8u(a, zero, g), STATUS_OK);
    EXPECT_EQ(g.field(), gf16.ctx());
}

// Long coefficient runs copied from the object's own storage, shifted by a
// few places: the areas overlap, so the copy must go byte by byte in the
// safe direction (a bulk copy of overlapping areas is caught by the
// sanitizer and may corrupt the result).
TEST(ConformanceChecks, SetCoeffsFromOverlappingOwnStorage) {
    LibField gf256(8, 0x11D);
    for (int shift : {-3, -1, 1, 3}) {
        ExactPoly p(gf256.ctx(), 200);
        uint8_t* storage = nullptr;
        ASSERT_EQ(kelsPolyGFGetRef_8u(&storage, nullptr, nullptr, p), STATUS_OK);
        for (int i = 0; i < 201; ++i) storage[i] = static_cast<uint8_t>(i + 1);
        const int32_t degree = 150;
        const uint8_t* from = storage + 10 + shift;
        Coeffs expected(from, from + degree + 1);
        ASSERT_EQ(kelsPolyGFSetCoeffs_8u(from, degree, p), STATUS_OK);
        EXPECT_EQ(p.coeffs(), expected) << shift;
    }
    // The own array itself: unchanged.
    ExactPoly p(gf256.ctx(), Coeffs(150, 7));
    uint8_t* storage = nullptr;
    ASSERT_EQ(kelsPolyGFGetRef_8u(&storage, nullptr, nullptr, p), STATUS_OK);
    ASSERT_EQ(kelsPolyGFSetCoeffs_8u(storage, 149, p), STATUS_OK);
    EXPECT_EQ(p.coeffs(), Coeffs(150, 7));
}

// A polynomial stored with degree d and all coefficients zero vanishes
// everywhere: Roots reports the first min(d, q - 1) nonzero elements, into
// an array of exactly that size.
TEST(ConformanceRoots, AllZeroCoefficientsReportTheFirstElements) {
    LibField gf2(1, 0x3), gf4(2, 0x7), gf8(3, 0xB);
    struct Case {
        LibField* field;
        int32_t storedDegree;
        Coeffs roots;
    } cases[] = {
        {&gf2, 1, {1}},       {&gf2, 5, {1}},
        {&gf4, 2, {1, 2}},    {&gf4, 3, {1, 2, 3}},
        {&gf4, 9, {1, 2, 3}}, {&gf8, 6, {1, 2, 3, 4, 5, 6}},
        {&gf8, 0, {}},        {&gf8, 40, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& k : cases) {
        ExactPoly p(k.field->ctx(), k.storedDegree);
        ASSERT_EQ(kelsPolyGFSetDegree_8u(k.storedDegree, p), STATUS_OK);
        auto roots = std::make_unique<uint8_t[]>(k.roots.size());
        int32_t count = -1;
        ASSERT_EQ(kelsPolyGFRoots_8u(p, roots.get(), &count), STATUS_OK);
        EXPECT_EQ(Coeffs(roots.get(), roots.get() + count), k.roots) << k.storedDegree;
    }
}

// Random operands of every byte value, stored degrees with and without
// leading zeros, random destination capacities: every export stays inside
// its objects and the tables, and either succeeds with a degree below the
// destination's capacity or fails with nothing written.
class ConformanceSweep : public ::testing::Test {
protected:
    LibField gf2{1, 0x3};
    LibField gf4{2, 0x7};
    LibField gf8{3, 0xB};
    LibField gf16{4, 0x13};
    LibField* fields[4] = {&gf2, &gf4, &gf8, &gf16};

    // Coefficients 0..255, the top few often with zero low bits or zero;
    // long ones take the bulk copy and fill paths.
    static Coeffs anyBytes(std::mt19937_64& rng, int order, bool longer) {
        Coeffs c(longer ? 90 + rng() % 60 : 1 + rng() % 12);
        for (auto& v : c) v = static_cast<uint8_t>(rng());
        const std::size_t top = rng() % 4;
        for (std::size_t i = 0; i < top && i < c.size(); ++i) {
            uint8_t& v = c[c.size() - 1 - i];
            v = rng() % 2 ? 0 : static_cast<uint8_t>(v & ~(order - 1));
        }
        return c;
    }
};

struct Snapshot {
    std::vector<ExactPoly*> dests;
    std::vector<std::vector<uint8_t>> before;
    explicit Snapshot(std::vector<ExactPoly*> d) : dests(std::move(d)) {
        for (ExactPoly* p : dests) before.push_back(p->bytes());
    }
};

void expectOutcome(const Snapshot& snap, Status s, const char* what) {
    ASSERT_TRUE(s == STATUS_OK || s == STATUS_DEST_TOO_SMALL || s == STATUS_OUT_OF_RANGE) << what << " returned " << s;
    for (std::size_t i = 0; i < snap.dests.size(); ++i) {
        if (s == STATUS_OK) {
            EXPECT_GE(snap.dests[i]->degree(), 0) << what;
            EXPECT_LT(snap.dests[i]->degree(), snap.dests[i]->capacity()) << what;
        } else {
            EXPECT_EQ(snap.dests[i]->bytes(), snap.before[i]) << what;
        }
    }
}

TEST_F(ConformanceSweep, EveryExportStaysInsideItsObjects) {
    auto rng = seededRng("ConformanceSweep", 0x5EED0901);
    for (int trial = 0; trial < 3000; ++trial) {
        LibField& fa = *fields[rng() % 4];
        // Mostly one field; sometimes the second operand over another.
        LibField& fb = rng() % 8 == 0 ? *fields[rng() % 4] : fa;
        const bool longer = trial % 16 == 0;
        const Coeffs ca = anyBytes(rng, fa.order(), longer), cb = anyBytes(rng, fb.order(), longer && rng() % 2);
        ExactPoly a(fa.ctx(), ca), b(fb.ctx(), cb);
        auto dest = [&](LibField& f) {
            const int32_t maxDegree = static_cast<int32_t>(longer ? 80 + rng() % 80 : rng() % 14);
            auto p = std::make_unique<ExactPoly>(f.ctx(), maxDegree);
            p->scribble(rng);
            return p;
        };

        using Binary = Status (*)(const PolyGF_8u*, const PolyGF_8u*, PolyGF_8u*);
        const std::pair<const char*, Binary> binaries[] = {{"Add", &kelsPolyGFAdd_8u},
                                                           {"Sub", &kelsPolyGFSub_8u},
                                                           {"Mul", &kelsPolyGFMul_8u},
                                                           {"GCD", &kelsPolyGFGCD_8u}};
        for (const auto& [name, op] : binaries) {
            auto d = dest(fa);
            const Snapshot snap({d.get()});
            expectOutcome(snap, op(a, b, *d), name);
        }
        {
            const int32_t n = static_cast<int32_t>(rng() % 6);
            auto d1 = dest(fa), d2 = dest(fa), d3 = dest(fa);
            const Snapshot s1({d1.get()}), s2({d2.get()}), s3({d3.get()});
            expectOutcome(s1, kelsPolyGFShlC_8u(a, n, *d1), "ShlC");
            expectOutcome(s2, kelsPolyGFShrC_8u(a, n, *d2), "ShrC");
            expectOutcome(s3, kelsPolyGFDerive_8u(a, *d3), "Derive");
        }
        {
            auto q = dest(fa), r = dest(fa), r2 = dest(fa);
            const Snapshot sd({q.get(), r.get()}), sm({r2.get()});
            expectOutcome(sd, kelsPolyGFDiv_8u(a, b, *q, *r), "Div");
            expectOutcome(sm, kelsPolyGFMod_8u(a, b, *r2), "Mod");
        }
        {
            // g the same object as either operand.
            ExactPoly a2(fa.ctx(), ca), b2(fb.ctx(), cb);
            const Snapshot sa({&a2}), sb({&b2});
            expectOutcome(sa, kelsPolyGFGCD_8u(a2, b, a2), "GCD into a");
            expectOutcome(sb, kelsPolyGFGCD_8u(a, b2, b2), "GCD into b");
        }
        {
            uint8_t v = 0;
            ASSERT_EQ(kelsPolyGFValue_8u(a, static_cast<uint8_t>(rng()), &v), STATUS_OK);
            const int32_t d = a.degree();
            const std::size_t room = static_cast<std::size_t>(std::min(d, fa.order() - 1));
            auto roots = std::make_unique<uint8_t[]>(room);
            int32_t count = -1;
            ASSERT_EQ(kelsPolyGFRoots_8u(a, roots.get(), &count), STATUS_OK);
            EXPECT_LE(static_cast<std::size_t>(count), room);
        }
        if (!longer) {  // the two tests cost O(d^3); short operands suffice
            int32_t flag = -1;
            ASSERT_EQ(kelsPolyGFIrreducible_8u(a, &flag), STATUS_OK);
            EXPECT_TRUE(flag == 0 || flag == 1);
            for (int32_t assume : {0, 1}) {
                flag = -1;
                const Status s = kelsPolyGFPrimitive_8u(a, assume, &flag);
                ASSERT_TRUE(s == STATUS_OK || s == STATUS_OUT_OF_RANGE) << s;
                if (s == STATUS_OK) {
                    EXPECT_TRUE(flag == 0 || flag == 1);
                } else {
                    EXPECT_EQ(flag, -1);
                }
            }
        }
    }
}

}  // namespace
