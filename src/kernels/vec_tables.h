// Constant tables of the byte-vector kernels and the scalar arithmetic of the
// composite field GF((2^4)^2), all generated at compile time from the GF(16)
// polynomial z^4 + z + 1.
//
// GF(16) = GF(2)[z]/(z^4 + z + 1); a nibble v is sum v_i z^i and z is 2.
// The composite field is GF(16)[y]/(y^2 + y + 9): a byte b is b_h*y + b_l,
// and (a_h y + a_l)(b_h y + b_l) = (a_h b_l + a_l b_h + a_h b_h) y
//                                  + (a_l b_l + 9 a_h b_h).
//
// The tables are inline constexpr objects: one read-only, 16-byte aligned copy
// shared by every unit, whatever instruction set the unit is compiled for.
// The helper functions sit in an unnamed namespace so that each unit gets its
// own copy built with its own flags; a copy compiled for AVX2 can then never
// be the one a baseline unit ends up calling.
#pragma once

#include <array>
#include <cstdint>

namespace keldi {

inline constexpr uint32_t kGf16Polynomial = 0x13;  // z^4 + z + 1
inline constexpr uint8_t kCompositeConstant = 9;   // y^2 = y + 9; 9 = z^3 + 1 has trace 1
inline constexpr uint8_t kLog16OfZero = 0xC0;      // see kLog16

namespace vec_tables_detail {

consteval uint8_t gf16MulBits(uint8_t a, uint8_t b) {
    uint32_t product = 0;
    for (int i = 0; i < 4; ++i)
        if ((b >> i) & 1) product ^= uint32_t{a} << i;
    for (int i = 6; i >= 4; --i)
        if ((product >> i) & 1) product ^= kGf16Polynomial << (i - 4);
    return static_cast<uint8_t>(product);
}

consteval std::array<uint8_t, 16> makeExp16() {
    std::array<uint8_t, 16> t{};
    uint8_t v = 1;
    for (int i = 0; i < 15; ++i) {
        t[i] = v;
        v = gf16MulBits(v, 2);
    }
    t[15] = 1;  // z^15 = z^0: a logarithm sum of exactly 15 needs no reduction
    return t;
}

consteval std::array<uint8_t, 16> makeLog16() {
    const std::array<uint8_t, 16> exp = makeExp16();
    std::array<uint8_t, 16> t{};
    t[0] = kLog16OfZero;
    for (int i = 0; i < 15; ++i) t[exp[i]] = static_cast<uint8_t>(i);
    return t;
}

consteval std::array<uint8_t, 256> makeMul16() {
    std::array<uint8_t, 256> t{};
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b)
            t[16 * a + b] = gf16MulBits(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
    return t;
}

consteval std::array<uint8_t, 16> filled16(uint8_t value) {
    std::array<uint8_t, 16> t{};
    for (auto& v : t) v = value;
    return t;
}

}  // namespace vec_tables_detail

// Every byte 0x0F: isolates the low nibble of each byte.
alignas(16) inline constexpr std::array<uint8_t, 16> kNibbleMask = vec_tables_detail::filled16(0x0F);

// Entry v = i with z^i = v (v = 1..15); entry 0 = 0xC0. A sum (mod 256) of
// 0xC0 with any logarithm 0..14, or with itself (0x80), has its top bit set,
// and a shuffle with such an index yields 0: a zero factor gives a zero
// product without a test.
alignas(16) inline constexpr std::array<uint8_t, 16> kLog16 = vec_tables_detail::makeLog16();

// Entry i = z^i for i = 0..14, entry 15 = 1.
alignas(16) inline constexpr std::array<uint8_t, 16> kExp16 = vec_tables_detail::makeExp16();

// 16 rows of 16: row a, column b = a*b in GF(16). Each row is 16-aligned and
// serves as a shuffle table "multiply by a".
alignas(16) inline constexpr std::array<uint8_t, 256> kMul16 = vec_tables_detail::makeMul16();

// All zero; as a shuffle index it copies byte 0 of a register into all lanes.
alignas(16) inline constexpr std::array<uint8_t, 16> kZeroShuffle = vec_tables_detail::filled16(0);

static_assert(kLog16[1] == 0 && kLog16[2] == 1 && kLog16[3] == 4 && kLog16[9] == 14);
static_assert(kExp16[4] == 3 && kExp16[14] == 9 && kExp16[15] == 1);
static_assert(uint8_t(kLog16OfZero + kLog16OfZero) == 0x80 && uint8_t(kLog16OfZero + 14) >= 0x80);

// A NibbleLogBlock describes 16 composite elements b_0..b_15 as multipliers:
// four 16-byte rows, lane j of each belonging to b_j.
inline constexpr int32_t kNibbleLogBlockSize = 64;
inline constexpr int32_t kRowLogLow = 0;        // log16(b_l)
inline constexpr int32_t kRowLogHigh = 16;      // log16(b_h)
inline constexpr int32_t kRowLogHigh9 = 32;     // log16(9 * b_h)
inline constexpr int32_t kRowLogLowHigh = 48;   // log16(b_l ^ b_h)

namespace {

// Number of 16-byte blocks a kernel processes for a length: ceil(L / 16), and
// one block for L <= 0.
constexpr int32_t kernelBlocks(int64_t length) {
    return length <= 0 ? 1 : static_cast<int32_t>(((length - 1) >> 4) + 1);
}

constexpr uint8_t gf16Mul(uint8_t a, uint8_t b) { return kMul16[16 * (a & 15) + (b & 15)]; }

// The composite product, by the rule above.
constexpr uint8_t compositeMul(uint8_t a, uint8_t b) {
    const uint8_t al = a & 15, ah = a >> 4, bl = b & 15, bh = b >> 4;
    const uint8_t hh = gf16Mul(ah, bh);
    const uint8_t high = gf16Mul(ah, bl) ^ gf16Mul(al, bh) ^ hh;
    const uint8_t low = gf16Mul(al, bl) ^ gf16Mul(kCompositeConstant, hh);
    return static_cast<uint8_t>(high << 4 | low);
}

// The two shuffle tables of "multiply by c": c*s = U[s_l] ^ V[s_h] with
//   U[v] = (c_h v) * 16 + c_l v       (indexed by the low nibble),
//   V[v] = ((c_l + c_h) v) * 16 + (9 c_h) v   (indexed by the high nibble).
// Row indices into kMul16 for the four nibble factors.
struct ScaleRows {
    uint8_t uHigh, uLow, vHigh, vLow;
};
constexpr ScaleRows scaleRows(uint8_t c) {
    const uint8_t cl = c & 15, ch = c >> 4;
    return ScaleRows{ch, cl, static_cast<uint8_t>(cl ^ ch), gf16Mul(kCompositeConstant, ch)};
}

static_assert(compositeMul(0x10, 0x10) == 0x19 && compositeMul(0x02, 0x02) == 0x04);

}  // namespace

namespace vec_tables_detail {

consteval std::array<uint8_t, 256 * 32> makeScaleTables() {
    std::array<uint8_t, 256 * 32> t{};
    for (int c = 0; c < 256; ++c) {
        const ScaleRows r = scaleRows(static_cast<uint8_t>(c));
        for (int i = 0; i < 16; ++i) {
            t[32 * c + i] = static_cast<uint8_t>(kMul16[16 * r.uHigh + i] << 4 | kMul16[16 * r.uLow + i]);
            t[32 * c + 16 + i] = static_cast<uint8_t>(kMul16[16 * r.vHigh + i] << 4 | kMul16[16 * r.vLow + i]);
        }
    }
    return t;
}

// For every c, a y with y^2 + y = c in the composite field, or 0 when there is
// none (then c has trace 1; for c = 0, y = 0 is a solution too). y and y + 1
// are the pair; the table holds the smaller.
consteval std::array<uint8_t, 256> makeQuadraticRoots() {
    std::array<uint8_t, 256> t{};
    for (int y = 255; y >= 0; --y) {
        const auto v = static_cast<uint8_t>(y);
        t[compositeMul(v, v) ^ v] = v;
    }
    return t;
}

}  // namespace vec_tables_detail

// Solutions of y^2 + y = c (see makeQuadraticRoots): the roots of a locator of
// degree 2 without a search.
inline constexpr std::array<uint8_t, 256> kQuadraticRoots = vec_tables_detail::makeQuadraticRoots();
static_assert(compositeMul(kQuadraticRoots[0x19], kQuadraticRoots[0x19]) == (0x19 ^ kQuadraticRoots[0x19]));

// The two shuffle tables of "multiply by c" for every c: U at 32 c, V at
// 32 c + 16 (8 KiB). The vector kernels load them instead of assembling them
// from four kMul16 rows per call, which in the decoders' short polynomial
// steps was most of a scaling's cost.
alignas(16) inline constexpr std::array<uint8_t, 256 * 32> kScaleTables = vec_tables_detail::makeScaleTables();
static_assert(kScaleTables[32 * 1 + 3] == 3 && kScaleTables[32 * 1 + 16 + 3] == 0x30);
}  // namespace keldi
