// The polynomial object through the exports: size, initialisation, setting
// coefficients and degree, references, the normalising copy; check orders and
// the rule that a failing call writes nothing.
#include <gtest/gtest.h>

#include <climits>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

// The tests build polynomial objects in guarded buffers or through the Poly helper, call one
// export at a time, then read back the status, coefficients, header fields and raw bytes. They pin
// down a layout of 32 header bytes followed by one byte per coefficient, where capacity is the
// maximum degree plus one. Refused calls are checked against sentinels or byte snapshots, so a
// partial write shows up as well as a wrong status. The two fields let a test pair an object with
// coefficients too large for its field, or copy across fields.
class PolyObject : public ::testing::Test {
protected:
    TestField gf256{8, 0x11D};
    TestField gf16{4, 0x13};
};

TEST(PolyGetSize, SizesAndCheckOrder) {
    int32_t size = -1;
    // The size is 32 header bytes plus maxDegree + 1 coefficients: degree 0 gives 32 + 1 = 33 and
    // degree 255 gives 32 + 256 = 288.
    EXPECT_EQ(kelsPolyGFGetSize_8u(0, &size), STATUS_OK);
    EXPECT_EQ(size, 33);
    EXPECT_EQ(kelsPolyGFGetSize_8u(255, &size), STATUS_OK);
    EXPECT_EQ(size, 288);
    size = -1;
    EXPECT_EQ(kelsPolyGFGetSize_8u(-1, &size), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(size, -1);
    // Both arguments are bad here, so the status shows that the null output is judged before the
    // negative degree.
    EXPECT_EQ(kelsPolyGFGetSize_8u(-1, nullptr), STATUS_NULL_POINTER);
    // The largest degree whose size still fits 32 bits, and the first that
    // does not: refused as a bad argument.
    EXPECT_EQ(kelsPolyGFGetSize_8u(INT32_MAX - 33, &size), STATUS_OK);
    EXPECT_EQ(size, INT32_MAX);
    size = -1;
    // One degree more would need INT32_MAX - 32 + 33 bytes, which is INT32_MAX + 1. The sum must
    // be refused before it can wrap to a negative size.
    EXPECT_EQ(kelsPolyGFGetSize_8u(INT32_MAX - 32, &size), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsPolyGFGetSize_8u(INT32_MAX, &size), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(size, -1);
}

TEST_F(PolyObject, InitWritesZeroPolynomialAndOnlyItsFirstStorageByte) {
    // Forty bytes is the exact size for maximum degree 7 (7 + 33). The 0x77 fill makes every byte
    // that Init leaves alone recognisable.
    Guarded buf(40, 1, 0x77);
    auto* p = reinterpret_cast<PolyGF_8u*>(buf.data());
    ASSERT_EQ(kelsPolyGFInit_8u(gf256.ctx(), 7, p), STATUS_OK);
    uint8_t* coeffs = nullptr;
    int32_t degree = -1;
    const GFContext_8u* field = nullptr;
    ASSERT_EQ(kelsPolyGFGetRef_8u(&coeffs, &degree, &field, p), STATUS_OK);
    EXPECT_EQ(coeffs, buf.data() + 32);
    EXPECT_EQ(degree, 0);
    EXPECT_EQ(field, gf256.ctx());
    EXPECT_EQ(coeffs[0], 0);
    // Degree 0 covers only coeffs[0], so the other seven storage bytes keep the fill. Callers
    // can't rely on storage above the degree being zero.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(coeffs[i], 0x77) << i;
    // Reserved header bytes 12-15 are not written.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(buf.data()[i], 0x77) << i;
    int32_t capacity;
    // The capacity sits at byte offset 4 of the header. Copying it out avoids reading an int32_t
    // through a byte pointer that may not be aligned for it.
    std::memcpy(&capacity, buf.data() + 4, 4);
    EXPECT_EQ(capacity, 8);
    EXPECT_TRUE(buf.intact());
}

TEST_F(PolyObject, InitFailuresWriteNothing) {
    Guarded buf(64, 0, 0x5A);
    auto* p = reinterpret_cast<PolyGF_8u*>(buf.data());
    // An all-zero block has no valid object tag, so it stands in for a wrong context without
    // building one.
    std::vector<uint8_t> zeros(64, 0);
    const auto* notAField = reinterpret_cast<const GFContext_8u*>(zeros.data());
    // Several rows break two rules at once, and the expected status reveals which is judged first:
    // null pointers, then the degree including its size overflow, then the field's tag.
    struct Case {
        const GFContext_8u* field;
        int32_t maxDegree;
        PolyGF_8u* poly;
        Status expected;
    } cases[] = {
        {nullptr, 3, p, STATUS_NULL_POINTER},
        {gf256.ctx(), 3, nullptr, STATUS_NULL_POINTER},
        {nullptr, -1, p, STATUS_NULL_POINTER},
        {gf256.ctx(), -1, p, STATUS_BAD_ARGUMENT},
        {notAField, -1, p, STATUS_BAD_ARGUMENT},  // degree judged before the tag
        {notAField, INT32_MAX - 32, p, STATUS_BAD_ARGUMENT},
        {notAField, 3, p, STATUS_CONTEXT_MISMATCH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelsPolyGFInit_8u(c.field, c.maxDegree, c.poly), c.expected);
        // Checking after every call ties a stray write to the case that made it.
        for (std::size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf.data()[i], 0x5A);
    }
    // A polynomial where a field is expected.
    Poly other(gf256.ctx(), 3);
    EXPECT_EQ(kelsPolyGFInit_8u(reinterpret_cast<const GFContext_8u*>(other.get()), 3, p), STATUS_CONTEXT_MISMATCH);
    EXPECT_TRUE(buf.intact());
}

TEST_F(PolyObject, SetCoeffsKeepsDegreeAsGivenAndChecksCapacity) {
    Poly p(gf256.ctx(), 4);
    const Coeffs full{1, 2, 3, 4, 5};
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(full.data(), 4, p), STATUS_OK);  // degree = capacity - 1
    EXPECT_EQ(p.coeffs(), full);
    const Coeffs six{1, 2, 3, 4, 5, 6};
    // The snapshot is of the whole object, so a refused call that changed the degree but not the
    // coefficients would also be noticed.
    const auto before = p.bytes();
    // Maximum degree 4 means capacity 5, and degree 5 would need six coefficients.
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(six.data(), 5, p), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(six.data(), -1, p), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(nullptr, 1, p), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(six.data(), 1, nullptr), STATUS_NULL_POINTER);
    std::vector<uint8_t> zeros(64, 0);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(six.data(), 1, reinterpret_cast<PolyGF_8u*>(zeros.data())),
              STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(p.bytes(), before);

    const Coeffs lead0{1, 2, 0};
    p.set(lead0);
    EXPECT_EQ(p.degree(), 2);  // leading zero kept
    // Values are not compared with the order; the own storage may be the source.
    Poly small(gf16.ctx(), 3);
    // All three values are above 15, the largest element of GF(16), and must still be stored
    // unchanged.
    const Coeffs big{200, 17, 255};
    small.set(big);
    EXPECT_EQ(small.coeffs(), big);
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(small.storage(), 2, small), STATUS_OK);
    EXPECT_EQ(small.coeffs(), big);
    // The source starts one byte above the destination, so {200, 17, 255} must become {17, 255}. A
    // copy that overwrote source bytes before reading them would break this.
    EXPECT_EQ(kelsPolyGFSetCoeffs_8u(small.storage() + 1, 1, small), STATUS_OK);  // overlapping, lower
    EXPECT_EQ(small.coeffs(), (Coeffs{17, 255}));
    EXPECT_TRUE(p.intact() && small.intact());
}

