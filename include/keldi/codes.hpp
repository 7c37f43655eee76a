// keldi/codes.hpp - the Reed-Solomon codes of well-known standards, by name.
//
// Each function returns keldi::code values ready for keldi::encoder and
// keldi::decoder: the field GF(2^8) with the standard's field polynomial, the
// block length n, the message length k and the exponent of the generator's
// first root. Symbol codes built from several blocks (QR code, Data Matrix)
// return a block_layout: at most two groups of blocks that differ by one
// message symbol, in the order the symbol numbers its blocks.
//
// Only the codes are here. How a standard arranges codewords in its frame or
// symbol (interleaving, delays, module placement, masking) is the caller's.
//
// Header-only; everything is constexpr but the throw on an unknown symbol
// size, which is std::system_error(keldi::status::out_of_range).
#ifndef KELDI_CODES_HPP
#define KELDI_CODES_HPP

#include <array>
#include <cstdint>
#include <system_error>

#include "../keldi.hpp"

namespace keldi::codes {

// ---------------------------------------------------------------------------
// Single codes

// DVB (satellite, cable and terrestrial digital television: the outer code of
// the MPEG-2 transport stream): RS(204, 188), t = 8, one 188-byte transport
// packet per codeword. GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1 (0x11D),
// generator roots alpha^0 .. alpha^15; the RS(255, 239) code shortened by 51
// leading zero bytes.
constexpr code dvb() noexcept { return code{8, 0x11D, 204, 188, 0}; }

// Compact Disc cross-interleaved Reed-Solomon coding (CIRC), inner code C1:
// RS(32, 28) over the 32 bytes of a frame as read from the disc. GF(2^8) over
// 0x11D, generator roots alpha^0 .. alpha^3.
constexpr code cd_c1() noexcept { return code{8, 0x11D, 32, 28, 0}; }

// Compact Disc CIRC outer code C2: RS(28, 24) over the 24 audio bytes of a
// frame and its 4 Q parity bytes, after C1 and the de-interleaving delays.
// GF(2^8) over 0x11D, generator roots alpha^0 .. alpha^3. The disc's frame
// carries the Q parity in the middle of the word (12 data bytes, 4 parity, 12
// data), not at the end where encoder puts it: decode the word as it stands;
// to build one, zero the four parity places and decode with them as erasures
// (any k places of a Reed-Solomon codeword determine the rest).
constexpr code cd_c2() noexcept { return code{8, 0x11D, 28, 24, 0}; }

// ---------------------------------------------------------------------------
// Symbols of several blocks

struct block_group {
    keldi::code code;
    int blocks = 0;

    friend constexpr bool operator==(const block_group&, const block_group&) = default;
};

// groups[0 .. group_count - 1] are the symbol's blocks, in its own block
// order; an unused group has blocks = 0.
struct block_layout {
    std::array<block_group, 2> groups{};
    int group_count = 0;

    constexpr const block_group* begin() const noexcept { return groups.data(); }
    constexpr const block_group* end() const noexcept { return groups.data() + group_count; }
    constexpr int block_count() const noexcept {
        int sum = 0;
        for (const block_group& g : *this) sum += g.blocks;
        return sum;
    }
    constexpr int data_codewords() const noexcept {
        int sum = 0;
        for (const block_group& g : *this) sum += g.blocks * g.code.k;
        return sum;
    }
    constexpr int ecc_codewords() const noexcept {
        int sum = 0;
        for (const block_group& g : *this) sum += g.blocks * g.code.parity();
        return sum;
    }
    constexpr int total_codewords() const noexcept { return data_codewords() + ecc_codewords(); }

