// The window long division and the remainder rule directly, with every array
// of exactly the size the routines may touch (db bytes of remainder window,
// da - db + 1 quotient bytes), so that a write beyond them is caught under the
// sanitizers; the exported Div and Mod always give the remainder more room.
// Also the scratch requests of the polynomial tests for sizes that do not fit
// the allocator's argument.
#include <gtest/gtest.h>

#include <memory>

#include "poly/poly.h"
#include "support/poly_helpers.h"

using namespace keldi;
using keldi_test::Coeffs;

namespace {

// A heap copy of exactly n bytes.
std::unique_ptr<uint8_t[]> exact(const Coeffs& c, std::size_t n) {
    auto p = std::make_unique<uint8_t[]>(n);
    for (std::size_t i = 0; i < n && i < c.size(); ++i) p[i] = c[i];
    return p;
}

TEST(WindowDivide, ExactWindowAgainstSlowDivision) {
    const keldi_test::SlowField fields[] = {{1, 0x3}, {2, 0x7}, {4, 0x13}, {8, 0x11D}};
    auto rng = keldi_test::seededRng("WindowDivide.ExactWindow", 0x5EED0701);
    for (const auto& sf : fields) {
        keldi_test::TestField tf(sf.m, sf.poly);
        const Arith ar = arithOf(tf.ctx());
        for (int trial = 0; trial < 100; ++trial) {
            const int db = 1 + static_cast<int>(rng() % 20);
            const int da = db + static_cast<int>(rng() % 30);
            const Coeffs ca = keldi_test::randomPoly(rng, sf.order(), da);
            const Coeffs cb = keldi_test::randomPoly(rng, sf.order(), db);
            auto a = exact(ca, ca.size());
            auto b = exact(cb, cb.size());
            auto r = std::make_unique<uint8_t[]>(static_cast<std::size_t>(db));
            auto q = std::make_unique<uint8_t[]>(static_cast<std::size_t>(da - db + 1));
            const int32_t dr = windowDivide(ar, a.get(), da, b.get(), db, r.get(), q.get());
            Coeffs sq, sr;
            keldi_test::slowDivMod(sf, ca, cb, sq, sr);
            EXPECT_EQ(Coeffs(r.get(), r.get() + dr + 1), sr);
            EXPECT_EQ(Coeffs(q.get(), q.get() + da - db + 1), sq);
            // Without a quotient the remainder is the same.
            auto r2 = std::make_unique<uint8_t[]>(static_cast<std::size_t>(db));
            EXPECT_EQ(windowDivide(ar, a.get(), da, b.get(), db, r2.get(), nullptr), dr);
            EXPECT_EQ(Coeffs(r2.get(), r2.get() + dr + 1), sr);
        }
    }
}

TEST(RemainderRule, ConstantDivisorAndShortDividend) {
    keldi_test::TestField tf(4, 0x13);
    const Arith ar = arithOf(tf.ctx());
    const Coeffs ca{1, 2, 3, 0};
    auto a = exact(ca, 4);
    // Constant divisor, zero included: one byte written.
    for (uint8_t c : {uint8_t{0}, uint8_t{7}}) {
        auto b = exact({c}, 1);
        auto r = std::make_unique<uint8_t[]>(1);
        r[0] = 9;
        EXPECT_EQ(remainderInto(ar, a.get(), 3, b.get(), 0, r.get()), 0);
        EXPECT_EQ(r[0], 0);
    }
    // da < db: the dividend as stored, leading zero and degree kept.
    auto b = exact({1, 0, 0, 0, 1}, 5);
    auto r = std::make_unique<uint8_t[]>(4);
    EXPECT_EQ(remainderInto(ar, a.get(), 3, b.get(), 4, r.get()), 3);
    EXPECT_EQ(Coeffs(r.get(), r.get() + 4), ca);
}

// Only the low m bits of a divisor coefficient count: a leading coefficient
// whose low bits are 0 is dropped like a leading zero.
TEST(RemainderRule, DivisorDegreeUsesLowBits) {
    keldi_test::TestField tf(2, 0x7);
    const Arith ar = arithOf(tf.ctx());
    const uint8_t b[] = {1, 1, 4, 0x80};
    EXPECT_EQ(divisorDegree(ar, b, 3), 1);
    const uint8_t zero[] = {8, 4, 0};
    EXPECT_EQ(divisorDegree(ar, zero, 2), 0);
}

// A block whose size would not fit the allocator's signed 32-bit argument is
// never requested with a wrapped size: it counts as no memory.
TEST(Scratch, UnrepresentableSizeIsNotRequested) {
    keldi_test::allocReset(0);
    Scratch huge{nullptr, int64_t{kMaxPolyDegree} + 1};
    requestScratch(huge);
    EXPECT_EQ(huge.block, nullptr);
    Scratch wrapped{nullptr, 2 * int64_t{INT32_MAX}};
    requestScratch(wrapped);
    EXPECT_EQ(wrapped.block, nullptr);
    EXPECT_EQ(keldi_test::allocStats().requests, 0);
    Scratch small{nullptr, 5};
    requestScratch(small);
    ASSERT_NE(small.block, nullptr);
    EXPECT_EQ(keldi_test::allocStats().sizes[0], 5 + 33);
    releaseScratch(small);
    EXPECT_EQ(small.block, nullptr);
    EXPECT_EQ(keldi_test::allocStats().returned, 1);
}

}  // namespace