TEST_F(PolyObject, SetDegreeZeroFillsUpwardAndDropsDownward) {
    Poly p(gf256.ctx(), Coeffs{5, 6}, 6);
    std::memset(p.storage() + 2, 0xEE, 5);  // stale storage above the degree
    // Raising the degree from 1 to 4 must clear storage bytes 2 to 4, or the stale 0xEE values
    // would turn into coefficients. Byte 5 lies above the new degree and stays stale.
    EXPECT_EQ(kelsPolyGFSetDegree_8u(4, p), STATUS_OK);
    EXPECT_EQ(p.coeffs(), (Coeffs{5, 6, 0, 0, 0}));
    EXPECT_EQ(p.storage()[5], 0xEE);
    EXPECT_EQ(kelsPolyGFSetDegree_8u(0, p), STATUS_OK);
    EXPECT_EQ(p.coeffs(), Coeffs{5});
    EXPECT_EQ(p.storage()[1], 6);  // dropped terms stay in storage
    const auto before = p.bytes();
    EXPECT_EQ(kelsPolyGFSetDegree_8u(7, p), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsPolyGFSetDegree_8u(-1, p), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(kelsPolyGFSetDegree_8u(1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(p.bytes(), before);
    // Raising from 0 to 6 has to clear both the dropped 6 at index 1 and the 0xEE left at indices
    // 5 and 6. Degree 6 is also the highest that capacity 7 allows.
    EXPECT_EQ(kelsPolyGFSetDegree_8u(6, p), STATUS_OK);
    EXPECT_EQ(p.coeffs(), (Coeffs{5, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(p.intact());
}

TEST_F(PolyObject, GetRefOutputsAreOptionalAndReferToStorage) {
    Poly p(gf256.ctx(), Coeffs{1, 2, 0});
    EXPECT_EQ(kelsPolyGFGetRef_8u(nullptr, nullptr, nullptr, p), STATUS_OK);
    int32_t degree = -1;
    EXPECT_EQ(kelsPolyGFGetRef_8u(nullptr, &degree, nullptr, p), STATUS_OK);
    EXPECT_EQ(degree, 2);  // stored, not normalised
    uint8_t* coeffs = nullptr;
    EXPECT_EQ(kelsPolyGFGetRef_8u(&coeffs, nullptr, nullptr, p), STATUS_OK);
    coeffs[2] = 9;  // writes through the reference become coefficients
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2, 9}));
    // Null object first, even with a wrong tag elsewhere; outputs untouched.
    const GFContext_8u* field = nullptr;
    // A value no valid polynomial could have, so any write to the output by the two refused calls
    // below is visible.
    degree = -7;
    EXPECT_EQ(kelsPolyGFGetRef_8u(&coeffs, &degree, &field, nullptr), STATUS_NULL_POINTER);
    std::vector<uint8_t> zeros(64, 0);
    EXPECT_EQ(kelsPolyGFGetRef_8u(&coeffs, &degree, &field, reinterpret_cast<PolyGF_8u*>(zeros.data())),
              STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(degree, -7);
    EXPECT_EQ(field, nullptr);
    // A field context is not a polynomial.
    EXPECT_EQ(kelsPolyGFGetRef_8u(nullptr, &degree, nullptr,
                                  reinterpret_cast<PolyGF_8u*>(const_cast<GFContext_8u*>(gf256.ctx()))),
              STATUS_CONTEXT_MISMATCH);
}

TEST_F(PolyObject, CopyNormalisesAndTakesSourceField) {
    Poly src(gf256.ctx(), Coeffs{1, 2, 0});
    Poly dst(gf16.ctx(), 5);
    EXPECT_EQ(kelsPolyGFCopy_8u(src, dst), STATUS_OK);
    EXPECT_EQ(dst.coeffs(), (Coeffs{1, 2}));
    // The destination was initialised over GF(16). The copy replaces its field pointer but leaves
    // its capacity of 6 alone.
    EXPECT_EQ(dst.field(), gf256.ctx());
    EXPECT_EQ(dst.capacity(), 6);
    EXPECT_EQ(src.degree(), 2);  // source not modified

    // Degree 10 of zeros is the zero polynomial and fits capacity 1.
    Poly zeros(gf256.ctx(), Coeffs(11, 0));
    Poly tiny(gf256.ctx(), 0);
    EXPECT_EQ(kelsPolyGFCopy_8u(zeros, tiny), STATUS_OK);
    EXPECT_EQ(tiny.coeffs(), Coeffs{0});

    // A normalised degree-5 polynomial needs capacity 6.
    Poly five(gf256.ctx(), Coeffs{1, 0, 0, 0, 0, 3, 0, 0});
    Poly cap5(gf256.ctx(), 4);
    Poly cap6(gf256.ctx(), 5);
    const auto before = cap5.bytes();
    // The source stores eight coefficients, but its two leading zeros don't count. Six remain, one
    // more than this destination holds, while the capacity of 6 below is enough.
    EXPECT_EQ(kelsPolyGFCopy_8u(five, cap5), STATUS_DEST_TOO_SMALL);
    EXPECT_EQ(cap5.bytes(), before);
    EXPECT_EQ(kelsPolyGFCopy_8u(five, cap6), STATUS_OK);
    EXPECT_EQ(cap6.coeffs(), (Coeffs{1, 0, 0, 0, 0, 3}));

    // Onto itself: only the degree is normalised.
    EXPECT_EQ(kelsPolyGFCopy_8u(five, five), STATUS_OK);
    // The stored degree drops from 7 to 5 and the coefficients stay where they are.
    EXPECT_EQ(five.coeffs(), (Coeffs{1, 0, 0, 0, 0, 3}));

    EXPECT_EQ(kelsPolyGFCopy_8u(nullptr, dst), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsPolyGFCopy_8u(src, nullptr), STATUS_NULL_POINTER);
    std::vector<uint8_t> bad(64, 0);
    // Each side's tag is tested separately, with the other side valid, so neither check can hide
    // the absence of the other.
    EXPECT_EQ(kelsPolyGFCopy_8u(reinterpret_cast<PolyGF_8u*>(bad.data()), dst), STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(kelsPolyGFCopy_8u(src, reinterpret_cast<PolyGF_8u*>(bad.data())), STATUS_CONTEXT_MISMATCH);
    EXPECT_TRUE(src.intact() && dst.intact() && tiny.intact() && cap5.intact() && cap6.intact());
}

// Copies long enough to take the bulk path, between objects and in place.
TEST_F(PolyObject, LongCopiesMatchShortOnes) {
    auto rng = seededRng("PolyObject.LongCopies", 0x5EED0001);
    // The degrees 95, 96 and 97 give lengths of 96, 97 and 98 bytes, stepping across a multiple of
    // 32 one byte at a time. Degree 255 fills the destination completely.
    for (int degree : {0, 95, 96, 97, 200, 255}) {
        const Coeffs c = randomPoly(rng, 256, degree);
        Poly src(gf256.ctx(), c);
        Poly dst(gf256.ctx(), 255, 1);
        ASSERT_EQ(kelsPolyGFCopy_8u(src, dst), STATUS_OK);
        // The copy drops leading zeros, so equality with c relies on the random polynomial having
        // a nonzero leading coefficient, except at degree 0.
        EXPECT_EQ(dst.coeffs(), c) << degree;
        EXPECT_TRUE(dst.intact());
    }
}

}  // namespace
