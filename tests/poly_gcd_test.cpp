// Greatest common divisor through the export: the unscaled result, the field
// reference it carries, capacity rules including the cases the stored-degree
// check cannot see, aliasing, and random pairs with a planted common factor.
#include <gtest/gtest.h>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

class Gcd : public ::testing::Test {
protected:
    TestField gf4{2, 0x7};
    TestField gf8{3, 0xB};
    TestField gf16{4, 0x13};
    TestField gf256{8, 0x11D};
};

Coeffs gcdOf(const GFContext_8u* field, const Coeffs& a, const Coeffs& b, int32_t gMax = 20) {
    Poly pa(field, a), pb(field, b), g(field, gMax);
    EXPECT_EQ(kelsPolyGFGCD_8u(pa, pb, g), STATUS_OK);
    return g.coeffs();
}

TEST_F(Gcd, ResultsAreNotScaled) {
    for (const GFContext_8u* field : {gf4.ctx(), gf8.ctx(), gf256.ctx()}) {
        EXPECT_EQ(gcdOf(field, {2, 3, 1}, {3, 2, 1}), (Coeffs{1, 1}));
        EXPECT_EQ(gcdOf(field, {2, 2}, {1, 0, 1}), (Coeffs{2, 2}));
    }
    EXPECT_EQ(gcdOf(gf256.ctx(), {3, 3}, {0, 5}), Coeffs{3});
    EXPECT_EQ(gcdOf(gf256.ctx(), {7}, {9}), Coeffs{9});
    EXPECT_EQ(gcdOf(gf256.ctx(), {1, 2, 3}, {9}), Coeffs{9});
    EXPECT_EQ(gcdOf(gf256.ctx(), {9}, {1, 2, 3}), Coeffs{9});
    EXPECT_EQ(gcdOf(gf256.ctx(), {1, 2, 3, 0}, {0}), (Coeffs{1, 2, 3}));
    EXPECT_EQ(gcdOf(gf256.ctx(), {0, 0}, {4, 5, 0}), (Coeffs{4, 5}));
    EXPECT_EQ(gcdOf(gf256.ctx(), {0}, {0}), Coeffs{0});
    // Leading zeros give the same result as the normalised operands.
    EXPECT_EQ(gcdOf(gf16.ctx(), {2, 3, 1, 0, 0}, {3, 2, 1, 0}), (Coeffs{1, 1}));
}

TEST_F(Gcd, FieldReferenceComesFromTheSlotHoldingTheResult) {
    // gcd(a, 0): found in the copy of a.
    Poly a(gf256.ctx(), Coeffs{1, 2, 3}), zero(gf8.ctx(), 0), g(gf16.ctx(), 5);
    ASSERT_EQ(kelsPolyGFGCD_8u(a, zero, g), STATUS_OK);
    EXPECT_EQ(g.field(), gf256.ctx());
    // gcd(0, b): found in the copy of b.
    Poly g2(gf16.ctx(), 5);
    ASSERT_EQ(kelsPolyGFGCD_8u(zero, a, g2), STATUS_OK);
    EXPECT_EQ(g2.field(), gf256.ctx());
    EXPECT_EQ(g2.coeffs(), (Coeffs{1, 2, 3}));
    // The first remainder is the result: found in g itself, which keeps its
    // own field.
    Poly p(gf256.ctx(), Coeffs{2, 3, 1}), q(gf256.ctx(), Coeffs{3, 2, 1}), g3(gf16.ctx(), 5);
    ASSERT_EQ(kelsPolyGFGCD_8u(p, q, g3), STATUS_OK);
    EXPECT_EQ(g3.coeffs(), (Coeffs{1, 1}));
    EXPECT_EQ(g3.field(), gf16.ctx());
}

