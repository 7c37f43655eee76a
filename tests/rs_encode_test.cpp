// The Reed-Solomon encoder through its exports: sizes, the check orders of
// every function, the context's layout and generator, known encodings,
// codewords vanishing at the generator's roots in every field size, the
// aliasing cases, stale work-buffer contents, refused message bytes, and
// failing calls that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/test_support.h"

using namespace keldi_test;

namespace {

// The layout test compares these with the first four bytes of the encoder context and of the
// polynomial object embedded in it at byte 32. They are written out here rather than taken from
// the library, so a change of either tag fails the test.
constexpr uint32_t kTagEncoder = 0x434D4170u;
constexpr uint32_t kTagPoly = 0x434D416Fu;

// Asks the library for the size instead of computing it. The check is non-fatal because gtest's
// ASSERT macros need a function returning void; after a refused (n, k) the 0 from the initialiser
// comes back.
int32_t contextSize(int32_t n, int32_t k) {
    int32_t size = 0;
    EXPECT_EQ(kelsRSEncodeGetSize_8u(n, k, &size), STATUS_OK);
    return size;
}

// An encoder in a guarded buffer at a chosen offset from alignment.
struct Encoder {
    // The context inside holds a pointer to its own generator (byte 24 points at byte 32) and a
    // pointer to the field (byte 16). So its bytes must not be moved or copied elsewhere for use,
    // and the field must outlive this object.
    Guarded buf;
    int32_t n, k;
    // buf is declared before n and k and so is built first; its size therefore comes from the
    // parameters n_ and k_, not from the members. The default offset of 3 puts the context at an
    // odd distance from alignment, so ordinary encoding tests also exercise unaligned contexts.
    Encoder(const GFContext_8u* field, int32_t n_, int32_t k_, uint8_t root, std::size_t offset = 3)
        : buf(static_cast<std::size_t>(contextSize(n_, k_)), offset), n(n_), k(k_) {
        EXPECT_EQ(kelsRSEncodeInit_8u(n, k, field, root, ctx()), STATUS_OK);
    }
    RSEncodeContext_8u* ctx() { return reinterpret_cast<RSEncodeContext_8u*>(buf.data()); }
    // Each call uses fresh buffers with known fill, so the result cannot depend on an earlier
    // encoding; other tests use it as their reference. The message must hold k symbols. If the
    // export refuses the call, the test is marked failed and the codeword is still returned.
    std::vector<uint8_t> encode(const std::vector<uint8_t>& msg) {
        std::vector<uint8_t> codeword(static_cast<std::size_t>(n), 0xEE);
        // The work area takes 2n - k bytes, the figure kelsRSEncodeGetBufferSize_8u reports: 510 -
        // 223 = 287 for the (255, 223) code.
        std::vector<uint8_t> work(static_cast<std::size_t>(2 * n - k), 0x5A);
        EXPECT_EQ(kelsRSEncode_8u(msg.data(), codeword.data(), ctx(), work.data()), STATUS_OK);
        return codeword;
    }
};

// C(p) for the codeword C(x) = sum codeword[j] x^(n-1-j), by the test's own
// bit-serial products.
uint8_t evaluate(const TestField& f, const std::vector<uint8_t>& codeword, uint8_t p) {
    uint8_t acc = 0;
    for (uint8_t c : codeword) acc = static_cast<uint8_t>(f.mul(acc, p) ^ c);
    return acc;
}

// ---------------------------------------------------------------------------

TEST(RsEncodeSizes, GetSizeValuesAndChecks) {
    struct Case {
        int32_t n, k;
        Status status;
        int32_t size;
    };
    // The good sizes are two 32-byte headers plus the n - k + 1 generator coefficients: 64 + 33 =
    // 97 for (255, 223) and 64 + 5 = 69 for (15, 11). Lengths such as 2 and 10 are accepted
    // although they are not of the form 2^m - 1, since no field is known at this point; Init is
    // what ties n to the field.
    const Case cases[] = {
        {255, 223, STATUS_OK, 97},        {15, 11, STATUS_OK, 69},         {2, 1, STATUS_OK, 66},
        {255, 1, STATUS_OK, 319},         {10, 9, STATUS_OK, 66},          {256, 1, STATUS_OUT_OF_RANGE, 0},
        {10, 10, STATUS_OUT_OF_RANGE, 0}, {1, 1, STATUS_OUT_OF_RANGE, 0},  {15, 0, STATUS_OUT_OF_RANGE, 0},
        {15, -1, STATUS_OUT_OF_RANGE, 0}, {-3, 1, STATUS_OUT_OF_RANGE, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a refused call which still stored something would show up
        // as a value other than -1.
        int32_t size = -1;
        EXPECT_EQ(kelsRSEncodeGetSize_8u(c.n, c.k, &size), c.status) << c.n << "," << c.k;
        EXPECT_EQ(size, c.status == STATUS_OK ? c.size : -1) << c.n << "," << c.k;
    }
    // With (1, 1) both the range and the pointer are bad, which pins the null check as the one
    // that comes first.
    EXPECT_EQ(kelsRSEncodeGetSize_8u(1, 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsRSEncodeGetSize_8u(255, 223, nullptr), STATUS_NULL_POINTER);
}

TEST(RsEncodeSizes, GetBufferSizeValuesAndChecks) {
    const TestField gf256(8, 0x11D);
    // The buffer size is 2n - k, so it shrinks as k grows: 287 for k = 223, and 510 - 254 = 256
    // for k = 254.
    Encoder enc(gf256.ctx(), 255, 223, 1);
    int32_t size = -1;
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(enc.ctx(), &size), STATUS_OK);
    EXPECT_EQ(size, 287);
    Encoder small(gf256.ctx(), 255, 254, 1);
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(small.ctx(), &size), STATUS_OK);
    EXPECT_EQ(size, 256);

    std::vector<uint8_t> zeros(128, 0);
    // Put back to -1 after the good calls; the last check of the test then covers all the refused
    // calls that were given &size.
    size = -1;
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(nullptr, &size), STATUS_NULL_POINTER);
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(enc.ctx(), nullptr), STATUS_NULL_POINTER);
    // Both faults at once: the null output pointer is reported before the tag of the zeroed buffer
    // is looked at.
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(reinterpret_cast<RSEncodeContext_8u*>(zeros.data()), nullptr),
              STATUS_NULL_POINTER);
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(reinterpret_cast<RSEncodeContext_8u*>(zeros.data()), &size),
              STATUS_CONTEXT_MISMATCH);
    // A field context is not an encoder.
    EXPECT_EQ(kelsRSEncodeGetBufferSize_8u(reinterpret_cast<const RSEncodeContext_8u*>(gf256.ctx()), &size),
              STATUS_CONTEXT_MISMATCH);
    EXPECT_EQ(size, -1);
}

