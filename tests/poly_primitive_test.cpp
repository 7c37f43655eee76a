// Primitivity test through the export: binary polynomials of every degree up
// to 32 against known answers, brute-force orders and an independent order
// test on 64-bit bit polynomials; polynomials over GF(4), GF(16) and GF(256)
// against brute-force orders; the range limit m * d <= 32; and the
// scratch-memory protocol with kelMalloc failing at each request in turn.
#include <gtest/gtest.h>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

int32_t primitiveFlag(const GFContext_8u* field, const Coeffs& c, int32_t assumeIrreducible = 0) {
    Poly p(field, c);
    int32_t flag = -1;
    EXPECT_EQ(kelsPolyGFPrimitive_8u(p, assumeIrreducible, &flag), STATUS_OK);
    return flag;
}

// Independent order test on bit polynomials f of degree d <= 32 over GF(2).
int degreeOf(uint64_t v) {
    int d = -1;
    for (; v != 0; v >>= 1) ++d;
    return d;
}

uint64_t mulModBits64(uint64_t a, uint64_t b, uint64_t f) {
    const int d = degreeOf(f);
    uint64_t acc = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) acc ^= a;
        a <<= 1;
        if ((a >> d) & 1) a ^= f;
    }
    return acc;
}

uint64_t powModBits64(uint64_t a, uint64_t e, uint64_t f) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1) {
        if (e & 1) r = mulModBits64(r, a, f);
        a = mulModBits64(a, a, f);
    }
    return r;
}

uint64_t gcdBits(uint64_t a, uint64_t b) {
    while (b != 0) {
        for (int da = degreeOf(a), db = degreeOf(b); da >= db && a != 0; da = degreeOf(a)) a ^= b << (da - db);
        std::swap(a, b);
    }
    return a;
}

bool primitiveBits64(uint64_t f) {
    const int d = degreeOf(f);
    // Irreducible: gcd(x^(2^i) - x, f) = 1 for i <= d / 2.
    uint64_t u = 2;
    for (int i = 1; i <= d / 2; ++i) {
        u = mulModBits64(u, u, f);
        if (gcdBits(f, u ^ 2) != 1) return false;
    }
    const uint64_t n = (uint64_t{1} << d) - 1;
    if (powModBits64(2, n, f) != 1) return false;
    uint64_t rest = n;
    for (uint64_t p = 3; p * p <= rest; p += 2) {
        if (rest % p != 0) continue;
        if (powModBits64(2, n / p, f) == 1) return false;
        while (rest % p == 0) rest /= p;
    }
    if (rest > 1 && rest != n && powModBits64(2, n / rest, f) == 1) return false;
    return true;
}

// Irreducible (trial division) and x of order 2^d - 1 by repeated
// multiplication; degree >= 2.
bool bruteForcePrimitiveBits(uint64_t f) {
    if (!isIrreducibleBits(static_cast<uint32_t>(f))) return false;
    const uint64_t n = (uint64_t{1} << degreeOf(f)) - 1;
    uint64_t v = 1;
    for (uint64_t k = 1; k <= n; ++k) {
        v = mulModBits64(v, 2, f);
        if (v == 1) return k == n;
    }
    return false;
}

TEST(Primitive, KnownAnswersOverGF2) {
    LibField gf2(1, 0x3);
    struct Case {
        uint64_t bits;
        int32_t flag;
    } cases[] = {
        {0x7, 1},
        {0xB, 1},
        {0x13, 1},
        {0x1F, 0},  // x of order 5
        {0x49, 0},  // x^6 + x^3 + 1, x of order 9
        {0x11D, 1},
        {0x11B, 0},  // x of order 51
        {(1u << 20) | 0x9, 1},
        {(1u << 20) | 0x77, 0},  // needs 11 and 31 as separate factors
        {(1ull << 31) | 0x9, 1},
        {(1ull << 32) | (1u << 22) | 0x7, 1},
        {0x5, 0},  // reducible
        {0x1, 1},  // degree 0
        {0x2, 0},  // x
        {0x3, 0},  // x + 1
    };
    for (const Case& k : cases) {
        EXPECT_EQ(primitiveFlag(gf2.ctx(), bitsToCoeffs(k.bits)), k.flag) << std::hex << k.bits;
        // The independent order test agrees on the irreducible ones of degree >= 2.
        if (degreeOf(k.bits) >= 2) {
            EXPECT_EQ(primitiveBits64(k.bits), k.flag == 1) << std::hex << k.bits;
        }
    }
    // The zero polynomial and a constant stored with leading zeros: degree 0.
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {0}), 1);
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 0, 0}), 1);
    // Leading zeros do not change the answer.
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 1, 0, 0, 1, 0, 0}), 1);
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 1, 1, 1, 1, 0, 0}), 0);
    // assumeIrreducible other than 1 runs the irreducibility test.
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 0, 1}, 2), 0);
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 0, 1}, -1), 0);
    EXPECT_EQ(primitiveFlag(gf2.ctx(), {1, 1, 1}, 2), 1);
}