TEST_F(Gcd, CapacityAndErrorsWriteNothing) {
    const GFContext_8u* f = gf256.ctx();
    Poly a(f, Coeffs{1, 2, 3, 4, 5, 6}), b(f, Coeffs{1, 2, 3, 4});
    Poly cap3(f, 2), cap4(f, 3);
    auto before = cap3.bytes();
    EXPECT_EQ(kelsPolyGFGCD_8u(a, b, cap3), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap3.bytes(), before);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, b, cap4), STATUS_OK);

    std::vector<uint8_t> bad(64, 0);
    auto* notPoly = reinterpret_cast<PolyGF_8u*>(bad.data());
    EXPECT_EQ(kelsPolyGFGCD_8u(nullptr, b, cap3), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, nullptr, notPoly), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, b, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFGCD_8u(notPoly, b, cap3), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, notPoly, cap3), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, b, notPoly), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(cap3.bytes(), before);

    // A zero operand beside a long one: the result would not fit g although
    // the stored-degree check passes.
    Poly zero(f, 0), g5(f, 4), g6(f, 5);
    before = g5.bytes();
    EXPECT_EQ(kelsPolyGFGCD_8u(a, zero, g5), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFGCD_8u(zero, a, g5), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(g5.bytes(), before);
    EXPECT_EQ(kelsPolyGFGCD_8u(a, zero, g6), STATUS_OK);
    EXPECT_EQ(g6.coeffs(), (Coeffs{1, 2, 3, 4, 5, 6}));
    // A zero operand stored with a high degree passes as well when the
    // result fits.
    Poly zeros(f, Coeffs(9, 0));
    EXPECT_EQ(kelsPolyGFGCD_8u(zeros, b, g6), STATUS_OK);
    EXPECT_EQ(g6.coeffs(), (Coeffs{1, 2, 3, 4}));

    // Normalised degrees above 255 do not fit the working copies; 255 does.
    Coeffs big(301, 0);
    big[0] = 1;
    big[255] = 1;
    Poly p255(f, big), small(f, Coeffs{1, 1}), g(f, 300);
    EXPECT_EQ(kelsPolyGFGCD_8u(p255, small, g), STATUS_OK);  // x^255 + 1 has the root 1
    EXPECT_EQ(g.coeffs(), (Coeffs{1, 1}));
    big[256] = 1;
    Poly p256(f, big);
    before = g.bytes();
    EXPECT_EQ(kelsPolyGFGCD_8u(p256, small, g), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFGCD_8u(small, p256, g), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(g.bytes(), before);
    EXPECT_TRUE(cap3.intact() && cap4.intact() && g5.intact() && g6.intact() && g.intact());
}

TEST_F(Gcd, DestinationMayBeEitherOperand) {
    auto rng = seededRng("Gcd.Aliasing", 0x5EED0301);
    const GFContext_8u* f = gf16.ctx();
    for (int trial = 0; trial < 100; ++trial) {
        const Coeffs ca = randomPoly(rng, 16, static_cast<int>(rng() % 12), false);
        const Coeffs cb = randomPoly(rng, 16, static_cast<int>(rng() % 12), false);
        Poly a(f, ca, 12), b(f, cb, 12), g(f, 12);
        ASSERT_EQ(kelsPolyGFGCD_8u(a, b, g), STATUS_OK);
        ASSERT_EQ(kelsPolyGFGCD_8u(a, b, a), STATUS_OK);
        EXPECT_EQ(a.coeffs(), g.coeffs());
        a.set(ca);
        ASSERT_EQ(kelsPolyGFGCD_8u(a, b, b), STATUS_OK);
        EXPECT_EQ(b.coeffs(), g.coeffs());
    }
}

// The result divides both operands and is, up to a constant factor, the
// monic gcd found by slow arithmetic.
TEST(GcdProperties, DividesBothAndMatchesSlowGcdUpToScaling) {
    const SlowField fields[] = {{1, 0x3}, {2, 0x7}, {3, 0xB}, {4, 0x13}, {8, 0x11D}, {8, 0x187}};
    auto rng = seededRng("GcdProperties", 0x5EED0302);
    for (const SlowField& sf : fields) {
        TestField tf(sf.m, sf.poly);
        for (int trial = 0; trial < 60; ++trial) {
            const Coeffs common = randomPoly(rng, sf.order(), static_cast<int>(rng() % 6));
            const Coeffs ca = slowMulPoly(sf, common, randomPoly(rng, sf.order(), static_cast<int>(rng() % 40)));
            const Coeffs cb = slowMulPoly(sf, common, randomPoly(rng, sf.order(), static_cast<int>(rng() % 40)));
            Poly a(tf.ctx(), ca), b(tf.ctx(), cb), g(tf.ctx(), 50), r(tf.ctx(), 50);
            ASSERT_EQ(kelsPolyGFGCD_8u(a, b, g), STATUS_OK);
            ASSERT_EQ(kelsPolyGFMod_8u(a, g, r), STATUS_OK);
            EXPECT_EQ(r.coeffs(), Coeffs{0});
            ASSERT_EQ(kelsPolyGFMod_8u(b, g, r), STATUS_OK);
            EXPECT_EQ(r.coeffs(), Coeffs{0});
            // Slow Euclid, then both made monic.
            Coeffs x = ca, y = cb;
            while (!isZero(y)) {
                Coeffs t = slowMod(sf, x, y);
                x = y;
                y = t;
            }
            const Coeffs got = g.coeffs();
            ASSERT_EQ(got.size(), x.size());
            const uint8_t sx = sf.inv(x.back()), sg = sf.inv(got.back());
            for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(sf.mul(x[i], sx), sf.mul(got[i], sg));
        }
    }
}

}  // namespace