// ---------------------------------------------------------------------------

TEST(RsEncodeInit, CheckOrderAndFailuresLeaveTheBufferUntouched) {
    // The cases below fix the order null pointers, field tag, range of n and k, first root. Rows
    // with two faults decide between neighbours: "bad k and root 0" must give the range status,
    // not the one for the root.
    const TestField gf16(4, 0x13);
    // GF(2) has n = 1, and no k satisfies 1 <= k < 1, so no code exists over it and either choice
    // of k is out of range.
    const TestField gf2(1, 0x3);
    std::vector<uint8_t> zeroField(72, 0);
    const auto* badTag = reinterpret_cast<const GFContext_8u*>(zeroField.data());
    struct Case {
        const char* what;
        int32_t n, k;
        const GFContext_8u* field;
        uint8_t root;
        bool nullCoder;
        Status status;
    };
    const Case cases[] = {
        {"null field", 15, 11, nullptr, 1, false, STATUS_NULL_POINTER},
        {"null coder", 15, 11, gf16.ctx(), 1, true, STATUS_NULL_POINTER},
        {"null coder, wrong field tag", 15, 11, badTag, 1, true, STATUS_NULL_POINTER},
        {"wrong field tag, bad n", 255, 11, badTag, 1, false, STATUS_CONTEXT_MISMATCH},
        {"wrong field tag, root 0", 15, 11, badTag, 0, false, STATUS_CONTEXT_MISMATCH},
        {"n = 255 over GF(16)", 255, 11, gf16.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"n = 14", 14, 11, gf16.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"k = 0", 15, 0, gf16.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"k = n", 15, 15, gf16.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"k < 0", 15, -4, gf16.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"bad k and root 0", 15, 15, gf16.ctx(), 0, false, STATUS_OUT_OF_RANGE},
        {"root = order", 15, 11, gf16.ctx(), 16, false, STATUS_BAD_ARGUMENT},
        {"root = 255", 15, 11, gf16.ctx(), 255, false, STATUS_BAD_ARGUMENT},
        {"root = 0", 15, 11, gf16.ctx(), 0, false, STATUS_BAD_ARGUMENT},
        {"GF(2), n = 1, k = 1", 1, 1, gf2.ctx(), 1, false, STATUS_OUT_OF_RANGE},
        {"GF(2), n = 1, k = 0", 1, 0, gf2.ctx(), 1, false, STATUS_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        // 400 bytes exceed what the largest (n, k) in the table would need, 64 + 245 = 309 for
        // (255, 11). A context written in spite of a failed check would land inside the buffer,
        // where the comparison with the copy finds it.
        Guarded buf(400, 5, 0x77);
        const std::vector<uint8_t> before(buf.data(), buf.data() + buf.size());
        auto* coder = c.nullCoder ? nullptr : reinterpret_cast<RSEncodeContext_8u*>(buf.data());
        EXPECT_EQ(kelsRSEncodeInit_8u(c.n, c.k, c.field, c.root, coder), c.status) << c.what;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), buf.data())) << c.what;
        EXPECT_TRUE(buf.intact()) << c.what;
    }
}

