// Decoder context: sizes, Init's checks and their order, the header and the
// variable area (roots, pointLogNibbles, rootLogNibbles) against values
// derived here from the definitions, and a buffer of exactly the reported
// size at every address offset 0..15.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/layout.h"
#include "kernels/fast_field_table.h"
#include "rs/decoder.h"
#include "support/composite_oracle.h"
#include "support/test_support.h"

using namespace keldi_test;
namespace dl = keldi::decoder_layout;

namespace {

// Reads one header entry of type T at a byte offset. The contexts in these tests are placed at
// arbitrary addresses, so the header is read through this helper and not through a typed pointer
// into the buffer.
template <class T>
T field(const void* ctx, std::size_t offset) {
    return keldi::loadAt<T>(ctx, offset);
}

const uint8_t* pointer(const void* ctx, std::size_t offset) { return field<const uint8_t*>(ctx, offset); }

bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Starts from -1 so that a call that writes nothing cannot pass for a valid size. The check is
// EXPECT because googletest's ASSERT macros need a function that returns void.
int32_t contextSize(int n, int k) {
    int32_t size = -1;
    EXPECT_EQ(rsDecodeGetSize(n, k, &size), STATUS_OK);
    return size;
}

}  // namespace

// Each size is 80 header bytes, the roots rounded up to r16 = 16 * ceil((n - k) / 16), 1024 bytes
// of point blocks, 4 * r16 bytes of root blocks, and 14 bytes of alignment room. For 255,223, r16
// = 32: 80 + 32 + 1024 + 128 + 14 = 1278. The field is not an argument, so 15,11 gets the same
// 1198 bytes as 255,239 although its context needs no point or root blocks.
TEST(DecoderContextSize, ReportedSizes) {
    const struct {
        int n, k, size;
    } cases[] = {{255, 223, 1278}, {255, 239, 1198}, {15, 11, 1198}, {255, 1, 2398}, {255, 254, 1198}, {3, 1, 1198}};
    for (const auto& c : cases) EXPECT_EQ(contextSize(c.n, c.k), c.size) << c.n << "," << c.k;
}

