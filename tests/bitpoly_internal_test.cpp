// Bit-polynomial arithmetic over GF(2) and the factor table of 2^n - 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "field/bitpoly.h"
#include "support/test_support.h"

using namespace keldi;

TEST(BitsFromCoefficients, BuildsMaskLowestCoefficientFirst) {
    // Entry i is the coefficient of x^i, so the ones at 0, 2, 3, 4 and 8 add up to 1 + 4 + 8 + 16
    // + 256 = 285, which is 0x11D.
    const uint8_t p11d[] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(bitsFromCoefficients(p11d, 8), 0x11Du);
    const uint8_t xPlus1[] = {1, 1};
    EXPECT_EQ(bitsFromCoefficients(xPlus1, 1), 3u);
    // Out-of-range degrees read nothing.
    EXPECT_EQ(bitsFromCoefficients(nullptr, -1), 0u);
    EXPECT_EQ(bitsFromCoefficients(nullptr, 32), 0u);
}

TEST(MulModBits, MatchesBitSerialProductForEveryPairOfSeveralFields) {
    const uint32_t polys[] = {0x3, 0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D, 0x11B};
    for (uint32_t p : polys) {
        // The degree is the index of the highest set bit: 0x11D has 23 leading zeros, so m = 31 -
        // 23 = 8 and the loops cover 256 * 256 pairs.
        int m = 31 - leadingZeros(p);
        for (uint32_t a = 0; a < (1u << m); ++a)
            for (uint32_t b = 0; b < (1u << m); ++b)
                ASSERT_EQ(mulModBits(a, b, p, m), keldi_test::slowMul(uint8_t(a), uint8_t(b), p, m))
                    << "p=" << p << " a=" << a << " b=" << b;
    }
    // The product is x^8, or 0x100; one XOR with 0x11D reduces it to 0x1D.
    EXPECT_EQ(mulModBits(2, 128, 0x11D, 8), 0x1Du);
}

TEST(PowModBits, EdgeCasesAndGroupOrder) {
    // A zero base gives 0 even for exponent 0, unlike the nonzero base on the next line.
    EXPECT_EQ(powModBits(0, 0, 0x11D, 8), 0u);
    EXPECT_EQ(powModBits(7, 0, 0x11D, 8), 1u);
    EXPECT_EQ(powModBits(2, 255, 0x11D, 8), 1u);
    EXPECT_EQ(powModBits(2, 51, 0x11B, 8), 1u);  // 2 has order 51 modulo 0x11B
    // Against repeated multiplication.
    uint32_t v = 1;
    // Exponents up to 599 run past twice the group order of 255, so powers that wrap around are
    // compared too.
    for (uint32_t e = 1; e < 600; ++e) {
        v = mulModBits(v, 3, 0x11B, 8);
        ASSERT_EQ(powModBits(3, e, 0x11B, 8), v) << e;
    }
}

TEST(LeadingZeros, AllSingleBitsAndNeighbours) {
    EXPECT_EQ(leadingZeros(0), 32);
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(leadingZeros(1u << b), 31 - b);
        EXPECT_EQ(leadingZeros((1u << b) | 1u), 31 - b);
        if (b > 0) {
            // 2^b - 1 has its top bit at b - 1: for b = 8 it is 0xFF, with 24 leading zeros.
            EXPECT_EQ(leadingZeros((1u << b) - 1), 32 - b);
        }
    }
}

// Every row of the factor table against a factorisation computed here.
TEST(MersenneFactorTable, EveryRowMatchesIndependentFactorisation) {
    for (int n = 1; n <= 32; ++n) {
        const uint64_t value = (uint64_t{1} << n) - 1;
        std::vector<uint32_t> expected{1};
        uint64_t rest = value;
        // Trial division by 2 and then by odd numbers. Comparing f with rest / f avoids squaring
        // f, and the bound drops as factors are divided out of rest.
        for (uint64_t f = 2; f <= rest / f; f += (f == 2 ? 1 : 2)) {
            if (rest % f) continue;
            // A repeated prime is listed once: 63 = 3 * 3 * 7 for n = 6 gives {1, 3, 7, 63}.
            expected.push_back(uint32_t(f));
            while (rest % f == 0) rest /= f;
        }
        if (rest > 1) expected.push_back(uint32_t(rest));
        // A value that is itself prime is already in the list and must not be added again, so n =
        // 3 gives {1, 7}.
        const bool prime = expected.size() == 2 && expected[1] == value;
        if (!prime) expected.push_back(uint32_t(value));  // n = 1 gives {1, 1}
        const MersenneFactors got = mersenneFactors(n);
        ASSERT_EQ(got.length, int32_t(expected.size())) << "n=" << n;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got.list[i], expected[i]) << "n=" << n << " i=" << i;
    }
    for (int n : {0, -1, 33}) {
        EXPECT_EQ(mersenneFactors(n).list, nullptr);
        EXPECT_EQ(mersenneFactors(n).length, 0);
    }
}

TEST(MersenneFactorTable, TellingRows) {
    struct Row { int n; std::vector<uint32_t> list; };
    const Row rows[] = {
        {1, {1, 1}}, {2, {1, 3}}, {4, {1, 3, 5, 15}}, {7, {1, 127}}, {8, {1, 3, 5, 17, 255}},
        {20, {1, 3, 5, 11, 31, 41, 1048575}}, {24, {1, 3, 5, 7, 13, 17, 241, 16777215}},
        {32, {1, 3, 5, 17, 257, 65537, 4294967295u}},
    };
    for (const Row& r : rows) {
        const MersenneFactors got = mersenneFactors(r.n);
        ASSERT_EQ(got.length, int32_t(r.list.size())) << r.n;
        EXPECT_EQ(std::vector<uint32_t>(got.list, got.list + got.length), r.list) << r.n;
    }
}

TEST(IsPrimitiveElement, AgreesWithBruteForceOrderInEveryField) {
    for (int m = 2; m <= 8; ++m) {
        for (uint32_t p : keldi_test::irreduciblePolys(m)) {
            const uint32_t n = (1u << m) - 1;
            for (uint32_t a = 1; a <= n; ++a) {
                uint32_t v = a, order = 1;
                // The loop ends because p is irreducible: a nonzero a then has a finite order, and
                // that order divides n.
                while (v != 1) { v = mulModBits(v, a, p, m); ++order; }
                ASSERT_EQ(isPrimitiveElement(a, p, m), order == n ? 1 : 0) << "p=" << p << " a=" << a;
            }
        }
    }
    EXPECT_EQ(isPrimitiveElement(2, 0x11D, 8), 1);
    EXPECT_EQ(isPrimitiveElement(2, 0x11B, 8), 0);
    EXPECT_EQ(isPrimitiveElement(3, 0x11B, 8), 1);
    EXPECT_EQ(isPrimitiveElement(1, 3, 1), 0);  // m = 1: the list {1, 1} rejects 1
}