// Header fields at their offsets, reserved bytes never written, the
// generator a valid polynomial object at byte 32, and not a byte written
// beyond the reported size.
TEST(RsEncodeInit, ContextLayoutAndGenerator) {
    const TestField gf16(4, 0x13);
    // Offsets that break 4-byte or 8-byte alignment, next to 0 as the aligned case. The fields
    // must sit at the same byte positions whatever the address.
    for (std::size_t offset : {0u, 1u, 3u, 6u}) {
        Guarded buf(static_cast<std::size_t>(contextSize(15, 11)), offset, 0x77);
        uint8_t* base = buf.data();
        auto* coder = reinterpret_cast<RSEncodeContext_8u*>(base);
        ASSERT_EQ(kelsRSEncodeInit_8u(15, 11, gf16.ctx(), 1, coder), STATUS_OK);
        EXPECT_EQ(readAt<uint32_t>(base, 0), kTagEncoder);
        EXPECT_EQ(readAt<int32_t>(base, 4), 15);
        EXPECT_EQ(readAt<int32_t>(base, 8), 11);
        // These bytes pad the header up to the pointer at byte 16. They must keep the fill value,
        // so code comparing two contexts byte for byte cannot count on them being equal.
        for (int i = 12; i < 16; ++i) EXPECT_EQ(base[i], 0x77) << "reserved byte " << i;
        EXPECT_EQ(readAt<const void*>(base, 16), gf16.ctx());
        // The stored pointer is absolute, not an offset, which is why a context copied to another
        // address would still refer to the old generator.
        EXPECT_EQ(readAt<const void*>(base, 24), base + 32);
        uint8_t* poly = base + 32;
        EXPECT_EQ(readAt<uint32_t>(poly, 0), kTagPoly);
        EXPECT_EQ(readAt<int32_t>(poly, 4), 5);  // capacity n - k + 1
        EXPECT_EQ(readAt<int32_t>(poly, 8), 4);
        for (int i = 12; i < 16; ++i) EXPECT_EQ(poly[i], 0x77) << "polynomial reserved byte " << i;
        EXPECT_EQ(readAt<const void*>(poly, 16), gf16.ctx());
        EXPECT_EQ(readAt<const void*>(poly, 24), poly + 32);
        // Coefficients run from the constant term upwards. With first root 1 and alpha = 2 the
        // generator is (x + 1)(x + 2)(x + 4)(x + 8): the constant is 1 * 2 * 4 * 8 = x^6 = 12, the
        // x^3 coefficient is 1 ^ 2 ^ 4 ^ 8 = 15, and the last entry is the leading 1.
        const uint8_t expected[] = {12, 1, 3, 15, 1};
        EXPECT_TRUE(std::equal(expected, expected + 5, poly + 32));
        EXPECT_TRUE(buf.intact());

        // The generator is an ordinary polynomial object for the polynomial
        // exports.
        uint8_t* coeffs = nullptr;
        int32_t degree = -1;
        const GFContext_8u* field = nullptr;
        // The reference handed out must point into the encoder's own buffer, not at a copy, and
        // the degree must be n - k = 4.
        ASSERT_EQ(kelsPolyGFGetRef_8u(&coeffs, &degree, &field, reinterpret_cast<PolyGF_8u*>(poly)), STATUS_OK);
        EXPECT_EQ(coeffs, poly + 32);
        EXPECT_EQ(degree, 4);
        EXPECT_EQ(field, gf16.ctx());
    }
}

