// Byte-vector kernels: every version this processor can run, checked against
// composite-field arithmetic written from its definition and against the
// scalar reference, byte for byte, including the bytes past the length that
// whole-block processing writes. Buffers end exactly at the last byte a kernel
// may touch, with canaries behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "kernels/vec_tables.h"
#include "support/composite_oracle.h"
#include "support/test_support.h"

namespace {

using keldi::CpuLevel;
using keldi::KernelSet;
using keldi_test::compositeMulRule;
using keldi_test::Guarded;

// Whole blocks for a length, computed independently of the library.
std::size_t blockBytes(int64_t length) { return length <= 0 ? 16 : static_cast<std::size_t>((length + 15) / 16 * 16); }

// The product table of the composite field, from the rule.
const std::array<std::array<uint8_t, 256>, 256>& products() {
    // Filled once, on the first call, with all 65536 rule products. The tests multiply byte by
    // byte over many lengths and offsets, so later calls only look results up.
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) t[a][b] = compositeMulRule(uint8_t(a), uint8_t(b));
        return t;
    }();
    return table;
}
// Both arguments are bytes, so neither index can leave the 256 by 256 table.
uint8_t mul(uint8_t a, uint8_t b) { return products()[a][b]; }

// One generator draw is spent per byte and its low 8 bits kept, so changing a buffer size shifts
// all later values drawn from the same generator.
void fillRandom(uint8_t* p, std::size_t n, std::mt19937_64& rng) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// Index of the first differing byte, or -1.
long firstMismatch(const uint8_t* a, const uint8_t* b, std::size_t n) {
    // With n == 0 this returns -1 without touching either pointer, which the empty product in the
    // polynomial test (ls 0, nq 1) relies on.
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

// A NibbleLogBlock for 16 elements, built from the rule.
void makeBlock(uint8_t* block, const uint8_t* elements) {
    // Element j takes column j in each of four 16-byte rows, the layout vecLogNibbles is expected
    // to write. Building it from the rule keeps the evaluation tests independent of that kernel.
    for (int j = 0; j < 16; ++j) {
        const keldi_test::LogLanes lanes = keldi_test::logLanesRule(elements[j]);
        block[j] = lanes.low;
        block[16 + j] = lanes.high;
        block[32 + j] = lanes.high9;
        block[48 + j] = lanes.lowHigh;
    }
}

TEST(KernelSelection, ReportsLevelAndSets) {
    std::cout << "[ kernels  ] selected level: " << keldi::cpuLevelName(keldi::cpuLevel()) << std::endl;
    EXPECT_EQ(keldi::activeKernels().level, keldi::cpuLevel());
    // Only the level tag of each set is read here; no kernel is called through it.
    for (CpuLevel level : keldi_test::kAllLevels)
        EXPECT_EQ(keldi::kernelsFor(level).level, level) << keldi::cpuLevelName(level);
}

// Recomputes the lookup tables entry by entry from the GF(16) rules, so a mistyped constant is
// reported with its index.
TEST(KernelTables, RegeneratedFromTheGf16Polynomial) {
    uint8_t power = 1;
    for (int i = 0; i < 15; ++i, power = keldi_test::gf16MulRule(power, 2)) EXPECT_EQ(keldi::kExp16[i], power) << i;
    // The 15 nonzero elements form a cycle under multiplication by 2, so entry 15 wraps round to
    // the value of entry 0.
    EXPECT_EQ(keldi::kExp16[15], 1);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(keldi::kLog16[v], keldi_test::gf16LogRule(uint8_t(v))) << v;
    // Zero has no logarithm, so a marker stands in for it. The marker survives adding logs in a
    // byte: 0xC0 + 14 = 0xCE, and 0xC0 + 0xC0 wraps to 0x80, so the top bit stays set, while two
    // real logs reach at most 28.
    EXPECT_EQ(keldi::kLog16[0], 0xC0);
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ(keldi::kMul16[16 * a + b], keldi_test::gf16MulRule(uint8_t(a), uint8_t(b))) << a << "*" << b;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(keldi::kNibbleMask[i], 0x0F);
        EXPECT_EQ(keldi::kZeroShuffle[i], 0);
    }
    // The cast to const void* gives tables of different sizes one common type for the list. Each
    // must start on a 16-byte boundary, because an aligned 128-bit load faults on any other
    // address.
    for (const void* table : {static_cast<const void*>(keldi::kNibbleMask.data()),
                              static_cast<const void*>(keldi::kLog16.data()),
                              static_cast<const void*>(keldi::kExp16.data()),
                              static_cast<const void*>(keldi::kMul16.data()),
                              static_cast<const void*>(keldi::kZeroShuffle.data())})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % 16, 0u);
}

