// Polynomial product, quotient and remainder through the exports: the
// conventions and capacity checks, the division identity on random
// polynomials over several fields, divisors stored with leading zeros, and
// coefficients outside the field.
#include <gtest/gtest.h>

#include <climits>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

class MulDiv : public ::testing::Test {
protected:
    TestField gf256{8, 0x11D};
    TestField gf4{2, 0x7};
    const GFContext_8u* f() { return gf256.ctx(); }
};

TEST_F(MulDiv, MulConventionsAndCapacity) {
    for (const GFContext_8u* field : {f(), gf4.ctx()}) {
        Poly xPlus1(field, Coeffs{1, 1});
        Poly sq(field, 2);
        EXPECT_EQ(kelsPolyGFMul_8u(xPlus1, xPlus1, sq), STATUS_OK);  // both operands one object
        EXPECT_EQ(sq.coeffs(), (Coeffs{1, 0, 1}));
    }
    Poly cubic(f(), Coeffs{1, 2, 3, 4});
    Poly zero(f(), 0);
    Poly cap3(f(), 2), cap4(f(), 3);
    auto before = cap3.bytes();
    EXPECT_EQ(kelsPolyGFMul_8u(cubic, zero, cap3), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap3.bytes(), before);
    EXPECT_EQ(kelsPolyGFMul_8u(cubic, zero, cap4), STATUS_OK);
    EXPECT_EQ(cap4.coeffs(), Coeffs{0});
    Poly quad(f(), Coeffs{5, 6, 7});
    Poly cap5(f(), 4), cap6(f(), 5);
    before = cap5.bytes();
    EXPECT_EQ(kelsPolyGFMul_8u(cubic, quad, cap5), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap5.bytes(), before);
    EXPECT_EQ(kelsPolyGFMul_8u(cubic, quad, cap6), STATUS_OK);
    EXPECT_EQ(cap6.coeffs(), slowMulPoly(SlowField{8, 0x11D}, {1, 2, 3, 4}, {5, 6, 7}));
    // Leading zeros count in the check, not in the result.
    Poly lead0(f(), Coeffs{1, 1, 0, 0});
    EXPECT_EQ(kelsPolyGFMul_8u(lead0, quad, cap5), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFMul_8u(lead0, quad, cap6), STATUS_OK);
    EXPECT_EQ(cap6.degree(), 3);
    // The product keeps its own field; arithmetic is the first operand's.
    Poly other(gf4.ctx(), 5);
    EXPECT_EQ(kelsPolyGFMul_8u(cubic, quad, other), STATUS_OK);
    EXPECT_EQ(other.field(), gf4.ctx());
    EXPECT_EQ(other.coeffs(), slowMulPoly(SlowField{8, 0x11D}, {1, 2, 3, 4}, {5, 6, 7}));
    EXPECT_TRUE(cap3.intact() && cap4.intact() && cap5.intact() && cap6.intact() && other.intact());
}

TEST_F(MulDiv, ChecksPointersTagsThenCapacities) {
    Poly a(f(), Coeffs{1, 2, 3, 4, 5, 6, 7}), b(f(), Coeffs{1, 2, 3}), q(f(), 3), r(f(), 1);
    std::vector<uint8_t> bad(64, 0);
    auto* notPoly = reinterpret_cast<PolyGF_8u*>(bad.data());
    EXPECT_EQ(kelsPolyGFMul_8u(nullptr, b, q), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFMul_8u(a, b, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFMul_8u(a, notPoly, q), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFDiv_8u(notPoly, b, q, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, notPoly, r), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, notPoly), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFMod_8u(a, nullptr, r), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, notPoly), STATUS_CONTEXT_MISMATCH);
    // Degree 6 by degree 2: quotient needs capacity 5, remainder capacity 3.
    Poly q5(f(), 4), q4(f(), 3), r3(f(), 2), r2(f(), 1);
    const auto bq = q4.bytes(), br = r2.bytes();
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q4, r2), STATUS_DEST_TOO_SMALL);  // quotient checked first
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q4, r3), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q5, r2), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r2), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(q4.bytes(), bq);
    EXPECT_EQ(r2.bytes(), br);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q5, r3), STATUS_OK);
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r3), STATUS_OK);
}

