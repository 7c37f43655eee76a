// Field context size and the element operations, through the exports, on
// contexts laid out independently by the test support (field initialisation
// has its own tests).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keldi.h"
#include "support/test_support.h"

using keldi_test::TestField;

namespace {

// Every element operation as a uniform callable: (a, b-or-e, result, context).
struct ElementOp {
    const char* name;
    int arity;  // element arguments checked against the order
    // The second argument is int32_t so that Pow receives its exponent whole. Add, Sub, Mul and
    // Div narrow it to uint8_t, so callers must pass them 0 to 255, and the other wrappers ignore
    // it.
    std::function<Status(uint8_t, int32_t, uint8_t*, const GFContext_8u*)> call;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Pow has arity 1 because its exponent is not held to the field's range.
const std::vector<ElementOp>& elementOps() {
    static const std::vector<ElementOp> ops = {
        {"Add", 2, [](uint8_t a, int32_t b, uint8_t* r, const GFContext_8u* c) { return kelsGFAdd_8u(a, uint8_t(b), r, c); }},
        {"Sub", 2, [](uint8_t a, int32_t b, uint8_t* r, const GFContext_8u* c) { return kelsGFSub_8u(a, uint8_t(b), r, c); }},
        {"Mul", 2, [](uint8_t a, int32_t b, uint8_t* r, const GFContext_8u* c) { return kelsGFMul_8u(a, uint8_t(b), r, c); }},
        {"Div", 2, [](uint8_t a, int32_t b, uint8_t* r, const GFContext_8u* c) { return kelsGFDiv_8u(a, uint8_t(b), r, c); }},
        {"Neg", 1, [](uint8_t a, int32_t, uint8_t* r, const GFContext_8u* c) { return kelsGFNeg_8u(a, r, c); }},
        {"Inv", 1, [](uint8_t a, int32_t, uint8_t* r, const GFContext_8u* c) { return kelsGFInv_8u(a, r, c); }},
        {"Pow", 1, [](uint8_t a, int32_t e, uint8_t* r, const GFContext_8u* c) { return kelsGFPow_8u(a, e, r, c); }},
        {"ExpAlpha", 1, [](uint8_t a, int32_t, uint8_t* r, const GFContext_8u* c) { return kelsGFExpAlpha_8u(a, r, c); }},
        {"LogAlpha", 1, [](uint8_t a, int32_t, uint8_t* r, const GFContext_8u* c) { return kelsGFLogAlpha_8u(a, r, c); }},
    };
    return ops;
}

// Reference power by repeated multiplication, with the exponent first reduced modulo q - 1, the
// order of the multiplicative group. It holds for nonzero a only: with a = 0, any multiple of q -
// 1 would give 1, while the export is expected to give 0.
uint8_t slowPow(const TestField& f, uint8_t a, int64_t e) {
    const int64_t n = f.order() - 1;
    // The remainder in C++ takes the sign of the dividend, hence the second step. For n = 255 and
    // e = -600, -600 % 255 is -90, and adding 255 gives 165. The last % brings nonnegative cases
    // back below n.
    int64_t r = ((e % n) + n) % n;
    uint8_t v = 1;
    while (r-- > 0) v = f.mul(v, a);
    return v;
}

// Fields covering every m, primitive and non-primitive polynomials.
std::vector<std::unique_ptr<TestField>> sampleFields() {
    std::vector<std::unique_ptr<TestField>> out;
    // Bit i is the coefficient of x^i, so 0x13 is x^4 + x + 1. In 0x1F the element x has order 5
    // instead of 15, so a generator other than x is needed there.
    const std::pair<int, uint32_t> polys[] = {{1, 0x3}, {1, 0x2}, {2, 0x7}, {3, 0xB}, {3, 0xD}, {4, 0x13},
                                              {4, 0x1F}, {5, 0x25}, {6, 0x43}, {6, 0x49}, {7, 0x89},
                                              {8, 0x11D}, {8, 0x11B}, {8, 0x1F9}};
    for (auto [m, p] : polys) out.push_back(std::make_unique<TestField>(m, p));
    return out;
}

}  // namespace

TEST(GFGetSize, SizesAndChecks) {
    // Each size is 40 header bytes plus two tables of 2^m bytes: 40 + 2 * 2 = 44 for m = 1, and 40
    // + 2 * 256 = 552 for m = 8.
    const int32_t expected[] = {44, 48, 56, 72, 104, 168, 296, 552};
    for (int32_t m = 1; m <= 8; ++m) {
        int32_t size = -1;
        EXPECT_EQ(kelsGFGetSize_8u(m, &size), STATUS_OK);
        EXPECT_EQ(size, expected[m - 1]);
    }
    // 0 and 9 sit just outside the valid degrees 1 to 8. The output starts at 12345 to show that a
    // refused degree writes no size.
    for (int32_t m : {0, 9, -1, INT32_MIN, INT32_MAX}) {
        int32_t size = 12345;
        EXPECT_EQ(kelsGFGetSize_8u(m, &size), STATUS_OUT_OF_RANGE) << m;
        EXPECT_EQ(size, 12345);
    }
    // Both the degree and the pointer are bad here, and the null pointer must win.
    EXPECT_EQ(kelsGFGetSize_8u(9, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsGFGetSize_8u(4, nullptr), STATUS_NULL_POINTER);
}

// Null pointers come before tags, tags before ranges, ranges before value
// conditions; and a failing call leaves the result byte alone.
TEST(GFElementOps, CheckOrderAndNothingWrittenOnFailure) {
    TestField gf16(4, 0x13);
    // An all-zero block carries tag 0, which is not the field tag. It is larger than the 72 bytes
    // of a GF(16) context.
    std::array<uint8_t, 128> zeros{};
    const auto* zeroCtx = reinterpret_cast<const GFContext_8u*>(zeros.data());
    for (const ElementOp& op : elementOps()) {
        SCOPED_TRACE(op.name);
        uint8_t result = 0x77;
        EXPECT_EQ(op.call(1, 1, nullptr, gf16.ctx()), STATUS_NULL_POINTER);
        EXPECT_EQ(op.call(1, 1, &result, nullptr), STATUS_NULL_POINTER);
        // This call has a null result, a wrong tag and out-of-range elements all at once. The next
        // one supplies the result pointer, so the tag becomes the first fault found.
        EXPECT_EQ(op.call(99, 99, nullptr, zeroCtx), STATUS_NULL_POINTER);
        EXPECT_EQ(op.call(99, 99, &result, zeroCtx), STATUS_CONTEXT_MISMATCH);
        EXPECT_EQ(op.call(1, 1, &result, zeroCtx), STATUS_CONTEXT_MISMATCH);
        // 16 is the first value outside GF(16). The zero second argument gives Div a zero divisor
        // too, so the range check must come before the divisor check.
        EXPECT_EQ(op.call(16, 0, &result, gf16.ctx()), STATUS_OUT_OF_RANGE);
        EXPECT_EQ(op.call(255, 0, &result, gf16.ctx()), STATUS_OUT_OF_RANGE);
        // For one-element operations 16 is either ignored or a valid exponent, so only arity 2 can
        // be refused for it.
        if (op.arity == 2) {
            EXPECT_EQ(op.call(1, 16, &result, gf16.ctx()), STATUS_OUT_OF_RANGE);
        }
        EXPECT_EQ(result, 0x77);
    }
    uint8_t result = 0x77;
    // A zero divisor is refused even when the numerator is zero. With numerator 16, the next line
    // expects the range error instead.
    EXPECT_EQ(kelsGFDiv_8u(0, 0, &result, gf16.ctx()), STATUS_DIVIDE_BY_ZERO);
    EXPECT_EQ(kelsGFDiv_8u(16, 0, &result, gf16.ctx()), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(kelsGFInv_8u(0, &result, gf16.ctx()), STATUS_DIVIDE_BY_ZERO);
    // The logarithm of zero reports a bad argument, unlike the inverse of zero, which reports a
    // division by zero.
    EXPECT_EQ(kelsGFLogAlpha_8u(0, &result, gf16.ctx()), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsGFExpAlpha_8u(16, &result, gf16.ctx()), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(result, 0x77);
}

// In characteristic 2 every element is its own negative, so a - b and a + b are the same XOR. The
// two exports must therefore match in status and in result.
TEST(GFElementOps, AddAndSubAgreeOnEveryInputIncludingFailures) {
    TestField gf16(4, 0x13);
    TestField gf256(8, 0x11D);
    std::array<uint8_t, 128> zeros{};
    const GFContext_8u* contexts[] = {gf16.ctx(), gf256.ctx(), reinterpret_cast<const GFContext_8u*>(zeros.data()),
                                      nullptr};
    // GF(16) mixes outcomes, as only 16 * 16 of the 65536 pairs are in range, while every pair is
    // valid in GF(256). The last two contexts make every call fail.
    for (const GFContext_8u* ctx : contexts) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                // Both results start equal, so the comparison also holds when neither call writes,
                // and it fails if just one of them does.
                uint8_t ra = 0x5A, rs = 0x5A;
                const Status sa = kelsGFAdd_8u(uint8_t(a), uint8_t(b), &ra, ctx);
                const Status ss = kelsGFSub_8u(uint8_t(a), uint8_t(b), &rs, ctx);
                ASSERT_EQ(sa, ss);
                ASSERT_EQ(ra, rs);
            }
        }
        EXPECT_EQ(kelsGFAdd_8u(1, 2, nullptr, ctx), kelsGFSub_8u(1, 2, nullptr, ctx));
    }
}

// A polynomial or coder tag where a field is expected is refused like garbage.
TEST(GFElementOps, OtherObjectTagsAreMismatches) {
    for (uint32_t tag : {0x434D416Fu, 0x434D4170u, 0x434D4171u, 0x434D416Du}) {
        TestField f(4, 0x13);
        // 72 bytes is the whole context for m = 4. Everything but the tag is copied from a valid
        // field, so the tag alone can cause the refusal.
        std::vector<uint8_t> copy(72);
        std::memcpy(copy.data(), f.ctx(), copy.size());
        std::memcpy(copy.data(), &tag, 4);
        uint8_t r = 0;
        EXPECT_EQ(kelsGFMul_8u(2, 3, &r, reinterpret_cast<const GFContext_8u*>(copy.data())), STATUS_CONTEXT_MISMATCH);
    }
}

// Every operation against the bit-serial oracle for every element (and for
// Pow a sweep of exponents) in fields of every degree.
TEST(GFElementOps, ExhaustiveAgainstOracle) {
    // The values cluster around 0 and around multiples of 255, where reduction wraps, and around
    // the int32_t limits. INT32_MIN cannot be negated in 32 bits, so a plain sign flip would fail
    // on it.
    const int32_t extremes[] = {0, 1, -1, 2, -2, 254, 255, 256, -255, -256, 1000003, -1000003, INT32_MAX, INT32_MIN,
                                INT32_MIN + 1, INT32_MAX - 1};
    for (const auto& field : sampleFields()) {
        const TestField& f = *field;
        SCOPED_TRACE("m=" + std::to_string(f.m()) + " poly=" + std::to_string(f.poly()));
        const GFContext_8u* ctx = f.ctx();
        const int q = f.order();
        for (int a = 0; a < q; ++a) {
            uint8_t r = 0;
            ASSERT_EQ(kelsGFNeg_8u(uint8_t(a), &r, ctx), STATUS_OK);
            // Negation is the identity in characteristic 2.
            ASSERT_EQ(r, a);
            for (int b = 0; b < q; ++b) {
                ASSERT_EQ(kelsGFMul_8u(uint8_t(a), uint8_t(b), &r, ctx), STATUS_OK);
                ASSERT_EQ(r, f.mul(uint8_t(a), uint8_t(b)));
                ASSERT_EQ(kelsGFAdd_8u(uint8_t(a), uint8_t(b), &r, ctx), STATUS_OK);
                ASSERT_EQ(r, a ^ b);
                if (b != 0) {
                    ASSERT_EQ(kelsGFDiv_8u(uint8_t(a), uint8_t(b), &r, ctx), STATUS_OK);
                    // The quotient is checked by multiplying it back by b, so the oracle needs no
                    // division of its own.
                    ASSERT_EQ(f.mul(r, uint8_t(b)), a) << a << "/" << b;
                }
            }
            // Zero has no inverse or logarithm, and its power is 0 for every exponent, 0 and
            // negative ones included. It is handled apart because slowPow does not cover it.
            if (a == 0) {
                for (int32_t e : extremes) {
                    // A nonzero start value keeps a call that writes nothing from passing on an
                    // old 0.
                    r = 9;
                    ASSERT_EQ(kelsGFPow_8u(0, e, &r, ctx), STATUS_OK);
                    ASSERT_EQ(r, 0) << e;
                }
                continue;
            }
            ASSERT_EQ(kelsGFInv_8u(uint8_t(a), &r, ctx), STATUS_OK);
            ASSERT_EQ(f.mul(r, uint8_t(a)), 1);
            uint8_t inv = r;
            ASSERT_EQ(kelsGFPow_8u(uint8_t(a), -1, &r, ctx), STATUS_OK);
            ASSERT_EQ(r, inv);
            // The sweep runs past two full periods of 255 on either side of zero, the longest
            // period among these fields.
            for (int32_t e = -600; e <= 600; e += 7) {
                ASSERT_EQ(kelsGFPow_8u(uint8_t(a), e, &r, ctx), STATUS_OK);
                ASSERT_EQ(r, slowPow(f, uint8_t(a), e)) << "a=" << a << " e=" << e;
            }
            for (int32_t e : extremes) {
                ASSERT_EQ(kelsGFPow_8u(uint8_t(a), e, &r, ctx), STATUS_OK);
                ASSERT_EQ(r, slowPow(f, uint8_t(a), e)) << "a=" << a << " e=" << e;
            }
            // The round trip through logarithm and exponential holds for any generator, so the
            // test need not know which one the context uses.
            ASSERT_EQ(kelsGFLogAlpha_8u(uint8_t(a), &r, ctx), STATUS_OK);
            uint8_t back = 0;
            ASSERT_EQ(kelsGFExpAlpha_8u(r, &back, ctx), STATUS_OK);
            ASSERT_EQ(back, a);
            // Logarithms must be the least exponent, 0 to q - 2. In GF(256), 255 would also map
            // back to 1, and the round trip alone would accept it.
            if (q > 2) {
                ASSERT_LT(r, q - 1);
            }
        }
    }
}

TEST(GFElementOps, ExamplesOver0x11D) {
    TestField f(8, 0x11D);
    uint8_t r = 0;
    // 2 * 128 is x * x^7 = x^8, and 0x100 ^ 0x11D = 0x1D = 29. Likewise 2 * 142 = 0x11C, which
    // reduces to 1, so 142 is the inverse of 2.
    EXPECT_EQ(kelsGFMul_8u(2, 128, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 29);
    EXPECT_EQ(kelsGFInv_8u(2, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 142);
    // Exponent 255 is a valid byte for this field and wraps to alpha^0 = 1.
    EXPECT_EQ(kelsGFExpAlpha_8u(255, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(kelsGFLogAlpha_8u(1, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(kelsGFLogAlpha_8u(2, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(kelsGFDiv_8u(0, 5, &r, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, 0);
    for (int32_t e : {0, 255, -255, 510}) {
        EXPECT_EQ(kelsGFPow_8u(7, e, &r, f.ctx()), STATUS_OK);
        EXPECT_EQ(r, 1) << e;
    }
    uint8_t viaResidue = 0;
    // 2^8 is 1 modulo 255, so 2^31 = 2^24 * 2^7 leaves 128, and -128 leaves 127.
    EXPECT_EQ(kelsGFPow_8u(7, INT32_MIN, &r, f.ctx()), STATUS_OK);
    // -2^31 mod 255 = 127.
    EXPECT_EQ(kelsGFPow_8u(7, 127, &viaResidue, f.ctx()), STATUS_OK);
    EXPECT_EQ(r, viaResidue);
}

// GF(2): the only nonzero element is 1, whatever the polynomial (x + 1 or x).
TEST(GFElementOps, TheFieldWithTwoElements) {
    for (uint32_t poly : {0x3u, 0x2u}) {
        TestField f(1, poly);
        const GFContext_8u* c = f.ctx();
        uint8_t r = 9;
        EXPECT_EQ(kelsGFAdd_8u(1, 1, &r, c), STATUS_OK);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(kelsGFMul_8u(1, 1, &r, c), STATUS_OK);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(kelsGFDiv_8u(1, 1, &r, c), STATUS_OK);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(kelsGFInv_8u(1, &r, c), STATUS_OK);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(kelsGFExpAlpha_8u(1, &r, c), STATUS_OK);
        EXPECT_EQ(r, 1);
        // The multiplicative group has order 1, so every exponent reduces to 0. Clearing r first
        // shows that each call really writes its 1.
        for (int32_t e : {0, 1, -1, 2, INT32_MAX, INT32_MIN}) {
            r = 0;
            EXPECT_EQ(kelsGFPow_8u(1, e, &r, c), STATUS_OK);
            EXPECT_EQ(r, 1) << e;
        }
        r = 9;
        EXPECT_EQ(kelsGFMul_8u(2, 1, &r, c), STATUS_OUT_OF_RANGE);
        EXPECT_EQ(kelsGFExpAlpha_8u(2, &r, c), STATUS_OUT_OF_RANGE);
        EXPECT_EQ(r, 9);
    }
}

// The context is only read: many threads share one.
TEST(GFElementOps, ContextIsNotWritten) {
    TestField f(8, 0x11D);
    // The copy spans all 552 bytes of an m = 8 context, so changes to the header or to either
    // table would show.
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(f.ctx()),
                                reinterpret_cast<const uint8_t*>(f.ctx()) + 552);
    uint8_t r;
    for (int a = 0; a < 256; ++a) {
        // Statuses are ignored on purpose: the inverse of 0 fails, so a failing path runs as well
        // as the successful ones.
        kelsGFMul_8u(uint8_t(a), 3, &r, f.ctx());
        kelsGFPow_8u(uint8_t(a), -a, &r, f.ctx());
        kelsGFInv_8u(uint8_t(a), &r, f.ctx());
    }
    EXPECT_EQ(std::memcmp(before.data(), f.ctx(), before.size()), 0);
}