TEST(DecoderContextSize, RangesAndNullOutput) {
    // 77 is a marker: the rejected calls must leave the output as it was. The 0,0 call with a null
    // output shows that the pointer is checked before the ranges.
    int32_t size = 77;
    EXPECT_EQ(rsDecodeGetSize(256, 10, &size), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(rsDecodeGetSize(20, 20, &size), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(rsDecodeGetSize(1, 1, &size), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(rsDecodeGetSize(15, 0, &size), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(rsDecodeGetSize(15, -3, &size), STATUS_OUT_OF_RANGE);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(rsDecodeGetSize(0, 0, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(rsDecodeGetSize(15, 11, nullptr), STATUS_NULL_POINTER);
}

TEST(DecoderContextInit, ChecksInOrderAndWriteNothing) {
    TestField f16(4, 0x13), f256(8, 0x11D);
    std::vector<uint8_t> notField(64, 0);
    std::vector<uint8_t> buffer(4096, 0x5A);
    const std::vector<uint8_t> before = buffer;
    auto* coder = reinterpret_cast<RSDecodeContext_8u*>(buffer.data());
    const auto* bad = reinterpret_cast<const GFContext_8u*>(notField.data());
    // Several rows break more than one rule at once, and the expected status tells which check ran
    // first: null pointers, then the field's tag, then the ranges of n and k, then the root. Root
    // 16 is rejected for f16 because the elements of that field end at 15.
    const struct {
        int n, k;
        const GFContext_8u* field;
        uint8_t root;
        RSDecodeContext_8u* coder;
        Status expected;
    } cases[] = {
        {300, 0, nullptr, 0, coder, STATUS_NULL_POINTER},  // null field beats every range
        {15, 11, f16.ctx(), 2, nullptr, STATUS_NULL_POINTER},
        {300, 0, bad, 0, coder, STATUS_CONTEXT_MISMATCH},  // tag before ranges
        {254, 100, f256.ctx(), 1, coder, STATUS_OUT_OF_RANGE},
        {255, 223, f16.ctx(), 1, coder, STATUS_OUT_OF_RANGE},  // n is not order - 1
        {15, 0, f16.ctx(), 1, coder, STATUS_OUT_OF_RANGE},
        {15, 15, f16.ctx(), 1, coder, STATUS_OUT_OF_RANGE},
        {15, 16, f16.ctx(), 0, coder, STATUS_OUT_OF_RANGE},  // ranges before the root
        {15, 11, f16.ctx(), 0, coder, STATUS_BAD_ARGUMENT},
        {15, 11, f16.ctx(), 16, coder, STATUS_BAD_ARGUMENT},
        {255, 223, f256.ctx(), 0, coder, STATUS_BAD_ARGUMENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rsDecodeInit(c.n, c.k, c.field, c.root, c.coder), c.expected) << c.n << "," << c.k;
        // Compared after each row, so a call that wrote part of a header before it failed is
        // caught at the row that did it.
        EXPECT_EQ(buffer, before);
    }
}

// The example code: n = 255, k = 251, r = 1 over 0x11D.
TEST(DecoderContextInit, FastPathExample) {
    TestField f(8, 0x11D);
    Guarded buffer(static_cast<std::size_t>(contextSize(255, 251)));
    ASSERT_EQ(rsDecodeInit(255, 251, f.ctx(), 1, reinterpret_cast<RSDecodeContext_8u*>(buffer.data())), STATUS_OK);
    const uint8_t* ctx = buffer.data();
    const keldi::FastFieldEntry* entry = keldi::findFastFieldEntry(0x11D);
    ASSERT_NE(entry, nullptr);

    EXPECT_EQ(field<uint32_t>(ctx, dl::kTag), 0x434D4171u);
    EXPECT_EQ(field<int32_t>(ctx, dl::kCodeLength), 255);
    EXPECT_EQ(field<int32_t>(ctx, dl::kDataLength), 251);
    // The context keeps the address of the caller's field, not a copy, so the field must stay in
    // place for as long as the context is used.
    EXPECT_EQ(field<const GFContext_8u*>(ctx, dl::kField), f.ctx());
    EXPECT_EQ(pointer(ctx, dl::kToComposite), entry->toComposite);
    EXPECT_EQ(pointer(ctx, dl::kCompositeExp), entry->compositeExp);
    EXPECT_EQ(pointer(ctx, dl::kCompositeLog), entry->compositeLog);
    // Each row repeats one byte across 16 lanes. Row 1 is 0x2D, the same value as compositeExp[1],
    // because phi(2) = gamma^1.
    const uint8_t rows[8] = {0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15};
    for (int i = 0; i < 8; ++i)
        for (int lane = 0; lane < 16; ++lane) EXPECT_EQ(pointer(ctx, dl::kToComposite)[16 * i + lane], rows[i]);
    EXPECT_EQ(pointer(ctx, dl::kCompositeExp)[1], 0x2D);

    const uint8_t* roots = pointer(ctx, dl::kRoots);
    EXPECT_EQ(roots, ctx + 80);
    // The twelve bytes not listed are zero, so comparing all 16 also checks the padding behind the
    // four roots.
    const uint8_t expectedRoots[16] = {1, 2, 4, 8};
    EXPECT_EQ(std::memcmp(roots, expectedRoots, 16), 0);

    const uint8_t* points = pointer(ctx, dl::kPointLogNibbles);
    const uint8_t* rootBlocks = pointer(ctx, dl::kRootLogNibbles);
    EXPECT_EQ(points, roots + 16);
    EXPECT_EQ(rootBlocks, points + 1024);
    // The areas end at byte 1184 of the 1198 reported. The other 14 are alignment room, which this
    // placement does not use.
    EXPECT_EQ(rootBlocks + 64, ctx + 80 + 16 + 1024 + 64);
    // Lanes 0..3 describe phi(1), phi(2), phi(4), phi(8) = gamma^0..gamma^3;
    // lanes 4..15 describe 0.
    for (int lane = 0; lane < 16; ++lane) {
        // A 64-byte block holds four rows of 16 lanes, in the order low, high, high9, lowHigh; one
        // root is spread over the same lane of all four.
        const LogLanes want = lane < 4 ? logLanesRule(entry->compositeExp[lane]) : LogLanes{0xC0, 0xC0, 0xC0, 0xC0};
        EXPECT_EQ(rootBlocks[0 + lane], want.low) << lane;
        EXPECT_EQ(rootBlocks[16 + lane], want.high) << lane;
        EXPECT_EQ(rootBlocks[32 + lane], want.high9) << lane;
        EXPECT_EQ(rootBlocks[48 + lane], want.lowHigh) << lane;
    }
    EXPECT_TRUE(buffer.intact());
}

TEST(DecoderContextInit, GenericPathHasNoFastTables) {
    TestField f(4, 0x13);
    // Offset 3 puts the end of the 80-byte header off a 16-byte boundary, so the roots cannot
    // simply follow it and Init has to leave a gap.
    Guarded buffer(static_cast<std::size_t>(contextSize(15, 11)), 3);
    ASSERT_EQ(rsDecodeInit(15, 11, f.ctx(), 2, reinterpret_cast<RSDecodeContext_8u*>(buffer.data())), STATUS_OK);
    const uint8_t* ctx = buffer.data();
    for (std::size_t offset :
         {dl::kToComposite, dl::kRootLogNibbles, dl::kPointLogNibbles, dl::kCompositeExp, dl::kCompositeLog})
        EXPECT_EQ(pointer(ctx, offset), nullptr) << offset;
    const uint8_t* roots = pointer(ctx, dl::kRoots);
    EXPECT_TRUE(aligned16(roots));
    // The fourth root is where reduction sets in: 2 * 8 = 16, and 16 ^ 0x13 = 3.
    const uint8_t expected[16] = {2, 4, 8, 3};  // 2 alpha^i over x^4 + x + 1
    EXPECT_EQ(std::memcmp(roots, expected, 16), 0);
    EXPECT_TRUE(buffer.intact());
}

TEST(DecoderContextInit, NonPrimitiveFieldUsesItsRow) {
    // In this field 2 has order 51 and does not generate the nonzero elements, so the conversion
    // rows differ from those of 0x11D: row 1 is 0x2C here, 0x2D there.
    TestField f(8, 0x11B);  // alpha = 3
    Guarded buffer(static_cast<std::size_t>(contextSize(255, 239)));
    ASSERT_EQ(rsDecodeInit(255, 239, f.ctx(), 3, reinterpret_cast<RSDecodeContext_8u*>(buffer.data())), STATUS_OK);
    const keldi::FastFieldEntry* entry = keldi::findFastFieldEntry(0x11B);
    EXPECT_EQ(pointer(buffer.data(), dl::kToComposite), entry->toComposite);
    const uint8_t rows[8] = {0x01, 0x2C, 0x4D, 0x47, 0x36, 0xDD, 0x3E, 0xE7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(entry->toComposite[16 * i], rows[i]);
}

// Every placement: a buffer of exactly the reported size at each address
// offset takes every write inside it, the kernel-read areas are 16-aligned
// and hold what they describe.
TEST(DecoderContextInit, EveryAddressOffsetExactSize) {
    struct Code {
        int m;
        uint32_t poly;
        int k;
        uint8_t root;
    };
    // The parity counts n - k include exact multiples of 16 (16, 32, 64, 224, 240), which leave no
    // padding after the roots, and values such as 1, 4, 14 and 254, which do.
    const Code codes[] = {{8, 0x11D, 223, 1}, {8, 0x11D, 239, 2}, {8, 0x11D, 1, 1},   {8, 0x11D, 254, 5},
                          {8, 0x12B, 15, 7},  {8, 0x11D, 31, 2},  {8, 0x1F9, 191, 9}, {4, 0x13, 11, 2},
                          {4, 0x13, 1, 1},    {6, 0x43, 31, 3},   {7, 0x89, 111, 1},  {2, 0x7, 1, 1}};
    for (const Code& code : codes) {
        TestField f(code.m, code.poly);
        const int n = f.order() - 1, d = n - code.k, r16 = (d + 15) & ~15;
        const keldi::FastFieldEntry* entry = keldi::findFastFieldEntry(code.poly);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(testing::Message() << "poly " << code.poly << " k " << code.k << " offset " << offset);
            // Offset 2 is the tightest fit on the fast path. With d <= 16 the roots move up 14
            // bytes to ctx + 94, and 94 + 16 + 1024 + 64 = 1198 fills the buffer exactly.
            Guarded buffer(static_cast<std::size_t>(contextSize(n, code.k)), offset);
            ASSERT_EQ(rsDecodeInit(n, code.k, f.ctx(), code.root, reinterpret_cast<RSDecodeContext_8u*>(buffer.data())),
                      STATUS_OK);
            ASSERT_TRUE(buffer.intact());
            const uint8_t* ctx = buffer.data();
            const uint8_t* end = ctx + buffer.size();
            auto inside = [&](const uint8_t* p, int bytes) { return p >= ctx + 80 && p + bytes <= end; };

            const uint8_t* roots = pointer(ctx, dl::kRoots);
            ASSERT_TRUE(inside(roots, r16));
            // Init places the areas where the layout description says.
            const keldi::DecoderContextAreas areas = keldi::decoderContextAreas(
                n, code.k, static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(ctx) & 15), entry != nullptr);
            // The expected offsets depend on the low four address bits passed in above, so they
            // are computed anew for each placement.
            EXPECT_EQ(roots - ctx, areas.roots);
            EXPECT_LE(areas.end, contextSize(n, code.k));
            if (entry != nullptr) {
                EXPECT_EQ(pointer(ctx, dl::kPointLogNibbles) - ctx, areas.pointLogNibbles);
                EXPECT_EQ(pointer(ctx, dl::kRootLogNibbles) - ctx, areas.rootLogNibbles);
            }
            uint8_t root = code.root;
            for (int i = 0; i < d; ++i, root = f.mul(root, f.alpha())) ASSERT_EQ(roots[i], root) << i;
            if (entry == nullptr) {
                EXPECT_TRUE(aligned16(roots));
                for (int i = d; i < r16; ++i) EXPECT_EQ(roots[i], 0);
                EXPECT_EQ(pointer(ctx, dl::kPointLogNibbles), nullptr);
                // Without a fast table there are no point or root blocks to look at, so the
                // remaining checks do not apply.
                continue;
            }
            const uint8_t* points = pointer(ctx, dl::kPointLogNibbles);
            const uint8_t* rootBlocks = pointer(ctx, dl::kRootLogNibbles);
            ASSERT_TRUE(aligned16(points) && aligned16(rootBlocks));
            ASSERT_TRUE(inside(points, 1024) && inside(rootBlocks, 4 * r16));
            // The only shared byte: in the placement for odd addresses the last
            // byte of roots is lane 0 of the gamma^0 block's first row.
            // The padding zero equals that lane's own value, log16(1) = 0.
            const bool oddPlacement = !aligned16(roots);
            // At an address of 1 mod 16, aligning the roots would take 15 bytes, one more than the
            // size allows. They stay at ctx + 80 instead, and the points start one byte early,
            // which lands them on a 16-byte boundary.
            if (oddPlacement) {
                EXPECT_EQ(points, roots + r16 - 1);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ctx) & 15, 1u);
            } else {
                EXPECT_EQ(points, roots + r16);
            }
            for (int i = d; i < r16; ++i) EXPECT_EQ(roots[i], 0);
            // Half-open ranges overlap when each starts before the other ends; this must not hold
            // for the two block areas.
            EXPECT_FALSE(rootBlocks < points + 1024 && points < rootBlocks + 4 * r16);
            for (int j = 0; j < 256; ++j) {
                const LogLanes want = logLanesRule(entry->compositeExp[j]);
                // Point j sits in block j / 16, lane j % 16. For j = 37 that is block 2, lane 5,
                // so its low byte is at 2 * 64 + 5 = 133 and its other three follow at steps of
                // 16.
                const uint8_t* blk = points + 64 * (j / 16) + j % 16;
                // When d fills r16, the shared byte holds a real root and not a padding zero, so
                // the low row of point 0 cannot be expected there. With k = 239 and first root 2
                // it is roots[15] = 2^16 = 0x4C.
                if (!(oddPlacement && j == 0 && d == r16)) {
                    EXPECT_EQ(blk[0], want.low) << j;
                }
                EXPECT_EQ(blk[16], want.high) << j;
                EXPECT_EQ(blk[32], want.high9) << j;
                EXPECT_EQ(blk[48], want.lowHigh) << j;
            }
            // Root i is alpha^(b + i), which maps to gamma^(b + i). Exponents repeat after 255, so
            // b = 20 and i = 240 would read entry 5.
            const int b = f.log(code.root);
            // Runs to r16 and not d, so the unused lanes are checked as well: for k = 1, lanes 254
            // and 255 must describe 0.
            for (int i = 0; i < r16; ++i) {
                const LogLanes want =
                    i < d ? logLanesRule(entry->compositeExp[(b + i) % 255]) : LogLanes{0xC0, 0xC0, 0xC0, 0xC0};
                const uint8_t* blk = rootBlocks + 64 * (i / 16) + i % 16;
                EXPECT_EQ(blk[0], want.low) << i;
                EXPECT_EQ(blk[16], want.high) << i;
                EXPECT_EQ(blk[32], want.high9) << i;
                EXPECT_EQ(blk[48], want.lowHigh) << i;
            }
        }
    }
}
