// Irreducibility test through the export: known answers over GF(2), GF(4)
// and GF(8), agreement with trial division over GF(2), GF(4), GF(8) and
// GF(256), and the scratch-memory protocol with kelMalloc failing at each
// request in turn.
#include <gtest/gtest.h>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

int32_t irreducibleFlag(const GFContext_8u* field, const Coeffs& c) {
    Poly p(field, c);
    int32_t flag = -1;
    EXPECT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_OK);
    return flag;
}

TEST(Irreducible, KnownAnswersOverGF2) {
    LibField gf2(1, 0x3);
    struct Case {
        Coeffs c;
        int32_t flag;
    } cases[] = {
        {{1, 1, 1}, 1},
        {{1, 0, 1}, 0},
        {{0, 1, 1}, 0},
        {{1, 1, 0, 1}, 1},
        {{1, 1, 0, 0, 1}, 1},
        {{1, 0, 1, 0, 1}, 0},  // (x^2 + x + 1)^2
        {{1, 1, 0, 1, 1, 0, 0, 0, 1}, 1},
        {{1}, 1},
        {{0}, 1},
        {{0, 1}, 1},
        {{1, 1}, 1},
        {{1, 1, 1, 0, 0}, 1},  // stored with leading zeros
        {{1, 0, 1, 0, 0, 0}, 0},
        {{1, 0, 0}, 1},  // a constant stored with degree 2
    };
    for (const Case& k : cases) EXPECT_EQ(irreducibleFlag(gf2.ctx(), k.c), k.flag) << ::testing::PrintToString(k.c);
}

TEST(Irreducible, KnownAnswersOverLargerFields) {
    LibField gf4(2, 0x7), gf8(3, 0xB);
    EXPECT_EQ(irreducibleFlag(gf4.ctx(), {1, 1, 1}), 0);  // splits over GF(4)
    EXPECT_EQ(irreducibleFlag(gf4.ctx(), {2, 1, 1}), 1);
    EXPECT_EQ(irreducibleFlag(gf8.ctx(), {1, 1, 1}), 1);  // degree 2 is prime to 3
}

TEST(Irreducible, EveryBinaryPolynomialUpToDegree11) {
    LibField gf2(1, 0x3);
    for (uint32_t bits = 4; bits < (1u << 12); ++bits)
        ASSERT_EQ(irreducibleFlag(gf2.ctx(), bitsToCoeffs(bits)), isIrreducibleBits(bits) ? 1 : 0) << bits;
}

// Every monic polynomial of small degree (times a random nonzero constant,
// which does not change the answer) against trial division.
TEST(Irreducible, AgreesWithTrialDivisionOverGF4AndGF8) {
    auto rng = seededRng("Irreducible.TrialDivision", 0x5EED0501);
    struct Setup {
        int m;
        uint32_t poly;
        int maxDegree;
    } setups[] = {{2, 0x7, 4}, {3, 0xB, 3}, {3, 0xD, 3}};
    for (const Setup& s : setups) {
        LibField field(s.m, s.poly);
        const SlowField& sf = field.slow();
        const int q = sf.order();
        int irreducible = 0;
        for (int d = 2; d <= s.maxDegree; ++d) {
            int count = 1;
            for (int i = 0; i < d; ++i) count *= q;
            for (int n = 0; n < count; ++n) {
                Coeffs c(static_cast<std::size_t>(d) + 1);
                for (int i = 0, v = n; i < d; ++i, v /= q) c[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v % q);
                c[static_cast<std::size_t>(d)] = 1;
                const bool expected = slowIrreducible(sf, c);
                irreducible += expected;
                const uint8_t scale = static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(q - 1));
                for (auto& v : c) v = sf.mul(v, scale);
                ASSERT_EQ(irreducibleFlag(field.ctx(), c), expected ? 1 : 0)
                    << "m=" << s.m << " " << ::testing::PrintToString(c);
            }
        }
        EXPECT_GT(irreducible, 0);
    }
    // Larger degrees over GF(8), sampled.
    LibField gf8(3, 0xB);
    for (int trial = 0; trial < 60; ++trial) {
        const Coeffs c = randomPoly(rng, 8, 4 + static_cast<int>(rng() % 2));
        ASSERT_EQ(irreducibleFlag(gf8.ctx(), c), slowIrreducible(gf8.slow(), c) ? 1 : 0) << ::testing::PrintToString(c);
    }
}

// Over GF(256): random polynomials of degree 2 to 4, and planted products.
TEST(Irreducible, AgreesWithTrialDivisionOverGF256) {
    auto rng = seededRng("Irreducible.GF256", 0x5EED0502);
    for (uint32_t poly : {0x11Du, 0x11Bu}) {
        LibField field(8, poly);
        const SlowField& sf = field.slow();
        int irreducible = 0;
        // Degree 4 needs trial division by all 65536 monic quadratics: a few.
        for (int trial = 0; trial < 43; ++trial) {
            const int d = trial < 40 ? 2 + static_cast<int>(rng() % 2) : 4;
            const Coeffs c = randomPoly(rng, 256, d);
            const bool expected = slowIrreducible(sf, c);
            irreducible += expected;
            ASSERT_EQ(irreducibleFlag(field.ctx(), c), expected ? 1 : 0) << ::testing::PrintToString(c);
        }
        EXPECT_GT(irreducible, 0);
        for (int trial = 0; trial < 20; ++trial) {
            const Coeffs c = slowMulPoly(sf, randomPoly(rng, 256, 1 + static_cast<int>(rng() % 2)),
                                         randomPoly(rng, 256, 1 + static_cast<int>(rng() % 3)));
            ASSERT_EQ(irreducibleFlag(field.ctx(), c), 0) << ::testing::PrintToString(c);
        }
    }
}