// The generator is monic of degree n - k with roots r*alpha^i, i < n - k,
// in every field, for several first roots.
TEST(RsEncodeInit, GeneratorHasTheConsecutiveRoots) {
    auto rng = seededRng("generator roots", 0x6E4);
    for (auto [m, poly] : codeFields()) {
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        for (int32_t t : {1, 2, 3, n / 2, n - 1}) {
            // Small fields make some of these values too large: with n = 3 the entry 3 would leave
            // k = 0. Skipping them keeps 1 <= t < n, as Init demands.
            if (t < 1 || t >= n) continue;
            // Gives a value from 1 to n, that is, a nonzero element below the order, which are the
            // first roots Init accepts.
            const uint8_t root = static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(n));
            Encoder enc(f.ctx(), n, n - t, root);
            // Byte 64 is where the coefficients start: 32 bytes of encoder header, then 32 bytes
            // of polynomial header. Since g[j] belongs to x^j, the evaluation below has to run
            // from j = t down to 0.
            const uint8_t* g = enc.buf.data() + 64;
            ASSERT_EQ(g[t], 1) << "m=" << m << " t=" << t;
            uint8_t point = root;
            for (int32_t i = 0; i < t; ++i) {
                uint8_t acc = 0;
                for (int32_t j = t; j >= 0; --j) acc = static_cast<uint8_t>(f.mul(acc, point) ^ g[j]);
                EXPECT_EQ(acc, 0) << "m=" << m << " t=" << t << " root " << int(root) << " i=" << i;
                point = f.mul(point, f.alpha());
            }
        }
    }
}

// ---------------------------------------------------------------------------

TEST(RsEncode, KnownCodewordsOverGf16) {
    const TestField gf16(4, 0x13);
    Encoder enc(gf16.ctx(), 15, 11, 1);
    struct Case {
        std::vector<uint8_t> message, codeword;
    };
    // The third case shows the generator directly. The message is the constant 5, so the parity is
    // 5 * x^4 mod g, which is 5 times the lower coefficients of g from x^3 down: 5 * (15, 3, 1,
    // 12) = (6, 15, 5, 9). The zero message must give zero parity because the code is linear.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 3, 12, 12}},
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 12, 4}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 15, 5, 9}},
        {std::vector<uint8_t>(11, 0), std::vector<uint8_t>(15, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(enc.encode(c.message), c.codeword);
}

// n - k = 1: g = x + r, and the one parity byte is r * M(r).
TEST(RsEncode, SingleParityIsRTimesMessageAtR) {
    auto rng = seededRng("single parity", 0x51);
    for (auto [m, poly] : codeFields()) {
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        for (int trial = 0; trial < 4; ++trial) {
            const uint8_t r = static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(n));
            // With k = n - 1 the codeword is C(x) = x * M(x) + p. C(r) = 0 then forces p = r *
            // M(r), the sign not mattering in characteristic 2.
            Encoder enc(f.ctx(), n, n - 1, r);
            const auto msg = randomSymbols(rng, n - 1, f.order());
            uint8_t value = 0;  // M(r), highest degree first
            for (uint8_t b : msg) value = static_cast<uint8_t>(f.mul(value, r) ^ b);
            const auto cw = enc.encode(msg);
            EXPECT_TRUE(std::equal(msg.begin(), msg.end(), cw.begin()));
            EXPECT_EQ(cw[static_cast<std::size_t>(n - 1)], f.mul(r, value)) << "m=" << m << " r=" << int(r);
        }
    }
}