    friend constexpr bool operator==(const block_layout&, const block_layout&) = default;
};

namespace detail {

[[noreturn]] inline void unknown_symbol(const char* what) {
    throw std::system_error(make_error_code(status::out_of_range), what);
}

// `total` codewords cut into `blocks` blocks of `ecc` parity symbols each,
// lengths differing by at most one: the short blocks (total / blocks) are
// the first group when short_first, else the second.
constexpr block_layout split(int total, int blocks, int ecc, unsigned polynomial, int first_root, bool short_first) {
    const int n = total / blocks;
    const int longer = total % blocks;
    const block_group short_group{code{8, polynomial, n, n - ecc, first_root}, blocks - longer};
    const block_group long_group{code{8, polynomial, n + 1, n + 1 - ecc, first_root}, longer};
    if (longer == 0) return block_layout{{short_group, block_group{}}, 1};
    if (short_first) return block_layout{{short_group, long_group}, 2};
    return block_layout{{long_group, short_group}, 2};
}

// The QR code's error correction table per level (L, M, Q, H) and version
// 1..40: parity codewords per block, and the number of blocks.
inline constexpr std::array<std::array<uint8_t, 40>, 4> qr_ecc_per_block{{
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
inline constexpr std::array<std::array<uint8_t, 40>, 4> qr_block_count{{
    {1, 1, 1, 1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

// Codewords a QR symbol of `version` holds: the modules left for data once
// finder, separator, timing, alignment, format and version information are
// placed, in whole bytes (the last 0 to 7 modules are remainder bits).
constexpr int qr_total_codewords(int version) noexcept {
    const int v = version;
    int modules = (16 * v + 128) * v + 64;  // the grid (17 + 4v)^2 minus the fixed patterns
    if (v >= 2) {
        const int a = v / 7 + 2;  // alignment patterns per row and column
        modules -= (25 * a - 10) * a - 55;
    }
    if (v >= 7) modules -= 36;  // two 6x3 version information blocks
    return modules / 8;
}

// ECC 200 symbol sizes: rows, columns, data and parity codewords of the whole
// symbol, blocks.
struct dm_size {
    int rows, columns, data, ecc, blocks;
};
inline constexpr std::array<dm_size, 30> dm_sizes{{
    {10, 10, 3, 5, 1},       {12, 12, 5, 7, 1},        {14, 14, 8, 10, 1},       {16, 16, 12, 12, 1},
    {18, 18, 18, 14, 1},     {20, 20, 22, 18, 1},      {22, 22, 30, 20, 1},      {24, 24, 36, 24, 1},
    {26, 26, 44, 28, 1},     {32, 32, 62, 36, 1},      {36, 36, 86, 42, 1},      {40, 40, 114, 48, 1},
    {44, 44, 144, 56, 1},    {48, 48, 174, 68, 1},     {52, 52, 204, 84, 2},     {64, 64, 280, 112, 2},
    {72, 72, 368, 144, 4},   {80, 80, 456, 192, 4},    {88, 88, 576, 224, 4},    {96, 96, 696, 272, 4},
    {104, 104, 816, 336, 6}, {120, 120, 1050, 408, 6}, {132, 132, 1304, 496, 8}, {144, 144, 1558, 620, 10},
    {8, 18, 5, 7, 1},        {8, 32, 10, 11, 1},       {12, 26, 16, 14, 1},      {12, 36, 22, 18, 1},
    {16, 36, 32, 24, 1},     {16, 48, 49, 28, 1},
}};

}  // namespace detail

// QR code (model 2, ISO/IEC 18004) error correction levels: about 7%, 15%,
// 25% and 30% of the codewords recoverable.
enum class qr_level { L, M, Q, H };

// The blocks of a QR symbol of version 1..40 at `level`: GF(2^8) over 0x11D,
// generator roots alpha^0 .. alpha^(n-k-1), every block the same number of
// parity codewords; where the codewords do not divide evenly the blocks one
// data codeword shorter come first. E.g. version 5-Q: 2 blocks RS(33, 15),
// then 2 blocks RS(34, 16). Throws std::system_error(status::out_of_range)
// for another version or level.
constexpr block_layout qr(int version, qr_level level) {
    const auto l = static_cast<unsigned>(level);
    if (version < 1 || version > 40 || l > 3)
        detail::unknown_symbol("keldi::codes::qr: version 1..40, level L, M, Q or H");
    const auto i = static_cast<std::size_t>(version - 1);
    return detail::split(detail::qr_total_codewords(version), detail::qr_block_count[l][i],
                         detail::qr_ecc_per_block[l][i], 0x11D, 0, true);
}

// The blocks of a Data Matrix ECC 200 symbol (ISO/IEC 16022) of rows x
// columns modules, as the sizes are named (rows first: 8 x 18 is 8 rows of 18
// modules): the 24 square sizes 10 x 10 .. 144 x 144 and the rectangular
// 8 x 18, 8 x 32, 12 x 26, 12 x 36, 16 x 36 and 16 x 48. GF(2^8) over
// x^8 + x^5 + x^3 + x^2 + 1 (0x12D), generator roots alpha^1 .. alpha^(n-k).
// Every size but 144 x 144 has equal blocks; 144 x 144 has 8 blocks RS(218,
// 156) followed by 2 blocks RS(217, 155). Throws
// std::system_error(status::out_of_range) for another size.
constexpr block_layout data_matrix(int rows, int columns) {
    for (const detail::dm_size& s : detail::dm_sizes) {
        if (s.rows == rows && s.columns == columns)
            return detail::split(s.data + s.ecc, s.blocks, s.ecc / s.blocks, 0x12D, 1, false);
    }
    detail::unknown_symbol("keldi::codes::data_matrix: not an ECC 200 symbol size");
}

}  // namespace keldi::codes

#endif  // KELDI_CODES_HPP
