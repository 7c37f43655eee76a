// The sidecar format (docs/format.md): the header, the layout arithmetic of
// rows, stripes and groups, and where everything lies in the sidecar.
//
// Numbering used throughout the tool:
//   data row r      bytes [r * R, min(F, (r + 1) * R)) of the protected file, r < D
//   parity row q    the q-th parity row in sidecar order, q < P
//   entry           index into the hash table: data row r is entry r,
//                   parity row q is entry D + q
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace keldi::tool {

inline constexpr char kMagic[8] = {'K', 'E', 'L', 'D', 'I', 'P', 'A', 'R'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr uint32_t kHeaderBytes = 128;
inline constexpr uint32_t kNameBytes = 64;
inline constexpr uint16_t kFieldPolynomial = 0x11D;
inline constexpr uint8_t kFirstRoot = 0;
inline constexpr int kMinParity = 2;
inline constexpr int kMaxParity = 128;
inline constexpr int kDefaultParity = 32;
inline constexpr uint32_t kMaxRowSize = 16u << 20;
// The contiguous damage the stripes per group are chosen to survive.
inline constexpr uint64_t kBurstBytes = 8u << 20;
// Hash table chunks: 511 entries and their check, 4096 bytes.
inline constexpr uint64_t kChunkEntries = 511;
inline constexpr uint64_t kChunkBytes = (kChunkEntries + 1) * 8;

struct header {
    uint32_t version = kFormatVersion;
    uint64_t file_size = 0;
    uint32_t row_size = 0;
    uint16_t polynomial = kFieldPolynomial;
    uint8_t first_root = kFirstRoot;
    uint8_t parity = 0;
    uint32_t stripes = 0;  // per full group
    uint32_t reserved = 0;
    uint64_t file_hash = 0;
    uint64_t sidecar_size = 0;
    std::string name;  // base name of the protected file, at most 64 bytes of UTF-8

    friend bool operator==(const header&, const header&) = default;
};

// The 128 bytes of a header copy; the name is cut to 64 bytes at a UTF-8
// character boundary.
std::array<uint8_t, kHeaderBytes> encode_header(const header& h);

enum class header_state {
    ok,
    foreign,  // no magic
    damaged,  // magic, but its check does not match
    newer,    // a valid header of a later format version
    invalid,  // a valid check over values this version cannot use
};
struct parsed_header {
    header_state state = header_state::foreign;
    header value;
    std::string problem;  // for invalid: what is wrong
};
// Reads one copy; `bytes` may be shorter than a header (a truncated sidecar).
parsed_header parse_header(const uint8_t* bytes, std::size_t size);

// The row size protect picks: the power of two
// clamp(next_pow2(ceil(F / K)), 64, 65536).
uint32_t default_row_size(uint64_t file_size, int parity);
// Stripes per full group that spread a burst of `burst` bytes so that no
// stripe gets more than `parity` of its rows: max(1, ceil((ceil(B / R) + 1) / d)).
uint32_t stripes_for(uint32_t row_size, int parity, uint64_t burst = kBurstBytes);

// One group: its data rows [first_row, first_row + rows) and stripes.
struct group_shape {
    uint64_t index = 0;
    uint64_t first_row = 0;
    uint64_t rows = 0;     // Dg
    uint32_t stripes = 0;  // Sg
    uint64_t first_parity = 0;

    // k_s: data rows of stripe s, the r < Dg with r mod Sg == s.
    uint32_t stripe_rows(uint32_t s) const {
        return static_cast<uint32_t>(rows / stripes + (s < rows % stripes ? 1 : 0));
    }
    // The largest k_s (stripe 0's).
    uint32_t max_stripe_rows() const { return stripe_rows(0); }
    // Data row j of stripe s, as a row of the file.
    uint64_t data_row(uint32_t s, uint32_t j) const { return first_row + s + uint64_t{j} * stripes; }
    // Parity row p of stripe s, in sidecar order.
    uint64_t parity_row(uint32_t s, uint32_t p) const { return first_parity + uint64_t{p} * stripes + s; }
};

// Where a data row of the file, or a parity row, sits in its group.
struct row_place {
    uint64_t group;
    uint32_t stripe;
    uint32_t index;  // j for a data row, p for a parity row
};

class layout {
public:
    // Throws tool_error(exit_bad_sidecar) when the sizes do not fit in 63 bits
    // (only a damaged or hand-made header gets there).
    layout(uint64_t file_size, uint32_t row_size, int parity, uint32_t stripes);
    static layout of(const header& h) { return layout(h.file_size, h.row_size, h.parity, h.stripes); }

    uint64_t file_size() const { return file_size_; }
    uint32_t row_size() const { return row_size_; }
    int parity() const { return parity_; }
    int message_rows() const { return 255 - parity_; }   // K
    uint32_t stripes() const { return stripes_; }        // S
    uint64_t data_rows() const { return data_rows_; }    // D
    uint64_t group_rows() const { return group_rows_; }  // G = S * K
    uint64_t groups() const { return groups_; }
    uint64_t parity_rows() const { return parity_rows_; }  // P
    uint64_t entries() const { return data_rows_ + parity_rows_; }
    uint64_t table_bytes() const { return table_bytes_; }
    uint64_t sidecar_size() const { return trailer_offset() + kHeaderBytes; }

    group_shape group(uint64_t g) const;
    row_place place_of_data_row(uint64_t r) const;
    row_place place_of_parity_row(uint64_t q) const;

    // Bytes of data row r the file holds: R, or less for the last row.
    uint32_t data_row_bytes(uint64_t r) const;
    uint64_t data_row_offset(uint64_t r) const { return r * row_size_; }

    uint64_t table_offset(int copy) const { return kHeaderBytes + static_cast<uint64_t>(copy) * table_bytes_; }
    uint64_t chunks() const { return (entries() + kChunkEntries - 1) / kChunkEntries; }
    uint64_t chunk_entries(uint64_t chunk) const;
    uint64_t chunk_offset(int copy, uint64_t chunk) const { return table_offset(copy) + chunk * kChunkBytes; }
    uint64_t chunk_size(uint64_t chunk) const { return (chunk_entries(chunk) + 1) * 8; }
    uint64_t parity_offset(uint64_t q) const { return kHeaderBytes + 2 * table_bytes_ + q * row_size_; }
    uint64_t trailer_offset() const { return parity_offset(parity_rows_); }

    // The longest contiguous span of damaged file bytes that is always
    // repairable (with the sidecar intact): every stripe then keeps at most
    // d damaged rows. The whole file when that holds for any damage.
    uint64_t guaranteed_burst() const;

private:
    uint64_t file_size_;
    uint32_t row_size_;
    int parity_;
    uint32_t stripes_;
    uint64_t data_rows_ = 0;
    uint64_t group_rows_ = 0;
    uint64_t groups_ = 0;
    uint64_t parity_rows_ = 0;
    uint64_t table_bytes_ = 0;
};

}  // namespace keldi::tool