// Every binary polynomial up to degree 12 against the order of x found by
// repeated multiplication.
TEST(Primitive, EveryBinaryPolynomialUpToDegree12AgainstBruteForceOrder) {
    LibField gf2(1, 0x3);
    for (uint32_t bits = 4; bits < (1u << 13); ++bits) {
        const bool expected = bruteForcePrimitiveBits(bits);
        ASSERT_EQ(primitiveFlag(gf2.ctx(), bitsToCoeffs(bits)), expected ? 1 : 0) << bits;
        if (isIrreducibleBits(bits)) {
            ASSERT_EQ(primitiveFlag(gf2.ctx(), bitsToCoeffs(bits), 1), expected ? 1 : 0) << bits;
        }
    }
}

// Degrees 13 to 32: random binary polynomials, against the independent order
// test, with enough primitive ones among them to matter.
TEST(Primitive, BinaryPolynomialsUpToDegree32AgainstIndependentOrderTest) {
    LibField gf2(1, 0x3);
    auto rng = seededRng("Primitive.Degree32", 0x5EED0601);
    for (int d = 13; d <= 32; ++d) {
        int primitive = 0;
        for (int trial = 0; trial < 400 && primitive < 2; ++trial) {
            const uint64_t bits = (uint64_t{1} << d) | (rng() & ((uint64_t{1} << d) - 1)) | 1;
            const bool expected = primitiveBits64(bits);
            primitive += expected;
            ASSERT_EQ(primitiveFlag(gf2.ctx(), bitsToCoeffs(bits)), expected ? 1 : 0) << std::hex << bits;
        }
        EXPECT_EQ(primitive, 2) << d;
    }
}

// Over GF(q), q = 2^m: primitive when irreducible and x has order q^d - 1.
void checkAgainstBruteForce(LibField& field, const Coeffs& c) {
    const SlowField& sf = field.slow();
    const int d = static_cast<int>(trim(c).size()) - 1;
    uint64_t groupOrder = 1;
    for (int i = 0; i < d; ++i) groupOrder *= static_cast<uint64_t>(sf.order());
    --groupOrder;
    const bool irreducible = slowIrreducible(sf, c);
    const bool expected = irreducible && slowOrderOfX(sf, c, groupOrder) == groupOrder;
    ASSERT_EQ(primitiveFlag(field.ctx(), c), expected ? 1 : 0) << "m=" << sf.m << " " << ::testing::PrintToString(c);
    if (irreducible) {
        ASSERT_EQ(primitiveFlag(field.ctx(), c, 1), expected ? 1 : 0) << ::testing::PrintToString(c);
    }
}

TEST(PrimitiveOverLargerFields, GF4AllMonicUpToDegree4) {
    LibField gf4(2, 0x7);
    auto rng = seededRng("PrimitiveOverLargerFields.GF4", 0x5EED0602);
    int primitive = 0;
    for (int d = 1; d <= 4; ++d) {
        int count = 1;
        for (int i = 0; i < d; ++i) count *= 4;
        for (int n = 0; n < count; ++n) {
            Coeffs c(static_cast<std::size_t>(d) + 1);
            for (int i = 0, v = n; i < d; ++i, v /= 4) c[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v % 4);
            c[static_cast<std::size_t>(d)] = 1;
            // A nonzero leading coefficient other than 1 keeps the ideal.
            const uint8_t scale = static_cast<uint8_t>(1 + rng() % 3);
            for (auto& v : c) v = gf4.slow().mul(v, scale);
            checkAgainstBruteForce(gf4, c);
            primitive += primitiveFlag(gf4.ctx(), c);
        }
    }
    EXPECT_GT(primitive, 0);
}

