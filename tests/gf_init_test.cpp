// Field initialisation through the export: every binary polynomial of degree
// 1 to 8 (accepted exactly when irreducible, with the smallest generator and
// tables equal to an independently built context), the primitive elements of
// the 30 fields GF(2^8), the check order, and the buffer left untouched on
// every failure, kelMalloc failing at each request included.
#include <gtest/gtest.h>

#include <cstring>

#include "support/poly_helpers.h"

using namespace keldi_test;

namespace {

// A nonzero fill makes stray writes visible, including writes of zero.
constexpr uint8_t kFill = 0xA5;

// Initialises a guarded buffer (odd address, prefilled) and returns the status.
Status initInto(Guarded& buf, int m, const Coeffs& c) {
    // Only the pointer is passed, without a length, so c must hold m + 1 coefficients, lowest
    // power first, whenever the call gets as far as reading them.
    return kelsGFInit_8u(m, c.data(), reinterpret_cast<GFContext_8u*>(buf.data()));
}

// This is meaningful only for a buffer created with kFill and not yet initialised successfully.
// Both the contents and the surroundings, through intact(), must be unchanged.
bool untouched(const Guarded& buf) {
    for (std::size_t i = 0; i < buf.size(); ++i)
        if (buf.data()[i] != kFill) return false;
    return buf.intact();
}

// The context matches TestField byte for byte, apart from the table pointers
// (its own addresses) and the reserved bytes 17-23, which are left alone.
void expectContext(const Guarded& buf, int m, uint32_t bits) {
    const TestField ref(m, bits);
    const uint8_t* got = buf.data();
    const auto* want = reinterpret_cast<const uint8_t*>(ref.ctx());
    const int order = 1 << m;
    // Fields are read by byte offset because the buffer may start at an odd address.
    EXPECT_EQ(readAt<uint32_t>(got, 0), 0x434D416Eu);
    EXPECT_EQ(readAt<int32_t>(got, 4), m);
    EXPECT_EQ(readAt<int32_t>(got, 8), order);
    EXPECT_EQ(readAt<uint32_t>(got, 12), bits);
    EXPECT_EQ(got[16], ref.alpha()) << std::hex << bits;
    for (int i = 17; i < 24; ++i) EXPECT_EQ(got[i], kFill) << "reserved byte " << i;
    // The two pointers are absolute addresses inside this same buffer. For m = 4 the exponential
    // table takes bytes 40 to 55 and the logarithm table bytes 56 to 71.
    EXPECT_EQ(readAt<const uint8_t*>(got, 24), got + 40);
    EXPECT_EQ(readAt<const uint8_t*>(got, 32), got + 40 + order);
    EXPECT_EQ(std::memcmp(got + 40, want + 40, static_cast<std::size_t>(2 * order)), 0) << std::hex << bits;
    EXPECT_TRUE(buf.intact());
}

TEST(GFInit, EveryBinaryPolynomialOfDegree1To8) {
    int accepted = 0;
    for (int m = 1; m <= 8; ++m) {
        // The range holds exactly the values whose top bit is bit m, for example 4 to 7 for m = 2,
        // so the leading coefficient is always 1.
        for (uint32_t bits = 1u << m; bits < (2u << m); ++bits) {
            // The buffer has exactly the size of a degree m context, so a write past its end lands
            // outside the data and intact() can report it.
            Guarded buf(fieldContextSize(m), 1, kFill);
            const Status s = initInto(buf, m, bitsToCoeffs(bits, m));
            if (isIrreducibleBits(bits)) {
                ASSERT_EQ(s, STATUS_OK) << std::hex << bits;
                expectContext(buf, m, bits);
                ++accepted;
            } else {
                ASSERT_EQ(s, STATUS_BAD_ARGUMENT) << std::hex << bits;
                EXPECT_TRUE(untouched(buf)) << std::hex << bits;
            }
        }
    }
    // 2 + 1 + 2 + 3 + 6 + 9 + 18 + 30 irreducible polynomials of degree 1..8.
    EXPECT_EQ(accepted, 71);
}

// The primitive element of every field GF(2^8): 2 for the 16 primitive
// polynomials, the smallest generator for the 14 others.
TEST(GFInit, PrimitiveElementsOfTheThirtyFieldsOfOrder256) {
    // GF(2^8) has phi(255) = 128 generators, and each primitive polynomial has 8 of them as roots,
    // which gives the 16 rows with alpha 2.
    const struct {
        uint32_t poly;
        uint8_t alpha;
    } rows[] = {
        {0x11B, 3}, {0x139, 3}, {0x13F, 3}, {0x177, 3}, {0x17B, 9}, {0x18B, 6}, {0x19F, 3}, {0x1A3, 3},
        {0x1B1, 6}, {0x1BD, 7}, {0x1D7, 7}, {0x1DD, 6}, {0x1F3, 6}, {0x1F9, 3}, {0x11D, 2}, {0x12B, 2},
        {0x12D, 2}, {0x14D, 2}, {0x15F, 2}, {0x163, 2}, {0x165, 2}, {0x169, 2}, {0x171, 2}, {0x187, 2},
        {0x18D, 2}, {0x1A9, 2}, {0x1C3, 2}, {0x1CF, 2}, {0x1E7, 2}, {0x1F5, 2},
    };
    for (const auto& row : rows) {
        Guarded buf(fieldContextSize(8), 0, kFill);
        ASSERT_EQ(initInto(buf, 8, bitsToCoeffs(row.poly, 8)), STATUS_OK);
        EXPECT_EQ(buf.data()[16], row.alpha) << std::hex << row.poly;
    }
}

TEST(GFInit, KnownTables) {
    Guarded buf(fieldContextSize(8), 3, kFill);
    ASSERT_EQ(initInto(buf, 8, {1, 0, 1, 1, 1, 0, 0, 0, 1}), STATUS_OK);
    const uint8_t* exp = buf.data() + 40;
    const uint8_t* log = exp + 256;
    // The powers of 2 double up to 128. The next, 256, reduces with 0x11D to 29, and then 58
    // follows.
    const uint8_t exp0to9[] = {1, 2, 4, 8, 16, 32, 64, 128, 29, 58};
    EXPECT_EQ(std::memcmp(exp, exp0to9, 10), 0);
    // The powers repeat after 255 steps, so the last entry equals the first. The logarithm of 1 is
    // still 0, the smaller exponent.
    EXPECT_EQ(exp[255], 1);
    EXPECT_EQ(log[2], 1);
    EXPECT_EQ(log[1], 0);
    // Zero has no logarithm. Its entry is 255, which real logarithms, 0 to 254, never take.
    EXPECT_EQ(log[0], 255);
    // The context works with the element operations.
    const auto* ctx = reinterpret_cast<const GFContext_8u*>(buf.data());
    uint8_t r = 0;
    EXPECT_EQ(kelsGFMul_8u(2, 128, &r, ctx), STATUS_OK);
    EXPECT_EQ(r, 29);
    EXPECT_EQ(kelsGFInv_8u(2, &r, ctx), STATUS_OK);
    EXPECT_EQ(r, 142);

    Guarded b11b(fieldContextSize(8), 0, kFill);
    ASSERT_EQ(initInto(b11b, 8, bitsToCoeffs(0x11B, 8)), STATUS_OK);
    EXPECT_EQ(b11b.data()[16], 3);
    // These are powers of 3, each being the previous value XORed with its double: 3 ^ 6 = 5, 5 ^
    // 10 = 15, 15 ^ 30 = 17.
    const uint8_t exp11b[] = {1, 3, 5, 15, 17, 51};
    EXPECT_EQ(std::memcmp(b11b.data() + 40, exp11b, 6), 0);

    // With 0x1F, x^5 = 1, so 2 reaches only 5 of the 15 nonzero elements and 3 is the smallest
    // generator. With 0x13, 2 generates them all.
    for (const auto& [bits, alpha] : {std::pair{0x1Fu, 3}, std::pair{0x13u, 2}}) {
        Guarded b(fieldContextSize(4), 0, kFill);
        ASSERT_EQ(initInto(b, 4, bitsToCoeffs(bits, 4)), STATUS_OK);
        EXPECT_EQ(b.data()[16], alpha);
    }

    Guarded b2(fieldContextSize(2), 0, kFill);
    ASSERT_EQ(initInto(b2, 2, {1, 1, 1}), STATUS_OK);
    EXPECT_EQ(b2.data()[16], 2);
    // The exponential table comes first: 1, 2, then 4 ^ 7 = 3, then 6 ^ 7 = 1. The logarithms of 0
    // to 3 follow, with 255 for zero.
    const uint8_t tables2[] = {1, 2, 3, 1, 255, 0, 1, 2};
    EXPECT_EQ(std::memcmp(b2.data() + 40, tables2, 8), 0);

    // GF(2) from either polynomial of degree 1.
    for (const auto& [c, bits] : {std::pair{Coeffs{1, 1}, 3u}, std::pair{Coeffs{0, 1}, 2u}}) {
        Guarded b1(fieldContextSize(1), 0, kFill);
        ASSERT_EQ(initInto(b1, 1, c), STATUS_OK);
        // The context keeps the polynomial it was given, although both choices produce the same
        // tables.
        EXPECT_EQ(readAt<uint32_t>(b1.data(), 12), bits);
        // Byte 16 is 2 here too, although the elements are just 0 and 1. The exponential table
        // still holds only 1.
        EXPECT_EQ(b1.data()[16], 2);
        const uint8_t tables1[] = {1, 1, 255, 0};
        EXPECT_EQ(std::memcmp(b1.data() + 40, tables1, 4), 0);
        const auto* gf2 = reinterpret_cast<const GFContext_8u*>(b1.data());
        uint8_t v = 9;
        EXPECT_EQ(kelsGFMul_8u(1, 1, &v, gf2), STATUS_OK);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(kelsGFAdd_8u(2, 1, &v, gf2), STATUS_OUT_OF_RANGE);
        EXPECT_TRUE(b1.intact());
    }
}

TEST(GFInit, ChecksInOrderAndWritesNothingOnFailure) {
    // An address that must never be read: the range check on m comes first.
    const auto* unreadable = reinterpret_cast<const uint8_t*>(std::uintptr_t{16});
    struct Case {
        int32_t m;
        // Coefficients run from the constant term up, so {1, 0, 1} is x^2 + 1. Any value other
        // than 0 or 1 is refused, wherever it stands.
        Coeffs c;
        // The flag passes a real null pointer, since data() of an empty container need not be
        // null.
        bool nullCoeffs;
        Status expected;
    } cases[] = {
        {9, {}, true, STATUS_NULL_POINTER},
        {0, {}, true, STATUS_NULL_POINTER},
        {2, {1, 0, 0}, false, STATUS_BAD_ARGUMENT},  // byte m is 0
        {2, {1, 0, 2}, false, STATUS_BAD_ARGUMENT},  // byte m is 2
        {3, {1, 2, 0, 1}, false, STATUS_BAD_ARGUMENT},
        {3, {2, 1, 1, 1}, false, STATUS_BAD_ARGUMENT},
        {2, {1, 0, 1}, false, STATUS_BAD_ARGUMENT},     // (x + 1)^2
        {3, {0, 1, 0, 1}, false, STATUS_BAD_ARGUMENT},  // divisible by x
        {8, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false, STATUS_BAD_ARGUMENT},
    };
    for (const Case& k : cases) {
        // The buffer has the size for degree 8 whatever m the case uses, so the whole area is
        // watched for writes.
        Guarded buf(fieldContextSize(8), 0, kFill);
        const uint8_t* coeffs = k.nullCoeffs ? nullptr : k.c.data();
        EXPECT_EQ(kelsGFInit_8u(k.m, coeffs, reinterpret_cast<GFContext_8u*>(buf.data())), k.expected) << k.m;
        EXPECT_TRUE(untouched(buf));
    }
    for (int32_t m : {0, 9, -1, INT32_MIN, INT32_MAX}) {
        Guarded buf(fieldContextSize(8), 0, kFill);
        EXPECT_EQ(kelsGFInit_8u(m, unreadable, reinterpret_cast<GFContext_8u*>(buf.data())), STATUS_OUT_OF_RANGE);
        EXPECT_TRUE(untouched(buf));
    }
    // The polynomial is valid, so the null context is the only fault in the first call. In the
    // second, the null pointers must win over degree 9.
    const Coeffs ok{1, 1, 1};
    EXPECT_EQ(kelsGFInit_8u(2, ok.data(), nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsGFInit_8u(9, nullptr, nullptr), STATUS_NULL_POINTER);
}

TEST(GFInit, ReinitialisingReplacesTheField) {
    Guarded buf(fieldContextSize(8), 0, kFill);
    ASSERT_EQ(initInto(buf, 8, bitsToCoeffs(0x11B, 8)), STATUS_OK);
    TestField gf(8, 0x11D);
    // p is the polynomial x^2, tied to the context in buf before that context is replaced.
    Poly p(reinterpret_cast<const GFContext_8u*>(buf.data()), Coeffs{0, 0, 1});
    ASSERT_EQ(initInto(buf, 8, bitsToCoeffs(0x11D, 8)), STATUS_OK);
    // The reserved bytes must still hold the fill after two initialisations over the same buffer.
    expectContext(buf, 8, 0x11D);
    uint8_t v = 0;
    ASSERT_EQ(kelsPolyGFValue_8u(p, 0x80, &v), STATUS_OK);  // the polynomial sees the new field
    // The square of 0x80 is 19 under 0x11D but 154 under 0x11B, so a value from the old field
    // would be noticed.
    EXPECT_EQ(v, gf.mul(0x80, 0x80));
}

class GFInitScratch : public ::testing::Test {
protected:
    // The reset runs even when an ASSERT leaves the test early, so a planned allocation failure
    // cannot reach later tests.
    void TearDown() override { allocReset(0); }
};

TEST_F(GFInitScratch, RequestsOfBothTestsAllReturned) {
    for (int m = 1; m <= 8; ++m) {
        const uint32_t bits = irreduciblePolys(m).front();
        Guarded buf(fieldContextSize(m), 0, kFill);
        // The counters are reset after the buffer and polynomial are ready, so the log covers the
        // initialisation alone.
        allocReset(0);
        ASSERT_EQ(initInto(buf, m, bitsToCoeffs(bits, m)), STATUS_OK);
        const KelcoreTestStats s = allocStats();
        std::vector<int32_t> expected;
        // Degree 1 makes no requests for the irreducibility test. For m = 4 the full list is 37,
        // 37, 39, 36 and then 37, 37, 41.
        if (m >= 2) expected = {m + 33, m + 33, 2 * m + 31, m + 32};
        for (int32_t v : {m + 33, m + 33, 2 * m + 33}) expected.push_back(v);
        EXPECT_EQ(std::vector<int32_t>(s.sizes, s.sizes + s.logged), expected) << m;
        EXPECT_EQ(s.given, s.requests);
        EXPECT_EQ(s.returned, s.given);
        EXPECT_EQ(s.strayFrees, 0);
    }
    // A reducible polynomial stops after the irreducibility test.
    Guarded buf(fieldContextSize(4), 0, kFill);
    // 0x15 is x^4 + x^2 + 1 = (x^2 + x + 1)^2. Its rejection must return all four scratch blocks
    // and never make the three later requests.
    allocReset(0);
    EXPECT_EQ(initInto(buf, 4, bitsToCoeffs(0x15, 4)), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(allocStats().requests, 4);
    EXPECT_EQ(allocStats().returned, 4);
}

TEST_F(GFInitScratch, NoMemoryAtEachRequestLeavesTheBufferUntouched) {
    for (int m : {1, 2, 5, 8}) {
        const uint32_t bits = irreduciblePolys(m).back();
        // Four requests for the irreducibility test plus three for the generator search, or just
        // those three for degree 1.
        const int requests = m >= 2 ? 7 : 3;
        for (int32_t failAt = 1; failAt <= requests; ++failAt) {
            Guarded buf(fieldContextSize(m), 1, kFill);
            // Requests are numbered from 1, and 0 means that none fails. Setting this after buf
            // exists keeps its creation out of the count.
            allocReset(failAt);
            EXPECT_EQ(initInto(buf, m, bitsToCoeffs(bits, m)), STATUS_NO_MEMORY) << m << " " << failAt;
            EXPECT_TRUE(untouched(buf));
            const KelcoreTestStats s = allocStats();
            EXPECT_EQ(s.returned, s.given);
            // Exactly one request went unserved, and the line above requires every block obtained
            // before it to be given back.
            EXPECT_EQ(s.given, s.requests - 1);
            EXPECT_EQ(s.strayFrees, 0);
        }
    }
}

}  // namespace