// Runs each test body once per kernel level. Expected values come from the composite-field rule
// where it defines them; the scalar set is the yardstick for bytes and inputs that the rule leaves
// open.
class KernelTest : public keldi_test::KernelLevelTest {
protected:
    static const KernelSet& reference() { return keldi::kernelsFor(CpuLevel::Scalar); }
    std::mt19937_64 rng(const char* what, uint64_t seed) const {
        return keldi_test::seededRng(std::string(what) + " " + keldi::cpuLevelName(GetParam()), seed);
    }
};

// --- Edge cases --------------------------------------------------------------

TEST_P(KernelTest, LogNibblesOfZeroOneAndY) {
    // Sixteen source bytes expand to one 64-byte block, so dst is four times the size of src.
    Guarded src(16), dst(64);
    std::memset(src.data(), 0, 16);
    src[1] = 0x01;
    src[2] = 0x10;
    k().vecLogNibbles(dst.data(), src.data(), 16);
    // Each row lists one element's low, high, high9 and lowHigh lanes. For 0x10 the low nibble is
    // 0 (marker 0xC0), the high nibble is 1 (log 0), 9 times the high nibble is 9 (log 14), and
    // low XOR high is 1 (log 0).
    const uint8_t expected[3][4] = {{0xC0, 0xC0, 0xC0, 0xC0}, {0, 0xC0, 0xC0, 0}, {0xC0, 0, 14, 0}};
    for (int lane = 0; lane < 3; ++lane)
        for (int row = 0; row < 4; ++row) EXPECT_EQ(dst[16 * row + lane], expected[lane][row]) << lane << "," << row;
    EXPECT_TRUE(dst.intact());
}

TEST_P(KernelTest, ProductsOfYAndZ) {
    Guarded src(16), dst(16);
    // The high nibble is the coefficient of y, so 0x10 is y itself and scaling by 0x10 squares it.
    std::memset(src.data(), 0x10, 16);
    k().vecScale(dst.data(), src.data(), 16, 0x10);
    EXPECT_EQ(dst[0], 0x19);  // y^2 = y + 9
    // 0x02 has no y part, so the product stays in the low nibble: 2 * 2 = 4, with no reduction
    // needed. Checking byte 15 looks at the other end of the block.
    std::memset(src.data(), 0x02, 16);
    k().vecScale(dst.data(), src.data(), 16, 0x02);
    EXPECT_EQ(dst[15], 0x04);
}

TEST_P(KernelTest, LengthZeroOrNegativeStillProcessesOneBlock) {
    alignas(16) uint8_t identity[128];
    // Row i is 1 << i repeated, so a source byte selects the rows of its set bits and XORs them
    // back into itself: 0x05 picks rows 0 and 2, giving 0x01 ^ 0x04 = 0x05.
    for (int i = 0; i < 8; ++i) std::memset(identity + 16 * i, 1 << i, 16);
    for (int32_t length : {0, -1, -100}) {
        // The buffers hold exactly one block, so a kernel that took a negative length for a huge
        // unsigned one would run into the canaries.
        Guarded src(16), dst(16);
        for (int j = 0; j < 16; ++j) src[j] = uint8_t(0x3B * j + 1);
        k().vecBitMatrix(dst.data(), src.data(), length, identity);
        EXPECT_EQ(firstMismatch(dst.data(), src.data(), 16), -1) << length;
        k().vecScale(dst.data(), src.data(), length, 1);
        EXPECT_EQ(firstMismatch(dst.data(), src.data(), 16), -1) << length;
        Guarded nibbles(64);
        k().vecLogNibbles(nibbles.data(), src.data(), length);
        EXPECT_EQ(nibbles[15], keldi_test::logLanesRule(src[15]).low) << length;
        EXPECT_TRUE(dst.intact() && nibbles.intact()) << length;
    }
}

