// Every polynomial export on objects in heap blocks of exactly the size
// kelsPolyGFGetSize_8u reports, over field contexts in blocks of exactly
// their size, with coefficient bytes 0..255 in small fields: a read or write
// outside any object, table or roots array is caught under the address
// sanitizer, and each call either succeeds with a degree inside the
// destination's capacity or fails having written nothing.
#include <gtest/gtest.h>

#include <algorithm>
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
    int32_t capacity() const { return read<int32_t>(4); }
    int32_t degree() const { return read<int32_t>(8); }
    const GFContext_8u* field() const { return read<const GFContext_8u*>(16); }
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
    template <class T>
    T read(std::size_t off) const {
        T v;
        std::memcpy(&v, bytes_.data() + off, sizeof v);
        return v;
    }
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
