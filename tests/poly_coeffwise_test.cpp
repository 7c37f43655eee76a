// Sum, difference, shifts, derivative and evaluation of polynomials through
// the exports: the conventions, capacity checks on stored degrees, aliasing,
// and random cases against slow reference arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

// Checks the polynomial operations that work coefficient by coefficient, first on small
// hand-computed examples, then on seeded random input. Random results are compared with plain
// reference arithmetic, and the in-place calls with the result of a separate destination, so an
// operand that was overwritten must be set again before its next use. Refused calls are checked to
// leave the destination's bytes as they were. The fixture supplies the fields; the last test
// builds its own, because it feeds in bytes that lie outside a small field.
class Coeffwise : public ::testing::Test {
protected:
    TestField gf256{8, 0x11D};
    // A second field, for a destination whose field differs from that of the operands.
    TestField gf16{4, 0x13};
    const GFContext_8u* f() { return gf256.ctx(); }
};

using BinaryOp = Status (*)(const PolyGF_8u*, const PolyGF_8u*, PolyGF_8u*);
// In characteristic 2 every element is its own negative, so both exports must give the same
// results and share one set of expectations.
const BinaryOp kSumOps[] = {kelsPolyGFAdd_8u, kelsPolyGFSub_8u};

TEST_F(Coeffwise, AddAndSubConventions) {
    for (BinaryOp op : kSumOps) {
        // Leading terms that cancel: the check uses stored degrees.
        Poly a(f(), Coeffs{1, 2, 3});
        Poly b(f(), Coeffs{1, 2, 3});
        // The sum is 0 and would fit in one coefficient, but both stored degrees are 2, so three
        // are required: maximum degree 2 is accepted and maximum degree 1 is refused.
        Poly cap3(f(), 2);
        Poly cap2(f(), 1);
        EXPECT_EQ(op(a, b, cap3), STATUS_OK);
        EXPECT_EQ(cap3.coeffs(), Coeffs{0});
        const auto before = cap2.bytes();
        EXPECT_EQ(op(a, b, cap2), STATUS_DEST_TOO_SMALL);
        EXPECT_EQ(cap2.bytes(), before);

        // Either operand first.
        Poly one(f(), Coeffs{1});
        // Operands of unequal length: the gap at x reads 0 and the tail of the longer one is
        // carried over, whichever comes first.
        Poly x2(f(), Coeffs{0, 0, 7});
        Poly out(f(), 4);
        EXPECT_EQ(op(one, x2, out), STATUS_OK);
        EXPECT_EQ(out.coeffs(), (Coeffs{1, 0, 7}));
        EXPECT_EQ(op(x2, one, out), STATUS_OK);
        EXPECT_EQ(out.coeffs(), (Coeffs{1, 0, 7}));

        // All three arguments the same object.
        EXPECT_EQ(op(a, a, a), STATUS_OK);
        // Each byte cancels itself, and the result shrinks to the single coefficient 0 instead of
        // keeping degree 2.
        EXPECT_EQ(a.coeffs(), Coeffs{0});
        // The destination keeps its own field.
        Poly other(gf16.ctx(), 4);
        // Operands over one field and a destination over another are accepted, not refused.
        EXPECT_EQ(op(one, x2, other), STATUS_OK);
        EXPECT_EQ(other.field(), gf16.ctx());
    }
}