TEST(PrimitiveOverLargerFields, GF16AndGF256SmallDegrees) {
    auto rng = seededRng("PrimitiveOverLargerFields.GF16", 0x5EED0603);
    LibField gf16(4, 0x13);
    // Degree 1: x + c is primitive exactly when c generates GF(16)*.
    for (int lead = 1; lead < 16; lead += 7)
        for (int c = 0; c < 16; ++c)
            checkAgainstBruteForce(gf16, {static_cast<uint8_t>(c), static_cast<uint8_t>(lead)});
    // Degree 2, all monic; degree 3, sampled.
    for (int n = 0; n < 256; ++n)
        checkAgainstBruteForce(gf16, {static_cast<uint8_t>(n & 15), static_cast<uint8_t>(n >> 4), 1});
    for (int trial = 0; trial < 40; ++trial) checkAgainstBruteForce(gf16, randomPoly(rng, 16, 3));
    // GF(256), degrees 1 and 2 (group order 65535), sampled.
    LibField gf256(8, 0x11B);
    for (int trial = 0; trial < 20; ++trial) checkAgainstBruteForce(gf256, randomPoly(rng, 256, 1));
    for (int trial = 0; trial < 12; ++trial) checkAgainstBruteForce(gf256, randomPoly(rng, 256, 2));
}

// m * d above 32 has no factor list: refused before the flag or the
// allocator is touched. The normalised degree counts.
TEST(PrimitiveOverLargerFields, RangeLimitIsMTimesDegree) {
    LibField gf2(1, 0x3), gf4(2, 0x7), gf256(8, 0x11D);
    struct Case {
        const GFContext_8u* field;
        int degree;
        Status expected;
    } cases[] = {
        {gf2.ctx(), 32, STATUS_OK},
        {gf2.ctx(), 33, STATUS_OUT_OF_RANGE},
        {gf4.ctx(), 16, STATUS_OK},
        {gf4.ctx(), 17, STATUS_OUT_OF_RANGE},
        {gf256.ctx(), 4, STATUS_OK},
        {gf256.ctx(), 5, STATUS_OUT_OF_RANGE},
        {gf2.ctx(), 200, STATUS_OUT_OF_RANGE},
    };
    for (const Case& k : cases) {
        Coeffs c(static_cast<std::size_t>(k.degree) + 1, 0);
        c[0] = 1;
        c[1] = 1;
        c.back() = 1;
        for (int32_t assume : {0, 1}) {
            Poly p(k.field, c);
            allocReset(0);
            int32_t flag = 77;
            EXPECT_EQ(kelsPolyGFPrimitive_8u(p, assume, &flag), k.expected) << k.degree;
            if (k.expected != STATUS_OK) {
                EXPECT_EQ(flag, 77);
                EXPECT_EQ(allocStats().requests, 0);
            }
        }
    }
    // Stored degree 40, normalised degree 20: in range.
    Coeffs c(41, 0);
    c[0] = 1;
    c[3] = 1;
    c[20] = 1;
    EXPECT_EQ(primitiveFlag(gf2.ctx(), c), 1);
    allocReset(0);
}

// Coefficients not below the order (above 1 over GF(2)) take part with their
// low bits only and never index a table outside its entries; the tables sit
// in buffers of their exact size, so such a look-up is caught under the
// sanitizers.
TEST(PrimitiveOverLargerFields, CoefficientsOutsideTheFieldReadOnlyTheTables) {
    LibField gf2(1, 0x3), gf16(4, 0x13);
    auto rng = seededRng("Primitive.OutsideField", 0x5EED0604);
    for (LibField* field : {&gf2, &gf16}) {
        const int maxDegree = field == &gf2 ? 12 : 3;
        for (int trial = 0; trial < 60; ++trial) {
            const Coeffs c = randomPoly(rng, 256, 1 + static_cast<int>(rng() % maxDegree));
            for (int32_t assume : {0, 1}) {
                Poly p(field->ctx(), c);
                int32_t flag = -1;
                ASSERT_EQ(kelsPolyGFPrimitive_8u(p, assume, &flag), STATUS_OK);
                EXPECT_TRUE(flag == 0 || flag == 1);
            }
        }
    }
}

class PrimitiveScratch : public ::testing::Test {
protected:
    void TearDown() override { allocReset(0); }
    LibField gf2{1, 0x3};
};