// Every codeword starts with its message and vanishes at the n - k roots,
// in every field size, for all n - k (m <= 5) or a spread of them, and
// first roots 1, alpha and a random one.
TEST(RsEncode, CodewordsVanishAtTheGeneratorRoots) {
    auto rng = seededRng("codeword roots", 0xC0DE);
    for (auto [m, poly] : codeFields()) {
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        std::vector<int32_t> parities;
        // For m = 5, n is 31 and all 30 parity counts are run. From m = 6 on, n is at least 63, so
        // the listed values stay below n and k stays at least 1.
        if (m <= 5) {
            for (int32_t t = 1; t < n; ++t) parities.push_back(t);
        } else {
            parities = {1, 2, 3, 16, 17, 32, n / 2, n - 2, n - 1};
        }
        for (int32_t t : parities) {
            const uint8_t roots[] = {1, f.alpha(), static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(n))};
            for (uint8_t root : roots) {
                Encoder enc(f.ctx(), n, n - t, root);
                const auto msg = randomSymbols(rng, n - t, f.order());
                const auto cw = enc.encode(msg);
                ASSERT_TRUE(std::equal(msg.begin(), msg.end(), cw.begin()));
                // Steps through root, root * alpha, root * alpha^2 and so on, t points in all.
                // Together with the unchanged message prefix, vanishing at these t distinct points
                // determines the parity completely, so this check accepts no wrong codeword.
                uint8_t point = root;
                for (int32_t i = 0; i < t; ++i) {
                    ASSERT_EQ(evaluate(f, cw, point), 0)
                        << "m=" << m << " poly=" << poly << " t=" << t << " root=" << int(root) << " i=" << i;
                    point = f.mul(point, f.alpha());
                }
            }
        }
    }
}

// A field that the library itself initialises gives the same codewords.
TEST(RsEncode, FieldFromTheLibraryGivesTheSameCodewords) {
    auto rng = seededRng("library field", 0xF1E1D);
    const TestField oracle(8, 0x11D);
    int32_t size = 0;
    ASSERT_EQ(kelsGFGetSize_8u(8, &size), STATUS_OK);
    std::vector<uint8_t> field(static_cast<std::size_t>(size));
    // One coefficient per byte, constant term first: 1 + x^2 + x^3 + x^4 + x^8, which is 4 + 8 +
    // 16 + 256 + 1 = 0x11D, the polynomial of the oracle field.
    const uint8_t bits[] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    auto* ctx = reinterpret_cast<GFContext_8u*>(field.data());
    ASSERT_EQ(kelsGFInit_8u(8, bits, ctx), STATUS_OK);
    // This encoder keeps a pointer into the field vector, which therefore must not be resized or
    // destroyed while it is in use.
    Encoder ours(ctx, 255, 223, 2);
    Encoder theirs(oracle.ctx(), 255, 223, 2);
    const auto msg = randomSymbols(rng, 223, 256);
    EXPECT_EQ(ours.encode(msg), theirs.encode(msg));
}

// ---------------------------------------------------------------------------