TEST_F(MulDiv, DivisionConventions) {
    for (const GFContext_8u* field : {f(), gf4.ctx()}) {
        // (x^2 + 3x + 2) / (x + 2) = x + 1, exactly.
        Poly a(field, Coeffs{2, 3, 1}, 3), b(field, Coeffs{2, 1}), q(field, 4), r(field, 4);
        EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
        EXPECT_EQ(q.coeffs(), (Coeffs{1, 1}));
        EXPECT_EQ(r.coeffs(), Coeffs{0});
        // x^3 / (x + 1) = x^2 + x + 1, remainder 1.
        a.set({0, 0, 0, 1});
        b.set({1, 1});
        EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
        EXPECT_EQ(q.coeffs(), (Coeffs{1, 1, 1}));
        EXPECT_EQ(r.coeffs(), Coeffs{1});
        EXPECT_EQ(kelsPolyGFMod_8u(a, b, r), STATUS_OK);
        EXPECT_EQ(r.coeffs(), Coeffs{1});
    }
    // da < db: zero quotient, the dividend as stored (leading zeros kept).
    Poly a(f(), Coeffs{3, 4, 0}, 4), b(f(), Coeffs{1, 2, 3, 9}), q(f(), 4), r(f(), 4);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
    EXPECT_EQ(q.coeffs(), Coeffs{0});
    EXPECT_EQ(r.coeffs(), (Coeffs{3, 4, 0}));
    r.set({7});
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r), STATUS_OK);
    EXPECT_EQ(r.coeffs(), (Coeffs{3, 4, 0}));
    // A constant divisor scales; the remainder is zero.
    const uint8_t c = 0x53;
    a.set({1, 2, 3});
    b.set({c});
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
    const uint8_t ci = SlowField{8, 0x11D}.inv(c);
    EXPECT_EQ(q.coeffs(), (Coeffs{gf256.mul(1, ci), gf256.mul(2, ci), gf256.mul(3, ci)}));
    EXPECT_EQ(r.coeffs(), Coeffs{0});
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r), STATUS_OK);
    EXPECT_EQ(r.coeffs(), Coeffs{0});
    // Division by the zero polynomial is no error.
    b.set({0});
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
    EXPECT_EQ(q.coeffs(), Coeffs{0});
    EXPECT_EQ(r.coeffs(), Coeffs{0});
    r.set({5, 5});
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r), STATUS_OK);
    EXPECT_EQ(r.coeffs(), Coeffs{0});
    // A dividend with leading zeros: the quotient's degree is da - db, not
    // normalised.
    a.set({1, 0, 1, 0, 0});
    b.set({1, 1});
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
    EXPECT_EQ(q.degree(), 3);
    EXPECT_EQ(trim(q.coeffs()), (Coeffs{1, 1}));
    EXPECT_EQ(r.coeffs(), Coeffs{0});
}

// quotient * divisor + remainder = dividend, against slow long division, over
// several fields, including lengths that take the bulk copy paths.
TEST(MulDivProperties, DivisionIdentityOverSeveralFields) {
    const SlowField fields[] = {{1, 0x3}, {2, 0x7}, {3, 0xB}, {4, 0x19}, {6, 0x43}, {8, 0x11D}, {8, 0x1F5}};
    auto rng = seededRng("MulDivProperties.DivisionIdentity", 0x5EED0201);
    for (const SlowField& sf : fields) {
        TestField tf(sf.m, sf.poly);
        for (int trial = 0; trial < 60; ++trial) {
            const int db = static_cast<int>(rng() % 40);
            const int da = db + static_cast<int>(rng() % 160);
            const Coeffs ca = randomPoly(rng, sf.order(), da), cb = randomPoly(rng, sf.order(), db);
            Poly a(tf.ctx(), ca), b(tf.ctx(), cb), q(tf.ctx(), da - db), r(tf.ctx(), db), r2(tf.ctx(), db);
            ASSERT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
            ASSERT_EQ(kelsPolyGFMod_8u(a, b, r2), STATUS_OK);
            Coeffs sq, sr;
            slowDivMod(sf, ca, cb, sq, sr);
            EXPECT_EQ(q.coeffs(), sq);
            EXPECT_EQ(q.degree(), da - db);
            EXPECT_EQ(r.coeffs(), sr);
            EXPECT_EQ(r2.coeffs(), sr);
            // And through the library's own product and sum.
            Poly prod(tf.ctx(), da), back(tf.ctx(), da);
            ASSERT_EQ(kelsPolyGFMul_8u(q, b, prod), STATUS_OK);
            ASSERT_EQ(kelsPolyGFAdd_8u(prod, r, back), STATUS_OK);
            EXPECT_EQ(back.coeffs(), ca) << "m=" << sf.m << " da=" << da << " db=" << db;
            EXPECT_TRUE(q.intact() && r.intact() && r2.intact());
        }
    }
}