TEST_F(Coeffwise, AddAliasingMatchesSeparateDestination) {
    auto rng = seededRng("Coeffwise.AddAliasing", 0x5EED0101);
    for (int trial = 0; trial < 200; ++trial) {
        const int da = static_cast<int>(rng() % 130), db = static_cast<int>(rng() % 130);
        const Coeffs ca = randomPoly(rng, 256, da, false), cb = randomPoly(rng, 256, db, false);
        // Degrees reach at most 129, so maximum degree 140 keeps the capacity check out of this
        // test.
        Poly a(f(), ca, 140), b(f(), cb, 140), sep(f(), 140);
        ASSERT_EQ(kelsPolyGFAdd_8u(a, b, sep), STATUS_OK);
        EXPECT_EQ(sep.coeffs(), slowAdd(ca, cb));
        ASSERT_EQ(kelsPolyGFAdd_8u(a, b, a), STATUS_OK);
        EXPECT_EQ(a.coeffs(), sep.coeffs());
        // The sum has just replaced a, so its operand value is restored before b becomes the
        // destination.
        a.set(ca);
        ASSERT_EQ(kelsPolyGFSub_8u(a, b, b), STATUS_OK);
        // The difference is compared with the earlier sum in sep, which holds because the two
        // operations agree in this field.
        EXPECT_EQ(b.coeffs(), sep.coeffs());
        EXPECT_TRUE(a.intact() && b.intact() && sep.intact());
    }
}