TEST_P(KernelTest, BitMatrixIdentityCopiesAndZeroClears) {
    alignas(16) uint8_t identity[128], zero[128] = {};
    for (int i = 0; i < 8; ++i) std::memset(identity + 16 * i, 1 << i, 16);
    // Length 33 rounds up to three blocks, so all 48 bytes are compared, including the 15 past the
    // length.
    Guarded src(48), dst(48);
    for (int j = 0; j < 48; ++j) src[j] = uint8_t(j * 37 + 5);
    k().vecBitMatrix(dst.data(), src.data(), 33, identity);
    EXPECT_EQ(firstMismatch(dst.data(), src.data(), 48), -1);
    // dst still holds the copy from the identity pass, so the zeros have to be written over it.
    k().vecBitMatrix(dst.data(), src.data(), 33, zero);
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + 48, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(dst.intact());
}

TEST_P(KernelTest, Evaluate16SingleCoefficientAndLanesZeroAndOne) {
    alignas(16) uint8_t garbage[64];
    for (int i = 0; i < 64; ++i) garbage[i] = uint8_t(i * 91 + 7);
    const uint8_t constant = 0xA7;
    uint8_t out[16];
    // A single coefficient is a constant polynomial, so the result must not depend on the block at
    // all; meaningless block bytes would show up if it did.
    k().vecEvaluate16(out, &constant, 1, garbage);
    EXPECT_TRUE(std::all_of(out, out + 16, [&](uint8_t v) { return v == constant; }));

    uint8_t elements[16];
    // At 0 only the constant term remains, so even lanes give p[0] = 0x11. At 1 every power is 1,
    // so odd lanes give the XOR of all five coefficients, 0x48.
    for (int j = 0; j < 16; ++j) elements[j] = uint8_t(j % 2 == 0 ? 0 : 1);
    alignas(16) uint8_t block[64];
    makeBlock(block, elements);
    const uint8_t p[5] = {0x11, 0x2D, 0x80, 0x07, 0xF3};
    k().vecEvaluate16(out, p, 5, block);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[j], j % 2 == 0 ? 0x11 : (0x11 ^ 0x2D ^ 0x80 ^ 0x07 ^ 0xF3)) << j;
}

TEST_P(KernelTest, ScaleByZeroAndOne) {
    // Source and destination sit at different offsets, 3 and 9, and length 20 covers two whole
    // blocks, so all 32 bytes count.
    Guarded src(32, 3), dst(32, 9);
    for (int j = 0; j < 32; ++j) src[j] = uint8_t(j * 29 + 1);
    k().vecScale(dst.data(), src.data(), 20, 0);
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + 32, [](uint8_t v) { return v == 0; }));
    k().vecScale(dst.data(), src.data(), 20, 1);
    EXPECT_EQ(firstMismatch(dst.data(), src.data(), 32), -1);
    EXPECT_TRUE(dst.intact());
}

TEST_P(KernelTest, PolyMulNeedsZerosPastTheSource) {
    // Coefficients are stored lowest power first, so this is 1 + x. Squaring it gives 1 + x^2,
    // since the two middle terms cancel under XOR; hence the expected bytes 1, 0, 1.
    const uint8_t q[2] = {1, 1};
    Guarded src(16), dst(32);
    std::memset(src.data(), 0, 16);
    src[0] = src[1] = 1;
    k().vecPolyMul(dst.data(), src.data(), 2, q, 2);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 1);
    src[2] = 5;  // breaks the caller's promise: src must be 0 from position 2
    // dst is not cleared between the calls. The kernel must start from zero itself, as adding to
    // the old contents would turn dst[0] into 1 ^ 1 = 0.
    k().vecPolyMul(dst.data(), src.data(), 2, q, 2);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 0);
    // The stray byte is read as a third coefficient because it lies in the same block: dst[2]
    // becomes 5 * 1 ^ 1 * 1 = 4 instead of 1.
    EXPECT_NE(dst[2], 1);
    EXPECT_TRUE(dst.intact());
}