TEST(MulDivProperties, ProductAgainstSlowProduct) {
    const SlowField fields[] = {{2, 0x7}, {5, 0x29}, {8, 0x11B}};
    auto rng = seededRng("MulDivProperties.Product", 0x5EED0202);
    for (const SlowField& sf : fields) {
        TestField tf(sf.m, sf.poly);
        for (int trial = 0; trial < 40; ++trial) {
            const Coeffs ca = randomPoly(rng, sf.order(), static_cast<int>(rng() % 120), false);
            const Coeffs cb = randomPoly(rng, sf.order(), static_cast<int>(rng() % 120), false);
            Poly a(tf.ctx(), ca), b(tf.ctx(), cb), p(tf.ctx(), static_cast<int32_t>(ca.size() + cb.size()) - 2);
            ASSERT_EQ(kelsPolyGFMul_8u(a, b, p), STATUS_OK);
            EXPECT_EQ(p.coeffs(), slowMulPoly(sf, ca, cb));
            EXPECT_TRUE(p.intact());
        }
    }
}

// A divisor stored with leading zero coefficients divides as its normalised
// form. The quotient may then be longer than the stored degrees promised:
// refused with nothing written when it does not fit.
TEST_F(MulDiv, DivisorWithLeadingZerosDividesAsNormalised) {
    const SlowField sf{8, 0x11D};
    const Coeffs ca{9, 8, 7, 6, 5, 4, 3};  // degree 6
    const Coeffs cb{3, 1, 0, 0};           // stored degree 3, really x + 3
    Poly a(f(), ca), b(f(), cb);
    Coeffs sq, sr;
    slowDivMod(sf, ca, cb, sq, sr);
    ASSERT_EQ(sq.size(), 6u);
    // The stored-degree checks pass with quotient capacity 4 and remainder 4.
    Poly q4(f(), 3), r4(f(), 3);
    const auto bq = q4.bytes(), br = r4.bytes();
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q4, r4), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(q4.bytes(), bq);
    EXPECT_EQ(r4.bytes(), br);
    // With room for the real quotient the result is exact.
    Poly q6(f(), 5);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q6, r4), STATUS_OK);
    EXPECT_EQ(q6.coeffs(), sq);
    EXPECT_EQ(r4.coeffs(), sr);
    EXPECT_EQ(kelsPolyGFMod_8u(a, b, r4), STATUS_OK);
    EXPECT_EQ(r4.coeffs(), sr);
    // Normalised form a constant: the dividend is scaled; a zero polynomial
    // stored with degree 2 divides like the zero polynomial.
    b.set({0x20, 0, 0});
    Poly q7(f(), 6);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q4, r4), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(q4.bytes(), bq);
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q7, r4), STATUS_OK);
    Coeffs scaled(ca.size());
    for (std::size_t i = 0; i < ca.size(); ++i) scaled[i] = sf.mul(ca[i], sf.inv(0x20));
    EXPECT_EQ(q7.coeffs(), scaled);
    EXPECT_EQ(r4.coeffs(), Coeffs{0});
    b.set({0, 0, 0});
    EXPECT_EQ(kelsPolyGFDiv_8u(a, b, q7, r4), STATUS_OK);
    EXPECT_EQ(q7.coeffs(), Coeffs{0});
    EXPECT_EQ(r4.coeffs(), Coeffs{0});
    // Dividend between the normalised and the stored divisor degree: divided,
    // not copied.
    Poly small(f(), Coeffs{1, 1, 1}), lead0(f(), Coeffs{1, 1, 0, 0, 0}), q(f(), 3), r(f(), 4);
    EXPECT_EQ(kelsPolyGFDiv_8u(small, lead0, q, r), STATUS_OK);
    EXPECT_EQ(q.coeffs(), (Coeffs{0, 1}));
    EXPECT_EQ(r.coeffs(), Coeffs{1});
    EXPECT_TRUE(q4.intact() && r4.intact() && q6.intact() && q7.intact());
}