// In place, message at the start of the work buffer, codeword there, and all
// three equal: each gives the codeword of separate areas.
TEST(RsEncode, AliasedAreasGiveTheSameCodeword) {
    auto rng = seededRng("aliasing", 0xA1);
    for (auto [m, poly] : codeFields()) {
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        for (int32_t k : {int32_t{1}, n / 2, n - 1}) {
            Encoder enc(f.ctx(), n, k, f.alpha());
            const auto msg = randomSymbols(rng, k, f.order());
            // Encoded first from separate areas; the four blocks below compare against it.
            const auto expected = enc.encode(msg);
            const std::size_t workSize = static_cast<std::size_t>(2 * n - k);
            {
                // Only the first k bytes are message here. The n - k bytes behind them start as
                // 0x33 and must be replaced by parity, and the guards catch a write past byte n -
                // 1.
                Guarded cw(static_cast<std::size_t>(n), 1, 0x33);
                std::copy(msg.begin(), msg.end(), cw.data());
                std::vector<uint8_t> work(workSize, 0x5A);
                ASSERT_EQ(kelsRSEncode_8u(cw.data(), cw.data(), enc.ctx(), work.data()), STATUS_OK);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cw.data())) << "in place m=" << m;
                EXPECT_TRUE(cw.intact());
            }
            {
                Guarded work(workSize, 2, 0x5A);
                // The message lies in an area the encoder is free to overwrite, so it has to be
                // read or saved before scratch data goes over it.
                std::copy(msg.begin(), msg.end(), work.data());
                std::vector<uint8_t> cw(static_cast<std::size_t>(n), 0xEE);
                ASSERT_EQ(kelsRSEncode_8u(work.data(), cw.data(), enc.ctx(), work.data()), STATUS_OK);
                EXPECT_EQ(cw, expected) << "message = work m=" << m;
                EXPECT_TRUE(work.intact());
            }
            {
                Guarded work(workSize, 3, 0x5A);
                // The work area always has room for a codeword, since 2n - k > n whenever k < n.
                // Only its first n bytes are compared; what the rest holds afterwards is not laid
                // down.
                ASSERT_EQ(kelsRSEncode_8u(msg.data(), work.data(), enc.ctx(), work.data()), STATUS_OK);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.data())) << "codeword = work m=" << m;
                EXPECT_TRUE(work.intact());
            }
            {
                Guarded work(workSize, 5, 0x5A);
                std::copy(msg.begin(), msg.end(), work.data());
                ASSERT_EQ(kelsRSEncode_8u(work.data(), work.data(), enc.ctx(), work.data()), STATUS_OK);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.data())) << "all equal m=" << m;
                EXPECT_TRUE(work.intact());
            }
        }
    }
}

// One work buffer and one codeword array reused across messages of every
// shape, after being filled with junk: the results equal fresh encodings.
TEST(RsEncode, StaleWorkBufferNeverReachesTheCodeword) {
    auto rng = seededRng("stale work buffer", 0x57A1E);
    for (auto [m, poly] : codeFields()) {
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        // Four parity symbols where the field allows; for n = 3 the lower bound applies and gives
        // k = 1.
        const int32_t k = std::max(1, n - 4);
        Encoder enc(f.ctx(), n, k, 1);
        std::vector<uint8_t> work(static_cast<std::size_t>(2 * n - k));
        std::vector<uint8_t> cw(static_cast<std::size_t>(n));
        // Setting the low bit makes each junk byte nonzero, so a stale byte that is wrongly taken
        // in cannot pass for a harmless zero.
        for (auto& b : work) b = static_cast<uint8_t>(rng() | 1);
        for (auto& b : cw) b = static_cast<uint8_t>(rng() | 1);
        std::vector<std::vector<uint8_t>> messages;
        messages.push_back(randomSymbols(rng, k, f.order()));
        // The zero message follows a random one on purpose: its codeword is all zero, so leftovers
        // of the previous encoding would stand out.
        messages.push_back(std::vector<uint8_t>(static_cast<std::size_t>(k), 0));
        auto lead = randomSymbols(rng, k, f.order());  // leading zeros: a low-degree message
        // Leaves the message polynomial equal to the constant 1. With k = 1 the range is empty and
        // only the assignment to the last symbol acts; the trailing-zero case below works the same
        // way.
        std::fill(lead.begin(), lead.end() - 1, 0);
        lead.back() = 1;
        messages.push_back(lead);
        auto trail = randomSymbols(rng, k, f.order());  // trailing zeros
        std::fill(trail.begin() + 1, trail.end(), 0);
        trail.front() = static_cast<uint8_t>(f.order() - 1);
        messages.push_back(trail);
        messages.push_back(randomSymbols(rng, k, f.order()));
        for (const auto& msg : messages) {
            ASSERT_EQ(kelsRSEncode_8u(msg.data(), cw.data(), enc.ctx(), work.data()), STATUS_OK);
            EXPECT_EQ(cw, enc.encode(msg)) << "m=" << m;
        }
    }
}