// Coefficients not below the order take part with their low bits only; the
// field's tables sit in a buffer of their exact size, so any look-up outside
// them is caught under the sanitizers.
TEST(Irreducible, CoefficientsOutsideTheFieldReadOnlyTheTables) {
    LibField gf4(2, 0x7);
    auto rng = seededRng("Irreducible.OutsideField", 0x5EED0503);
    for (int trial = 0; trial < 100; ++trial) {
        const Coeffs c = randomPoly(rng, 256, 2 + static_cast<int>(rng() % 6));
        Poly p(gf4.ctx(), c);
        int32_t flag = -1;
        ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_OK);
        EXPECT_TRUE(flag == 0 || flag == 1);
    }
}

class IrreducibleScratch : public ::testing::Test {
protected:
    void TearDown() override { allocReset(0); }
    LibField gf2{1, 0x3};
    LibField gf16{4, 0x13};
};

TEST_F(IrreducibleScratch, FourBlocksSizedByStoredDegreeAllReturned) {
    // x^4 + x + 1 stored with degree 7: sizes follow the stored degree w = 7.
    Poly p(gf16.ctx(), Coeffs{1, 1, 0, 0, 1, 0, 0, 0});
    allocReset(0);
    int32_t flag = -1;
    ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_OK);
    const KelcoreTestStats s = allocStats();
    ASSERT_EQ(s.requests, 4);
    EXPECT_EQ(s.sizes[0], 7 + 33);
    EXPECT_EQ(s.sizes[1], 7 + 33);
    EXPECT_EQ(s.sizes[2], 2 * 7 + 31);
    EXPECT_EQ(s.sizes[3], 7 + 32);
    EXPECT_EQ(s.given, 4);
    EXPECT_EQ(s.returned, 4);
    EXPECT_EQ(s.strayFrees, 0);
}

TEST_F(IrreducibleScratch, SmallestScratchIsEnough) {
    // w = 2, the smallest that uses scratch, for irreducible and reducible
    // polynomials over GF(2) and GF(16): D holds x in its two bytes.
    for (const Coeffs& c : {Coeffs{1, 1, 1}, Coeffs{0, 0, 1}, Coeffs{3, 1, 1}, Coeffs{2, 0, 1}}) {
        for (const GFContext_8u* field : {gf2.ctx(), gf16.ctx()}) {
            Poly p(field, c);
            allocReset(0);
            int32_t flag = -1;
            ASSERT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_OK);
            const KelcoreTestStats s = allocStats();
            EXPECT_EQ(s.requests, 4);
            EXPECT_EQ(s.sizes[2], 2 * 2 + 31);
            EXPECT_EQ(s.sizes[3], 2 + 32);
            EXPECT_EQ(s.returned, 4);
        }
    }
}

TEST_F(IrreducibleScratch, FailingRequestAtEachPosition) {
    Poly p(gf2.ctx(), Coeffs{1, 1, 0, 1});
    for (int32_t failAt = 1; failAt <= 4; ++failAt) {
        allocReset(failAt);
        int32_t flag = 77;
        EXPECT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_NO_MEMORY) << failAt;
        EXPECT_EQ(flag, 77);
        const KelcoreTestStats s = allocStats();
        EXPECT_EQ(s.requests, 4) << "all four are requested before any is examined";
        EXPECT_EQ(s.given, 3);
        EXPECT_EQ(s.returned, 3);
        EXPECT_EQ(s.strayFrees, 0);
    }
    allocReset(-1);
    int32_t flag = 77;
    EXPECT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_NO_MEMORY);
    EXPECT_EQ(flag, 77);
    EXPECT_EQ(allocStats().returned, 0);
}

TEST_F(IrreducibleScratch, DegreeBelowTwoAndFailedChecksRequestNothing) {
    allocReset(-1);
    for (const Coeffs& c : {Coeffs{0}, Coeffs{1}, Coeffs{0, 1}, Coeffs{1, 1}}) {
        Poly p(gf2.ctx(), c);
        int32_t flag = -1;
        EXPECT_EQ(kelsPolyGFIrreducible_8u(p, &flag), STATUS_OK);
        EXPECT_EQ(flag, 1);
    }
    std::vector<uint8_t> bad(64, 0);
    Poly p(gf2.ctx(), Coeffs{1, 1, 1});
    int32_t flag = 5;
    EXPECT_EQ(kelsPolyGFIrreducible_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFIrreducible_8u(nullptr, &flag), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFIrreducible_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), &flag), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(allocStats().requests, 0);
}

}  // namespace