// Random divisors with leading zeros over a small field: results match the
// normalised divisor and no write goes past any capacity.
TEST(MulDivProperties, LeadingZeroDivisorsAgainstNormalised) {
    TestField tf(3, 0xB);
    const SlowField sf{3, 0xB};
    auto rng = seededRng("MulDivProperties.LeadingZeroDivisors", 0x5EED0203);
    for (int trial = 0; trial < 300; ++trial) {
        const int dbTrue = static_cast<int>(rng() % 6);
        const int zeros = 1 + static_cast<int>(rng() % 5);
        const int da = static_cast<int>(rng() % 14);
        Coeffs cb = randomPoly(rng, 8, dbTrue);
        if (rng() % 8 == 0) cb = Coeffs(static_cast<std::size_t>(dbTrue) + 1, 0);
        cb.insert(cb.end(), static_cast<std::size_t>(zeros), 0);
        const Coeffs ca = randomPoly(rng, 8, da);
        const int db = static_cast<int>(cb.size()) - 1;
        Poly a(tf.ctx(), ca), b(tf.ctx(), cb);
        const int qCap = 1 + static_cast<int>(rng() % 14), rCap = db + 1 + static_cast<int>(rng() % 2);
        if (da - db >= qCap) continue;  // refused by the stored-degree check already
        Poly q(tf.ctx(), qCap - 1), r(tf.ctx(), rCap - 1), r2(tf.ctx(), rCap - 1);
        const Status s = kelsPolyGFDiv_8u(a, b, q, r);
        ASSERT_EQ(kelsPolyGFMod_8u(a, b, r2), STATUS_OK);
        EXPECT_TRUE(q.intact() && r.intact() && r2.intact());
        if (isZero(cb)) {
            EXPECT_EQ(s, STATUS_OK);
            EXPECT_EQ(q.coeffs(), Coeffs{0});
            EXPECT_EQ(r.coeffs(), Coeffs{0});
            EXPECT_EQ(r2.coeffs(), Coeffs{0});
            continue;
        }
        Coeffs sq, sr;
        slowDivMod(sf, ca, cb, sq, sr);
        const int e = static_cast<int>(trim(cb).size()) - 1;
        // Unnormalised quotient degree: da - e (or da for a constant).
        const int needed = da >= e ? da - e + 1 : 1;
        if (needed > qCap) {
            EXPECT_EQ(s, STATUS_DEST_TOO_SMALL);
            EXPECT_EQ(q.coeffs(), Coeffs{0});
            EXPECT_EQ(r.coeffs(), Coeffs{0});
        } else {
            ASSERT_EQ(s, STATUS_OK);
            EXPECT_EQ(trim(q.coeffs()), sq);
            EXPECT_EQ(trim(r.coeffs()), sr);
        }
        EXPECT_EQ(trim(r2.coeffs()), sr);
    }
}

// Coefficients not below the order take part in products and quotients with
// their low m bits only; sums add the stored bytes. The tables sit in a
// buffer of exact size, so a look-up outside them is caught under the
// sanitizers.
TEST(MulDivOutsideField, OnlyLowBitsTakePartInProductsAndQuotients) {
    LibField gf16(4, 0x13);
    const SlowField& sf = gf16.slow();
    auto low = [](Coeffs c) {
        for (auto& v : c) v &= 15;
        return c;
    };
    auto rng = seededRng("MulDivOutsideField", 0x5EED0204);
    for (int trial = 0; trial < 200; ++trial) {
        const Coeffs ca = randomPoly(rng, 256, static_cast<int>(rng() % 20), false);
        Coeffs cb = randomPoly(rng, 256, static_cast<int>(rng() % 8), false);
        Poly a(gf16.ctx(), ca), b(gf16.ctx(), cb);
        Poly p(gf16.ctx(), 30), q(gf16.ctx(), 30), r(gf16.ctx(), 30), r2(gf16.ctx(), 30);
        ASSERT_EQ(kelsPolyGFMul_8u(a, b, p), STATUS_OK);
        EXPECT_EQ(trim(p.coeffs()), slowMulPoly(sf, low(ca), low(cb)));
        ASSERT_EQ(kelsPolyGFDiv_8u(a, b, q, r), STATUS_OK);
        ASSERT_EQ(kelsPolyGFMod_8u(a, b, r2), STATUS_OK);
        EXPECT_EQ(r.coeffs(), r2.coeffs());
        // The divisor takes part only through products and its leading
        // quotient, so it acts as its low bits; a leading coefficient whose
        // low bits are 0 is dropped like a leading zero.
        if (!isZero(low(cb))) {
            const int e = static_cast<int>(trim(low(cb)).size()) - 1;
            if (static_cast<int>(ca.size()) - 1 >= e && e >= 1) {
                // The window keeps the dividend's stored bytes; its low bits
                // follow the division of the low bits.
                Coeffs sq, sr;
                slowDivMod(sf, low(ca), low(cb), sq, sr);
                EXPECT_EQ(trim(low(r.coeffs())), sr);
                EXPECT_EQ(trim(q.coeffs()), sq);
            }
        } else {
            EXPECT_EQ(q.coeffs(), Coeffs{0});
            EXPECT_EQ(r.coeffs(), Coeffs{0});
        }
    }
}

}  // namespace