// ---------------------------------------------------------------------------

// Several threads encode at once with one context and one field, each with
// its own messages, codewords and work buffer: every codeword equals the one
// encoded alone, and neither the context nor the field changes by a byte.
TEST(RsEncode, OneContextSharedByThreads) {
    struct Code {
        int m;
        uint32_t poly;
        int32_t k;
    };
    const Code codes[] = {{8, 0x11D, 239}, {8, 0x11D, 223}, {8, 0x11D, 1}, {5, 0x25, 21}};
    auto rng = seededRng("shared context", 0x7E4D);
    for (const Code& c : codes) {
        const TestField f(c.m, c.poly);
        const int32_t n = f.order() - 1;
        Encoder enc(f.ctx(), n, c.k, f.alpha());
        constexpr int kThreads = 6, kPerThread = 40;
        // Filled by this thread before the others start and only read after that, so the workers
        // need no lock for them.
        std::vector<std::vector<std::vector<uint8_t>>> messages(kThreads), expected(kThreads);
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kPerThread; ++i) {
                messages[t].push_back(randomSymbols(rng, c.k, f.order()));
                expected[t].push_back(enc.encode(messages[t].back()));
            }
        const auto* fieldBytes = reinterpret_cast<const uint8_t*>(f.ctx());
        // The snapshots are taken after the reference encodings and before the threads start, so
        // the comparisons at the end cover just the concurrent phase.
        const std::vector<uint8_t> fieldBefore(fieldBytes, fieldBytes + fieldContextSize(f.m()));
        const std::vector<uint8_t> coderBefore(enc.buf.data(), enc.buf.data() + enc.buf.size());
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<uint8_t> codeword(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(2 * n - c.k));
                for (int i = 0; i < kPerThread; ++i) {
                    const Status s = kelsRSEncode_8u(messages[t][i].data(), codeword.data(), enc.ctx(), work.data());
                    // Workers only count mismatches; the comparison with 0 is made after the join,
                    // in the thread that runs the test.
                    if (s != STATUS_OK || codeword != expected[t][i]) wrong.fetch_add(1);
                }
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0) << "m=" << c.m << " k=" << c.k;
        EXPECT_TRUE(std::equal(coderBefore.begin(), coderBefore.end(), enc.buf.data())) << "m=" << c.m << " k=" << c.k;
        EXPECT_TRUE(std::equal(fieldBefore.begin(), fieldBefore.end(), fieldBytes)) << "m=" << c.m << " k=" << c.k;
        EXPECT_TRUE(enc.buf.intact());
    }
}

// ---------------------------------------------------------------------------