TEST_F(Coeffwise, ErrorsCheckPointersThenTagsThenShiftThenCapacity) {
    Poly a(f(), Coeffs{1, 2, 3});
    // Capacity 1 is too small for the degree 2 of a, so a call that got as far as the capacity
    // check would report that instead of the status expected here.
    Poly small(f(), 0);
    std::vector<uint8_t> bad(64, 0);
    auto* notPoly = reinterpret_cast<PolyGF_8u*>(bad.data());
    for (BinaryOp op : kSumOps) {
        EXPECT_EQ(op(nullptr, a, small), STATUS_NULL_POINTER);
        // Two faults at once show the order: the null second operand wins over the bad tag of the
        // destination.
        EXPECT_EQ(op(a, nullptr, notPoly), STATUS_NULL_POINTER);
        EXPECT_EQ(op(a, a, nullptr), STATUS_NULL_POINTER);
        EXPECT_EQ(op(notPoly, a, small), STATUS_CONTEXT_MISMATCH);
        EXPECT_EQ(op(a, notPoly, small), STATUS_CONTEXT_MISMATCH);
        EXPECT_EQ(op(a, a, notPoly), STATUS_CONTEXT_MISMATCH);
    }
    using ShiftOp = Status (*)(const PolyGF_8u*, int32_t, PolyGF_8u*);
    for (ShiftOp op : {kelsPolyGFShlC_8u, kelsPolyGFShrC_8u}) {
        EXPECT_EQ(op(nullptr, 1, small), STATUS_NULL_POINTER);
        EXPECT_EQ(op(a, -1, nullptr), STATUS_NULL_POINTER);
        // A bad tag and a negative shift together: the tag is reported.
        EXPECT_EQ(op(notPoly, -1, small), STATUS_CONTEXT_MISMATCH);
        EXPECT_EQ(op(a, -1, small), STATUS_NEGATIVE_SHIFT);  // before the capacity check
        // INT32_MIN has no positive counterpart in 32 bits, so the sign has to be tested directly
        // and not after a negation.
        EXPECT_EQ(op(a, INT32_MIN, small), STATUS_NEGATIVE_SHIFT);
    }
    EXPECT_EQ(kelsPolyGFDerive_8u(nullptr, small), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFDerive_8u(a, notPoly), STATUS_CONTEXT_MISMATCH);
    // A marker value, so that a write by one of the failing calls would show.
    uint8_t v = 0x42;
    EXPECT_EQ(kelsPolyGFValue_8u(a, 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFValue_8u(nullptr, 1, &v), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFValue_8u(notPoly, 1, &v), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(v, 0x42);
    // After all the refused calls the destination is still the zero polynomial it started as.
    EXPECT_EQ(small.coeffs(), Coeffs{0});
    EXPECT_TRUE(small.intact());
}

TEST_F(Coeffwise, ShlC) {
    Poly three(f(), Coeffs{3});
    Poly out(f(), 5);
    EXPECT_EQ(kelsPolyGFShlC_8u(three, 2, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), (Coeffs{0, 0, 3}));
    // By 0: a normalised copy.
    Poly lead0(f(), Coeffs{4, 5, 0});
    EXPECT_EQ(kelsPolyGFShlC_8u(lead0, 0, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), (Coeffs{4, 5}));
    // The zero polynomial shifted by 3 needs capacity 4.
    Poly zero(f(), 0);
    // The capacity needed is stored degree plus shift plus one, here 0 + 3 + 1 = 4, although the
    // result is just 0.
    Poly cap3(f(), 2), cap4(f(), 3);
    const auto before = cap3.bytes();
    EXPECT_EQ(kelsPolyGFShlC_8u(zero, 3, cap3), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap3.bytes(), before);
    EXPECT_EQ(kelsPolyGFShlC_8u(zero, 3, cap4), STATUS_OK);
    EXPECT_EQ(cap4.coeffs(), Coeffs{0});
    // A huge shift does not wrap around.
    EXPECT_EQ(kelsPolyGFShlC_8u(lead0, INT32_MAX, out), STATUS_DEST_TOO_SMALL);
    // With stored degree 2 the sum is 2147483648, one past INT32_MAX. Wrapped to a negative number
    // it would slip under the capacity limit.
    EXPECT_EQ(kelsPolyGFShlC_8u(lead0, INT32_MAX - 1, out), STATUS_DEST_TOO_SMALL);
    EXPECT_TRUE(out.intact() && cap3.intact() && cap4.intact());
}

TEST_F(Coeffwise, ShrC) {
    Poly p(f(), Coeffs{1, 2, 3});
    Poly out(f(), 3);
    // Shifting down drops the lowest n coefficients and moves the rest to the bottom: {1, 2, 3} by
    // 1 is {2, 3}.
    EXPECT_EQ(kelsPolyGFShrC_8u(p, 1, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), (Coeffs{2, 3}));
    EXPECT_EQ(kelsPolyGFShrC_8u(p, 2, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), Coeffs{3});
    // Shifts above the degree 2 leave nothing, which must give the zero polynomial and not an
    // empty one.
    for (int32_t n : {3, 4, 1000, INT32_MAX}) {
        EXPECT_EQ(kelsPolyGFShrC_8u(p, n, out), STATUS_OK);
        EXPECT_EQ(out.coeffs(), Coeffs{0});
    }
    // degree - n >= capacity.
    Poly cap1(f(), 0);
    // A shift by 1 leaves degree 1, which needs two coefficients; a shift by 2 leaves one, which
    // fits.
    EXPECT_EQ(kelsPolyGFShrC_8u(p, 1, cap1), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(kelsPolyGFShrC_8u(p, 2, cap1), STATUS_OK);
    EXPECT_EQ(cap1.coeffs(), Coeffs{3});
}

TEST_F(Coeffwise, ShiftsInPlaceMatchSeparateObjects) {
    auto rng = seededRng("Coeffwise.ShiftsInPlace", 0x5EED0102);
    for (int trial = 0; trial < 200; ++trial) {
        const int d = static_cast<int>(rng() % 150);
        const int32_t n = static_cast<int32_t>(rng() % 120);
        const Coeffs c = randomPoly(rng, 256, d, false);
        // The largest shifted degree is 149 + 119 = 268, so 300 leaves room in each trial.
        Poly src(f(), c, 300), sep(f(), 300);
        ASSERT_EQ(kelsPolyGFShlC_8u(src, n, sep), STATUS_OK);
        Coeffs expected(static_cast<std::size_t>(n), 0);
        expected.insert(expected.end(), c.begin(), c.end());
        // Trimming matters when c is all zeros: n zeros in front of it would otherwise be longer
        // than the normalised {0}.
        EXPECT_EQ(sep.coeffs(), trim(expected));
        // In place, the high coefficients have to move first. With {1, 2} and n = 1, writing index
        // 1 before reading it would lose the 2.
        ASSERT_EQ(kelsPolyGFShlC_8u(src, n, src), STATUS_OK);
        EXPECT_EQ(src.coeffs(), sep.coeffs());

        // The shift up has replaced src, so the operand is put back.
        src.set(c);
        ASSERT_EQ(kelsPolyGFShrC_8u(src, n, sep), STATUS_OK);
        // For n > d nothing remains, and c.begin() + n could lie beyond the end, so that case is
        // answered without forming the range.
        const Coeffs down = n > d ? Coeffs{0} : trim(Coeffs(c.begin() + n, c.end()));
        EXPECT_EQ(sep.coeffs(), down);
        ASSERT_EQ(kelsPolyGFShrC_8u(src, n, src), STATUS_OK);
        EXPECT_EQ(src.coeffs(), down);
        EXPECT_TRUE(src.intact() && sep.intact());
    }
}

TEST_F(Coeffwise, Derive) {
    // Maximum degree 3 makes room for the four coefficients set later.
    Poly p(f(), Coeffs{1, 1, 1}, 3);
    Poly out(f(), 4);
    EXPECT_EQ(kelsPolyGFDerive_8u(p, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), Coeffs{1});
    p.set({9, 8, 7, 6});
    EXPECT_EQ(kelsPolyGFDerive_8u(p, out), STATUS_OK);
    // The factor i counts modulo 2, so terms of even degree vanish: 8 + 2*7x + 3*6x^2 becomes {8,
    // 0, 6}.
    EXPECT_EQ(out.coeffs(), (Coeffs{8, 0, 6}));
    p.set({9, 8, 7, 0});  // normalised result
    EXPECT_EQ(kelsPolyGFDerive_8u(p, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), Coeffs{8});
    p.set({9});
    EXPECT_EQ(kelsPolyGFDerive_8u(p, out), STATUS_OK);
    EXPECT_EQ(out.coeffs(), Coeffs{0});
    // Capacity: degree > capacity is refused, degree = capacity fits.
    Poly four(f(), Coeffs{1, 2, 3, 4, 5});
    Poly cap4(f(), 3), cap3(f(), 2);
    EXPECT_EQ(kelsPolyGFDerive_8u(four, cap4), STATUS_OK);
    // The raw derivative {2, 0, 4, 0} takes four places before its top zero is trimmed. The
    // trimmed form would fit in cap3, which is refused all the same because the check goes by the
    // stored degree 4.
    EXPECT_EQ(cap4.coeffs(), (Coeffs{2, 0, 4}));
    const auto before = cap3.bytes();
    EXPECT_EQ(kelsPolyGFDerive_8u(four, cap3), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap3.bytes(), before);
    // In place.
    auto rng = seededRng("Coeffwise.Derive", 0x5EED0103);
    for (int trial = 0; trial < 50; ++trial) {
        // Degree at least 1, so that expected below has at least one entry.
        const Coeffs c = randomPoly(rng, 256, 1 + static_cast<int>(rng() % 140));
        Poly src(f(), c), sep(f(), 200);
        ASSERT_EQ(kelsPolyGFDerive_8u(src, sep), STATUS_OK);
        Coeffs expected(c.size() - 1);
        // Entry i comes from the term of degree i + 1, which survives when that degree is odd, so
        // when i is even.
        for (std::size_t i = 0; i + 1 < c.size(); ++i) expected[i] = (i % 2 == 0) ? c[i + 1] : 0;
        EXPECT_EQ(sep.coeffs(), trim(expected));
        ASSERT_EQ(kelsPolyGFDerive_8u(src, src), STATUS_OK);
        EXPECT_EQ(src.coeffs(), sep.coeffs());
    }
    EXPECT_TRUE(out.intact() && cap4.intact() && cap3.intact());
}

TEST_F(Coeffwise, ValueConventionsAndRandomAgainstSlowHorner) {
    uint8_t v = 0;
    Poly x2(f(), Coeffs{0, 0, 1});
    EXPECT_EQ(kelsPolyGFValue_8u(x2, 2, &v), STATUS_OK);
    EXPECT_EQ(v, 4);
    Poly xPlus1(f(), Coeffs{1, 1});
    EXPECT_EQ(kelsPolyGFValue_8u(xPlus1, 1, &v), STATUS_OK);
    // At x = 1 the two terms cancel: 1 ^ 1 = 0.
    EXPECT_EQ(v, 0);
    Poly zero(f(), 0);
    Poly lead0(f(), Coeffs{7, 3, 0, 0});
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(kelsPolyGFValue_8u(zero, static_cast<uint8_t>(x), &v), STATUS_OK);
        EXPECT_EQ(v, 0);
        ASSERT_EQ(kelsPolyGFValue_8u(lead0, static_cast<uint8_t>(x), &v), STATUS_OK);
        // The stored zeros at the top add nothing, so the value is 7 + 3x at every point of the
        // field.
        EXPECT_EQ(v, 7 ^ gf256.mul(3, static_cast<uint8_t>(x)));
    }
    // Two of the fields have 256 elements but different polynomials, so products must follow the
    // context and not the size alone.
    const SlowField fields[] = {{1, 0x3}, {2, 0x7}, {3, 0xB}, {4, 0x13}, {5, 0x25}, {8, 0x11D}, {8, 0x11B}};
    auto rng = seededRng("Coeffwise.Value", 0x5EED0104);
    for (const SlowField& sf : fields) {
        TestField tf(sf.m, sf.poly);
        for (int trial = 0; trial < 30; ++trial) {
            const Coeffs c = randomPoly(rng, sf.order(), static_cast<int>(rng() % 40), false);
            Poly p(tf.ctx(), c);
            // Every element of the field is tried as a point, and none outside it.
            for (int x = 0; x < sf.order(); ++x) {
                ASSERT_EQ(kelsPolyGFValue_8u(p, static_cast<uint8_t>(x), &v), STATUS_OK);
                ASSERT_EQ(v, slowEval(sf, c, static_cast<uint8_t>(x)));
            }
        }
    }
}

// Coefficients and points not below the field's order: only their low m bits
// take part in products, sums stay exclusive-or of the stored bytes. The field
// tables sit in a buffer of their exact size, so a look-up past them is caught
// under the sanitizers.
TEST(CoeffwiseOutsideField, ValueUsesLowBitsOfPointAndProducts) {
    LibField gf16(4, 0x13);
    const SlowField& sf = gf16.slow();
    // For x = 1 the steps are 0x8C, then 0xF2 ^ 0x0C = 0xFE, then 0x35 ^ 0x0E = 0x3B. The point
    // 0x11 has the same low four bits and gives the same value.
    Poly p(gf16.ctx(), Coeffs{0x35, 0xF2, 0x8C});
    uint8_t v = 0;
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(kelsPolyGFValue_8u(p, static_cast<uint8_t>(x), &v), STATUS_OK);
        // Horner: v = c2; v = c1 ^ low(v)*low(x); v = c0 ^ low(v)*low(x).
        const uint8_t lx = static_cast<uint8_t>(x & 15);
        // The running value keeps its high bits and is masked only on its way into a product, so
        // the high bits of the constant term reach the result.
        uint8_t e = 0x8C;
        e = static_cast<uint8_t>(0xF2 ^ sf.mul(e & 15, lx));
        e = static_cast<uint8_t>(0x35 ^ sf.mul(e & 15, lx));
        ASSERT_EQ(v, e) << x;
    }
    // Sums do no arithmetic: the bytes are simply added.
    Poly q(gf16.ctx(), Coeffs{0xFF, 0x10});
    Poly out(gf16.ctx(), 3);
    ASSERT_EQ(kelsPolyGFAdd_8u(p, q, out), STATUS_OK);
    // The third coefficient has no partner in q and passes through whole, high bits included.
    EXPECT_EQ(out.coeffs(), (Coeffs{0x35 ^ 0xFF, 0xF2 ^ 0x10, 0x8C}));
}

}  // namespace