TEST_P(KernelTest, MulLinearTwice) {
    const uint8_t c = 0x5E, d = 0xB3;
    Guarded buf(16);
    // Each call multiplies in place by 1 + c*x and grows the polynomial by one coefficient, so the
    // byte at index length must be 0 beforehand to receive the new top term.
    std::memset(buf.data(), 0, 16);
    buf[0] = 1;
    k().vecMulLinear(buf.data(), 1, c);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], c);
    // The length is now 2, the number of coefficients after the first call. (1 + c*x)(1 + d*x)
    // gives 1, c ^ d and c*d.
    k().vecMulLinear(buf.data(), 2, d);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], c ^ d);
    EXPECT_EQ(buf[2], mul(c, d));
    EXPECT_TRUE(buf.intact());
}

// --- Random inputs, every length 0..300 and every allowed alignment ---------

TEST_P(KernelTest, BitMatrixMatchesRule) {
    auto r = rng("vecBitMatrix", 0xB17A7);
    for (int32_t length = -1; length <= 300; ++length) {
        const std::size_t n = blockBytes(length);
        Guarded matrix(128), src(n), dst(n);
        fillRandom(matrix.data(), 128, r);  // rows need not repeat one byte
        fillRandom(src.data(), n, r);
        // Random bytes in the destination make a byte that the kernel fails to write show up as a
        // mismatch.
        fillRandom(dst.data(), n, r);
        std::vector<uint8_t> expected(n);
        // Bit i of a source byte selects row i, and the byte's position within its block selects
        // the column. Each of the 16 columns can thus hold a different 8 by 8 bit matrix.
        for (std::size_t j = 0; j < n; ++j)
            for (int i = 0; i < 8; ++i)
                if ((src[j] >> i) & 1) expected[j] ^= matrix[16 * i + j % 16];
        const std::vector<uint8_t> before(src.data(), src.data() + n);
        k().vecBitMatrix(dst.data(), src.data(), length, matrix.data());
        ASSERT_EQ(firstMismatch(dst.data(), expected.data(), n), -1) << "length " << length;
        ASSERT_EQ(firstMismatch(src.data(), before.data(), n), -1) << "source written, length " << length;
        // Runs last, as it overwrites the source that the preceding check compares with its saved
        // copy.
        k().vecBitMatrix(src.data(), src.data(), length, matrix.data());  // in place
        ASSERT_EQ(firstMismatch(src.data(), expected.data(), n), -1) << "in place, length " << length;
        ASSERT_TRUE(dst.intact() && src.intact() && matrix.intact()) << "length " << length;
    }
}