TEST(RsEncode, FailuresWriteNothing) {
    const TestField gf16(4, 0x13);
    Encoder enc(gf16.ctx(), 15, 11, 1);
    std::vector<uint8_t> zeros(128, 0);
    auto* zeroCoder = reinterpret_cast<const RSEncodeContext_8u*>(zeros.data());
    auto* fieldAsCoder = reinterpret_cast<const RSEncodeContext_8u*>(gf16.ctx());
    std::vector<uint8_t> good(11, 3);
    std::vector<uint8_t> big = good;
    // The bad symbol is in the last place, so the encoder has to check the whole message before it
    // writes its first byte; encoding while checking would leave traces in the codeword or the
    // work area.
    big[10] = 16;  // not below the order
    std::vector<uint8_t> huge = good;
    huge[0] = 0xFF;
    struct Case {
        const char* what;
        const uint8_t* message;
        bool nullCodeword, nullWork;
        const RSEncodeContext_8u* coder;
        Status status;
    };
    // The order pinned here is null pointers, then the context's tag, then the message bytes: a
    // wrong tag with a bad byte gives the mismatch status, and a null work buffer with a wrong tag
    // gives the null status.
    const Case cases[] = {
        {"null message", nullptr, false, false, enc.ctx(), STATUS_NULL_POINTER},
        {"null codeword", good.data(), true, false, enc.ctx(), STATUS_NULL_POINTER},
        {"null coder", good.data(), false, false, nullptr, STATUS_NULL_POINTER},
        {"null work", good.data(), false, true, enc.ctx(), STATUS_NULL_POINTER},
        {"null work, wrong tag", good.data(), false, true, zeroCoder, STATUS_NULL_POINTER},
        {"zero buffer as coder", good.data(), false, false, zeroCoder, STATUS_CONTEXT_MISMATCH},
        {"field as coder", good.data(), false, false, fieldAsCoder, STATUS_CONTEXT_MISMATCH},
        {"wrong tag, byte out of range", big.data(), false, false, zeroCoder, STATUS_CONTEXT_MISMATCH},
        {"last byte = order", big.data(), false, false, enc.ctx(), STATUS_OUT_OF_RANGE},
        {"first byte 255", huge.data(), false, false, enc.ctx(), STATUS_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        Guarded cw(15, 1, 0x99);
        // 19 is the full work size for this code, 2 * 15 - 11, so a write anywhere in the area
        // would be noticed.
        Guarded work(19, 2, 0x44);
        EXPECT_EQ(kelsRSEncode_8u(c.message, c.nullCodeword ? nullptr : cw.data(), c.coder,
                                  c.nullWork ? nullptr : work.data()),
                  c.status)
            << c.what;
        for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(cw.data()[i], 0x99) << c.what;
        for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(work.data()[i], 0x44) << c.what;
        EXPECT_TRUE(cw.intact() && work.intact()) << c.what;
    }
}

// A byte not below the order is refused in every field smaller than
// GF(256), and in place too the message stays as it was.
TEST(RsEncode, MessageBytesOutsideTheFieldAreRefused) {
    for (auto [m, poly] : codeFields()) {
        // For m = 8 the order is 256, which would turn into 0 in a byte, a valid symbol. That
        // field gets its own check after the loop.
        if (m == 8) continue;
        const TestField f(m, poly);
        const int32_t n = f.order() - 1;
        const int32_t k = n - 2;
        Encoder enc(f.ctx(), n, k, 1);
        for (int32_t pos : {int32_t{0}, k / 2, k - 1}) {
            std::vector<uint8_t> buf(static_cast<std::size_t>(n), 1);
            // The order is the smallest byte value that is not an element, for example 16 in
            // GF(16), so a bound that is off by one would let it through.
            buf[static_cast<std::size_t>(pos)] = static_cast<uint8_t>(f.order());
            const auto before = buf;
            std::vector<uint8_t> work(static_cast<std::size_t>(2 * n - k), 0x44);
            // Message and codeword share buf, so a partial write would destroy the caller's input.
            // The comparison covers all n bytes, the parity places included.
            EXPECT_EQ(kelsRSEncode_8u(buf.data(), buf.data(), enc.ctx(), work.data()), STATUS_OUT_OF_RANGE)
                << "m=" << m << " pos=" << pos;
            EXPECT_EQ(buf, before);
            EXPECT_EQ(work, std::vector<uint8_t>(work.size(), 0x44));
        }
    }
    // In GF(256) every byte is an element.
    const TestField gf256(8, 0x11D);
    Encoder enc(gf256.ctx(), 255, 223, 1);
    // 0xFF is the largest byte value; a range check that treated GF(256) like the smaller fields
    // with a wrapped bound would refuse it.
    std::vector<uint8_t> msg(223, 0xFF);
    std::vector<uint8_t> cw(255), work(287);
    EXPECT_EQ(kelsRSEncode_8u(msg.data(), cw.data(), enc.ctx(), work.data()), STATUS_OK);
}

}  // namespace