TEST_F(PrimitiveScratch, ThreeBlocksSizedByStoredDegree) {
    Poly p(gf2.ctx(), Coeffs{1, 1, 0, 0, 1, 0});  // w = 5, d = 4
    allocReset(0);
    int32_t flag = -1;
    ASSERT_EQ(kelsPolyGFPrimitive_8u(p, 1, &flag), STATUS_OK);
    EXPECT_EQ(flag, 1);
    KelcoreTestStats s = allocStats();
    ASSERT_EQ(s.requests, 3);
    EXPECT_EQ(s.sizes[0], 5 + 33);
    EXPECT_EQ(s.sizes[1], 5 + 33);
    EXPECT_EQ(s.sizes[2], 2 * 5 + 33);
    EXPECT_EQ(s.returned, 3);
    // With the irreducibility test first: its four blocks, then these three.
    allocReset(0);
    ASSERT_EQ(kelsPolyGFPrimitive_8u(p, 0, &flag), STATUS_OK);
    s = allocStats();
    ASSERT_EQ(s.requests, 7);
    const int32_t expected[] = {38, 38, 41, 37, 38, 38, 43};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s.sizes[i], expected[i]) << i;
    EXPECT_EQ(s.given, 7);
    EXPECT_EQ(s.returned, 7);
    // Reducible: only the irreducibility test's blocks.
    Poly r(gf2.ctx(), Coeffs{1, 0, 1});
    allocReset(0);
    ASSERT_EQ(kelsPolyGFPrimitive_8u(r, 0, &flag), STATUS_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(allocStats().requests, 4);
    EXPECT_EQ(allocStats().returned, 4);
}

TEST_F(PrimitiveScratch, SmallStoredDegreesStayInsideTheirBlocks) {
    // w = 0: blocks of 33 bytes hold no x, and degree 0 needs none; w = 1:
    // x fits. Run under the sanitizers, any write past a block is caught.
    for (const Coeffs& c : {Coeffs{1}, Coeffs{0}, Coeffs{0, 1}, Coeffs{1, 1}, Coeffs{1, 0}}) {
        for (int32_t assume : {0, 1}) {
            Poly p(gf2.ctx(), c);
            allocReset(0);
            int32_t flag = -1;
            ASSERT_EQ(kelsPolyGFPrimitive_8u(p, assume, &flag), STATUS_OK);
            EXPECT_EQ(flag, trim(c).size() == 1 ? 1 : 0) << ::testing::PrintToString(c);
            const KelcoreTestStats s = allocStats();
            EXPECT_EQ(s.requests, 3);
            EXPECT_EQ(s.sizes[2], 2 * static_cast<int32_t>(c.size() - 1) + 33);
            EXPECT_EQ(s.returned, 3);
        }
    }
}

TEST_F(PrimitiveScratch, FailingRequestAtEachPosition) {
    Poly p(gf2.ctx(), Coeffs{1, 1, 0, 1});
    // Own requests with assumeIrreducible = 1: the flag holds 1.
    for (int32_t failAt = 1; failAt <= 3; ++failAt) {
        allocReset(failAt);
        int32_t flag = 77;
        EXPECT_EQ(kelsPolyGFPrimitive_8u(p, 1, &flag), STATUS_NO_MEMORY);
        EXPECT_EQ(flag, 1);
        const KelcoreTestStats s = allocStats();
        EXPECT_EQ(s.requests, 3);
        EXPECT_EQ(s.given, 2);
        EXPECT_EQ(s.returned, 2);
    }
    // With the irreducibility test: a failure there leaves the flag alone, a
    // failure in this function's own requests leaves it 1.
    for (int32_t failAt = 1; failAt <= 7; ++failAt) {
        allocReset(failAt);
        int32_t flag = 77;
        EXPECT_EQ(kelsPolyGFPrimitive_8u(p, 0, &flag), STATUS_NO_MEMORY) << failAt;
        EXPECT_EQ(flag, failAt <= 4 ? 77 : 1) << failAt;
        const KelcoreTestStats s = allocStats();
        EXPECT_EQ(s.requests, failAt <= 4 ? 4 : 7) << failAt;
        EXPECT_EQ(s.given, s.requests - 1);
        EXPECT_EQ(s.returned, s.given);
        EXPECT_EQ(s.strayFrees, 0);
    }
}

TEST_F(PrimitiveScratch, FailedChecksRequestNothing) {
    allocReset(-1);
    std::vector<uint8_t> bad(64, 0);
    int32_t flag = 5;
    EXPECT_EQ(kelsPolyGFPrimitive_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFPrimitive_8u(nullptr, 1, &flag), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFPrimitive_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), 1, &flag), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(allocStats().requests, 0);
}

}  // namespace