TEST_P(KernelTest, LogNibblesMatchesRule) {
    auto r = rng("vecLogNibbles", 0x106);
    // Returns the index of the first wrong source element, not of an output byte, or -1. The cast
    // and the L suffix keep both return types long, which the deduced return type of the lambda
    // requires.
    auto expectBlocks = [](const uint8_t* dst, const uint8_t* src, std::size_t blocks) {
        for (std::size_t b = 0; b < blocks; ++b)
            for (int j = 0; j < 16; ++j) {
                const keldi_test::LogLanes lanes = keldi_test::logLanesRule(src[16 * b + j]);
                const uint8_t* out = dst + 64 * b;
                if (out[j] != lanes.low || out[16 + j] != lanes.high || out[32 + j] != lanes.high9 ||
                    out[48 + j] != lanes.lowHigh)
                    return static_cast<long>(16 * b + j);
            }
        return -1L;
    };
    for (int32_t length = -1; length <= 300; ++length) {
        const std::size_t n = blockBytes(length);
        Guarded src(n), dst(4 * n);
        fillRandom(src.data(), n, r);
        fillRandom(dst.data(), 4 * n, r);
        k().vecLogNibbles(dst.data(), src.data(), length);
        ASSERT_EQ(expectBlocks(dst.data(), src.data(), n / 16), -1) << "length " << length;
        ASSERT_TRUE(dst.intact() && src.intact()) << "length " << length;
    }
    // Expansion in place: the source sits in the last quarter of the blocks.
    for (int32_t length = 0; length <= 304; length += 16) {
        const std::size_t n = blockBytes(length);
        Guarded buf(4 * n);
        fillRandom(buf.data(), 4 * n, r);
        // Going forwards, block b writes up to 64(b + 1), which never passes the next unread
        // source byte at 3 * length + 16(b + 1). For length 32 the source is bytes 96 to 127:
        // block 0 writes 0 to 63, and block 1 writes 64 to 127 over its own input. So each block
        // must be loaded in full before it is stored.
        uint8_t* src = buf.data() + 3 * length;
        // The expansion destroys its input, so the expected lanes are worked out from this copy.
        const std::vector<uint8_t> source(src, src + n);
        k().vecLogNibbles(buf.data(), src, length);
        ASSERT_EQ(expectBlocks(buf.data(), source.data(), n / 16), -1) << "in place, length " << length;
        ASSERT_TRUE(buf.intact()) << "in place, length " << length;
    }
}

TEST_P(KernelTest, Evaluate16MatchesRule) {
    auto r = rng("vecEvaluate16", 0xE7A1);
    for (int32_t count = 1; count <= 300; ++count) {
        uint8_t elements[16];
        fillRandom(elements, 16, r);
        // Puts a 0 and a 1 among the points for every count, in lanes that move with it. They are
        // five lanes apart modulo 16, so they never collide: count 12 uses lanes 12 and 1.
        elements[count % 16] = 0;
        elements[(count + 5) % 16] = 1;
        // p holds exactly count bytes, not whole blocks: this kernel may not read past the last
        // coefficient.
        Guarded block(64), p(static_cast<std::size_t>(count), static_cast<std::size_t>(count % 16));
        Guarded dst(16, static_cast<std::size_t>(count * 7 % 16));
        makeBlock(block.data(), elements);
        fillRandom(p.data(), p.size(), r);
        uint8_t expected[16];
        for (int j = 0; j < 16; ++j) {
            uint8_t acc = 0;
            // Horner's rule from the highest coefficient down. For count 2 the accumulator is
            // p[1], then p[1] * x ^ p[0].
            for (int32_t i = count - 1; i >= 0; --i) acc = mul(acc, elements[j]) ^ p[i];
            expected[j] = acc;
        }
        k().vecEvaluate16(dst.data(), p.data(), count, block.data());
        ASSERT_EQ(firstMismatch(dst.data(), expected, 16), -1) << "count " << count;
        ASSERT_TRUE(dst.intact() && p.intact()) << "count " << count;

        // The result may overwrite the coefficients.
        Guarded shared(std::max<std::size_t>(static_cast<std::size_t>(count), 16), 5);
        std::memcpy(shared.data(), p.data(), p.size());
        k().vecEvaluate16(shared.data(), shared.data(), count, block.data());
        ASSERT_EQ(firstMismatch(shared.data(), expected, 16), -1) << "dst = p, count " << count;

        // Arbitrary bytes in the block: not a composite-field model, but the
        // reference lane arithmetic still matches the 128-bit code exactly.
        // (The 256-bit version derives b^2 from the block, so it is held to
        // blocks that describe elements.)
        if (GetParam() == CpuLevel::Avx2) continue;
        alignas(16) uint8_t garbage[64];
        fillRandom(garbage, 64, r);
        uint8_t mine[16], theirs[16];
        k().vecEvaluate16(mine, p.data(), count, garbage);
        reference().vecEvaluate16(theirs, p.data(), count, garbage);
        ASSERT_EQ(firstMismatch(mine, theirs, 16), -1) << "garbage block, count " << count;
    }
}

TEST_P(KernelTest, ScaleAndScaleAddMatchRuleAtEveryAlignment) {
    auto r = rng("vecScale/vecScaleAdd", 0x5CA1E);
    for (int32_t length = -2; length <= 300; ++length) {
        const std::size_t n = blockBytes(length);
        for (std::size_t dstOffset = 0; dstOffset < 16; ++dstOffset) {
            // 5 is coprime to 16, so the 16 destination offsets meet 16 different source offsets,
            // and the length shifts the pairing. Any 16 consecutive lengths therefore cover all
            // 256 pairs. Adding 2 keeps the value non-negative from the first length, -2.
            const std::size_t srcOffset = (dstOffset * 5 + static_cast<std::size_t>(length + 2)) % 16;
            // Sixteen consecutive lengths times 16 offsets run through all 256 constants; length 3
            // with offset 4 gives 5 * 16 + 4 = 0x54.
            const uint8_t c = static_cast<uint8_t>((length + 2) * 16 + static_cast<int32_t>(dstOffset));  // every c
            Guarded src(n, srcOffset), scaled(n, dstOffset), accumulated(n, (dstOffset + 7) % 16);
            fillRandom(src.data(), n, r);
            fillRandom(scaled.data(), n, r);
            fillRandom(accumulated.data(), n, r);
            // expectAdd starts as a copy of the accumulator's random contents, since vecScaleAdd
            // XORs the product into what is already there.
            std::vector<uint8_t> expectScale(n), expectAdd(accumulated.data(), accumulated.data() + n);
            for (std::size_t j = 0; j < n; ++j) {
                expectScale[j] = mul(c, src[j]);
                expectAdd[j] ^= expectScale[j];
            }
            k().vecScale(scaled.data(), src.data(), length, c);
            k().vecScaleAdd(accumulated.data(), src.data(), length, c);
            ASSERT_EQ(firstMismatch(scaled.data(), expectScale.data(), n), -1)
                << "vecScale length " << length << " offset " << dstOffset << " c " << int(c);
            ASSERT_EQ(firstMismatch(accumulated.data(), expectAdd.data(), n), -1)
                << "vecScaleAdd length " << length << " offset " << dstOffset << " c " << int(c);
            ASSERT_TRUE(src.intact() && scaled.intact() && accumulated.intact())
                << "length " << length << " offset " << dstOffset;
        }
        // dst = src
        Guarded buf(n, static_cast<std::size_t>(length + 2) % 16);
        fillRandom(buf.data(), n, r);
        const std::vector<uint8_t> original(buf.data(), buf.data() + n);
        const uint8_t c = static_cast<uint8_t>(r());
        k().vecScale(buf.data(), buf.data(), length, c);
        for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(buf[j], mul(c, original[j])) << "in place, length " << length;
        // buf already holds c * x from the call before, so this adds c * (c * x) to it. A kernel
        // has to read each source block before storing to the same place.
        k().vecScaleAdd(buf.data(), buf.data(), length, c);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_EQ(buf[j], mul(c, original[j]) ^ mul(c, mul(c, original[j]))) << "in place, length " << length;
        ASSERT_TRUE(buf.intact());
    }
}

TEST_P(KernelTest, PolyMulMatchesRuleAndReference) {
    auto r = rng("vecPolyMul", 0x9017);
    for (int32_t ls = 0; ls <= 300; ++ls) {
        // The remainder is taken before the 1 is added, so nq runs from 1 to 41. As 7 is coprime
        // to 41, any 41 consecutive source lengths use each value once.
        const int32_t nq = 1 + ls * 7 % 41;
        const std::size_t srcBytes = blockBytes(ls);
        // The last byte written: whole source blocks added at offsets up to nq - 1.
        const std::size_t dstBytes = std::max(blockBytes(int64_t{ls} + nq - 1), srcBytes + static_cast<std::size_t>(nq - 1));
        Guarded src(srcBytes, static_cast<std::size_t>(ls * 3 % 16));
        Guarded q(static_cast<std::size_t>(nq), static_cast<std::size_t>(ls * 11 % 16));
        Guarded dst(dstBytes, static_cast<std::size_t>(ls % 16));
        Guarded expectedAll(dstBytes);
        fillRandom(src.data(), srcBytes, r);
        // Keeps the caller's promise that the source is 0 from ls to the end of its last block.
        std::memset(src.data() + ls, 0, srcBytes - static_cast<std::size_t>(ls));
        // About a quarter of the coefficients are forced to 0, so zero factors turn up far more
        // often than random bytes alone would bring them.
        for (int32_t t = 0; t < nq; ++t) q[t] = (r() % 4 == 0) ? 0 : static_cast<uint8_t>(r());
        fillRandom(dst.data(), dstBytes, r);
        // Both destinations start with the same random bytes, so a byte that neither kernel writes
        // still compares equal.
        std::memcpy(expectedAll.data(), dst.data(), dstBytes);

        std::vector<uint8_t> product(static_cast<std::size_t>(std::max(ls + nq - 1, 0)));
        for (int32_t i = 0; i < ls; ++i)
            for (int32_t t = 0; t < nq; ++t) product[i + t] ^= mul(src[i], q[t]);

        const std::vector<uint8_t> srcBefore(src.data(), src.data() + srcBytes), qBefore(q.data(), q.data() + nq);
        k().vecPolyMul(dst.data(), src.data(), ls, q.data(), nq);
        reference().vecPolyMul(expectedAll.data(), src.data(), ls, q.data(), nq);
        ASSERT_EQ(firstMismatch(dst.data(), product.data(), product.size()), -1) << "ls " << ls << " nq " << nq;
        // The rule defines only the ls + nq - 1 product bytes. This comparison also covers the
        // bytes behind them, where the kernels must agree with the scalar set.
        ASSERT_EQ(firstMismatch(dst.data(), expectedAll.data(), dstBytes), -1) << "vs reference, ls " << ls;
        ASSERT_EQ(firstMismatch(src.data(), srcBefore.data(), srcBytes), -1) << "ls " << ls;
        ASSERT_EQ(firstMismatch(q.data(), qBefore.data(), qBefore.size()), -1) << "ls " << ls;
        ASSERT_TRUE(dst.intact() && src.intact() && q.intact() && expectedAll.intact()) << "ls " << ls << " nq " << nq;
    }
}

TEST_P(KernelTest, MulLinearMatchesRule) {
    auto r = rng("vecMulLinear", 0x11AEA);
    for (int32_t length = -1; length <= 300; ++length) {
        // The product has one coefficient more than the input, so the block count follows length +
        // 1: length 15 still fits in 16 bytes, length 16 needs 32.
        const std::size_t n = blockBytes(int64_t{length} + 1);
        Guarded buf(n);
        fillRandom(buf.data(), n, r);
        // Only the byte that receives the new top coefficient is cleared. Those after it stay
        // random, and the whole-block result is still checked there.
        if (length >= 0) buf[static_cast<std::size_t>(length)] = 0;
        const uint8_t c = static_cast<uint8_t>(r());
        std::vector<uint8_t> expected(n);
        // Every byte uses the old value of its left neighbour. In place, the kernel must therefore
        // carry the original byte 15 into byte 16 after the first block has been overwritten.
        for (std::size_t j = 0; j < n; ++j) expected[j] = buf[j] ^ (j == 0 ? 0 : mul(c, buf[j - 1]));
        k().vecMulLinear(buf.data(), length, c);
        ASSERT_EQ(firstMismatch(buf.data(), expected.data(), n), -1) << "length " << length << " c " << int(c);
        ASSERT_TRUE(buf.intact()) << "length " << length;
    }
}

// Creates one instance of every TEST_P above for each listed level; without it their bodies would
// never run.
INSTANTIATE_TEST_SUITE_P(Levels, KernelTest, ::testing::ValuesIn(keldi_test::kAllLevels), keldi_test::levelParamName);

}  // namespace
