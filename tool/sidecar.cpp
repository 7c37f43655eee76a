/*
 * Encodes and validates the sidecar header and computes how a file's rows are spread over groups,
 * stripes and parity rows. default_row_size and stripes_for derive parameters from a file size and
 * a wanted burst length. The layout constructor turns such parameters into row, group and table
 * counts, and the other layout methods work from those counts alone. parse_header builds a layout
 * as its last check, so a header is accepted only if its sizes agree with each other.
 */
#include "sidecar.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "errors.h"
#include "hash.h"

namespace keldi::tool {

namespace {

// The put and get helpers store the low byte first by shifting, so the format does not depend on
// the host's byte order or alignment.
void put16(uint8_t* p, uint16_t v) {
    for (int i = 0; i < 2; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// At most `limit` bytes of `name`, not ending inside a UTF-8 sequence.
std::size_t utf8_prefix(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name.size();
    // name[end] is the first byte left out. If a three-byte character starts at 63 and the limit
    // is 64, name[64] is a continuation byte and the cut moves back to 63.
    std::size_t end = limit;
    // Back up over continuation bytes to the lead byte of the cut character.
    while (end > 0 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) --end;
    return end;
}

// Avoids the usual a + b - 1, which could overflow for a large `a`; b must not be zero.
uint64_t ceil_div(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// Sizes up to this bound can be added in pairs without overflowing 64 bits.
constexpr uint64_t kMaxSize = uint64_t{1} << 62;
__extension__ typedef unsigned __int128 wide;

}  // namespace

// The array starts zeroed, so a short name is padded with NULs, which parse_header uses to find
// its end. The hash covers the 120 bytes before it and must therefore be written last.
std::array<uint8_t, kHeaderBytes> encode_header(const header& h) {
    std::array<uint8_t, kHeaderBytes> b{};
    std::memcpy(b.data(), kMagic, 8);
    put32(&b[8], h.version);
    put32(&b[12], kHeaderBytes);
    put64(&b[16], h.file_size);
    put32(&b[24], h.row_size);
    put16(&b[28], h.polynomial);
    b[30] = h.first_root;
    b[31] = h.parity;
    put32(&b[32], h.stripes);
    put32(&b[36], h.reserved);
    put64(&b[40], h.file_hash);
    put64(&b[48], h.sidecar_size);
    std::memcpy(&b[56], h.name.data(), utf8_prefix(h.name, kNameBytes));
    put64(&b[120], hash_bytes(b.data(), 120));
    return b;
}

// The checks run from the outside in: magic, hash, version, then the single fields. Fields are
// filled in once the hash matches, so a newer or invalid header still carries its values for
// messages.
parsed_header parse_header(const uint8_t* bytes, std::size_t size) {
    parsed_header r;
    if (size < 8 || std::memcmp(bytes, kMagic, 8) != 0) return r;  // foreign
    r.state = header_state::damaged;
    // The size is tested first, because the hash and its stored value are read from fixed offsets.
    if (size < kHeaderBytes || get64(bytes + 120) != hash_bytes(bytes, 120)) return r;
    header& h = r.value;
    h.version = get32(bytes + 8);
    h.file_size = get64(bytes + 16);
    h.row_size = get32(bytes + 24);
    h.polynomial = get16(bytes + 28);
    h.first_root = bytes[30];
    h.parity = bytes[31];
    h.stripes = get32(bytes + 32);
    h.reserved = get32(bytes + 36);
    h.file_hash = get64(bytes + 40);
    h.sidecar_size = get64(bytes + 48);
    const char* name = reinterpret_cast<const char*>(bytes + 56);
    // A name that fills the whole field has no terminator, so the search stops at kNameBytes.
    h.name.assign(name, std::find(name, name + kNameBytes, '\0'));
    // Decided before the field checks, as a later version may give fields values that this one
    // would call invalid.
    if (h.version > kFormatVersion) {
        r.state = header_state::newer;
        return r;
    }
    // Stays invalid unless every check below leaves `problem` empty.
    r.state = header_state::invalid;
    const uint32_t header_size = get32(bytes + 12);
    if (h.version == 0) {
        r.problem = "format version 0";
    } else if (header_size != kHeaderBytes) {
        r.problem = "header size " + std::to_string(header_size);
    } else if (h.polynomial != kFieldPolynomial || h.first_root != kFirstRoot) {
        r.problem = "a code this version does not use";
    } else if (h.parity < kMinParity || h.parity > kMaxParity) {
        r.problem = "parity " + std::to_string(h.parity) + " outside 2..128";
    } else if (h.row_size < 1 || h.row_size > kMaxRowSize) {
        r.problem = "row size " + std::to_string(h.row_size);
    } else if (h.stripes < 1) {
        r.problem = "no stripes";
    } else if (h.reserved != 0) {
        r.problem = "reserved field set";
    } else {
        try {
            // The layout constructor rejects sizes beyond its bounds by throwing, which is caught
            // here and reported as a problem of the header.
            if (layout::of(h).sidecar_size() != h.sidecar_size) r.problem = "sidecar size does not match its layout";
        } catch (const tool_error&) {
            r.problem = "sizes out of range";
        }
    }
    if (r.problem.empty()) r.state = header_state::ok;
    return r;
}

// Picks the smallest power of two that lets the file fit in one stripe's data rows, kept within 64
// to 65536. For 1000000 bytes and parity 32, k is 223, the wanted size is 4485 and the result is
// 8192; an empty file gets 64.
uint32_t default_row_size(uint64_t file_size, int parity) {
    const uint64_t k = static_cast<uint64_t>(255 - parity);
    const uint64_t wanted = std::clamp<uint64_t>(ceil_div(file_size, k), 1, uint64_t{1} << 32);
    return static_cast<uint32_t>(std::clamp<uint64_t>(std::bit_ceil(wanted), 64, 65536));
}

uint32_t stripes_for(uint32_t row_size, int parity, uint64_t burst) {
    // The extra row accounts for a burst that starts in the middle of a row. A burst of 1 MiB with
    // 4096-byte rows touches up to 257 rows, which at parity 32 takes 9 stripes.
    const uint64_t rows = ceil_div(burst, row_size) + 1;
    return static_cast<uint32_t>(std::clamp<uint64_t>(ceil_div(rows, static_cast<uint64_t>(parity)), 1, UINT32_MAX));
}

// The order matters: group() reads data_rows_, group_rows_ and groups_, so these are set before
// the parity rows are counted. An empty file has no groups, and neither branch below runs.
layout::layout(uint64_t file_size, uint32_t row_size, int parity, uint32_t stripes)
    : file_size_(file_size), row_size_(row_size), parity_(parity), stripes_(stripes) {
    if (row_size < 1 || parity < kMinParity || parity > kMaxParity || stripes < 1 || file_size > kMaxSize) {
        fail(exit_bad_sidecar, "sidecar layout out of range");
    }
    const uint64_t k = static_cast<uint64_t>(message_rows());
    data_rows_ = ceil_div(file_size, row_size);
    group_rows_ = uint64_t{stripes} * k;
    groups_ = ceil_div(data_rows_, group_rows_);
    if (groups_ == 1) {
        parity_rows_ = uint64_t{group(0).stripes} * static_cast<uint64_t>(parity);
    } else if (groups_ > 1) {
        // Only the last group can have fewer stripes than the rest, so it is counted separately.
        const group_shape last = group(groups_ - 1);
        parity_rows_ = (groups_ - 1) * stripes * static_cast<uint64_t>(parity) +
                       uint64_t{last.stripes} * static_cast<uint64_t>(parity);
    }
    // Done in 128 bits because the bound is checked only at the end: 2^62 one-byte rows would
    // already need 2^65 bytes of table entries.
    const wide entries = static_cast<wide>(data_rows_) + parity_rows_;
    // Eight bytes for each data or parity row, plus eight for each chunk of up to kChunkEntries
    // entries, a partial last chunk included.
    const wide table = entries * 8 + ((entries + kChunkEntries - 1) / kChunkEntries) * 8;
    // The headers and the table count twice, the parity rows once.
    const wide total = 2 * kHeaderBytes + 2 * table + static_cast<wide>(parity_rows_) * row_size;
    if (total > kMaxSize) fail(exit_bad_sidecar, "sidecar layout out of range");
    // The table is part of the total just checked, so it fits in 64 bits.
    table_bytes_ = static_cast<uint64_t>(table);
}

// Needs g below the group count, or the subtraction for `rows` wraps around.
group_shape layout::group(uint64_t g) const {
    group_shape s;
    s.index = g;
    s.first_row = g * group_rows_;
    s.rows = std::min(group_rows_, data_rows_ - s.first_row);
    const uint64_t k = static_cast<uint64_t>(message_rows());
    if (groups_ == 1) {
        // A lone group uses just as many stripes as its rows fill: 500 rows at 223 per stripe make
        // 3, whatever larger number was asked for.
        s.stripes = static_cast<uint32_t>(std::max<uint64_t>(1, ceil_div(s.rows, k)));
    } else {
        // With several groups, a last group of fewer rows than stripes_ gets one row per stripe,
        // so that no stripe is empty.
        s.stripes = static_cast<uint32_t>(std::min<uint64_t>(stripes_, s.rows));
    }
    // Every group before the last has S stripes.
    s.first_parity = g * stripes_ * static_cast<uint64_t>(parity_);
    return s;
}

// Rows are dealt out in turn, so neighbours land in different stripes and a burst is shared among
// them. With 3 stripes, local row 7 is in stripe 1 at position 2.
row_place layout::place_of_data_row(uint64_t r) const {
    const group_shape g = group(r / group_rows_);
    const uint64_t local = r - g.first_row;
    return {g.index, static_cast<uint32_t>(local % g.stripes), static_cast<uint32_t>(local / g.stripes)};
}

// Parity rows are dealt out like data rows. Dividing by the full group size also finds a shorter
// last group, since every group before it is full.
row_place layout::place_of_parity_row(uint64_t q) const {
    const uint64_t per_group = uint64_t{stripes_} * static_cast<uint64_t>(parity_);
    const group_shape g = group(groups_ == 1 ? 0 : q / per_group);
    const uint64_t local = q - g.first_parity;
    return {g.index, static_cast<uint32_t>(local % g.stripes), static_cast<uint32_t>(local / g.stripes)};
}

uint32_t layout::data_row_bytes(uint64_t r) const {
    // Needs r below the data row count. With 100-byte rows in a 250-byte file, row 2 has 50 bytes.
    return static_cast<uint32_t>(std::min<uint64_t>(row_size_, file_size_ - r * row_size_));
}

uint64_t layout::chunk_entries(uint64_t chunk) const {
    // Full for each chunk but possibly the last, which holds the remaining entries.
    return std::min<uint64_t>(kChunkEntries, entries() - chunk * kChunkEntries);
}

uint64_t layout::guaranteed_burst() const {
    if (data_rows_ == 0) return 0;
    // A span of L bytes touches at most 1 + ceil((L - 1) / R) consecutive
    // rows, and m consecutive rows of a group put at most ceil(m / Sg) into
    // any one stripe: m <= d * Sg keeps every stripe within its parity,
    // which holds up to L = (d * Sg - 1) * R + 1. A group whose stripes hold
    // at most d data rows each survives anything; so does the last group of
    // several when it has fewer than S rows (one row per stripe).
    const uint64_t d = static_cast<uint64_t>(parity_);
    // A lone group may have fewer stripes than stripes_, and using the larger number would promise
    // too much.
    const uint64_t sg = groups_ == 1 ? group(0).stripes : stripes_;
    const uint64_t largest_stripe = groups_ == 1 ? group(0).max_stripe_rows() : static_cast<uint64_t>(message_rows());
    if (largest_stripe <= d) return file_size_;
    // With parity 32, 9 stripes and 4096-byte rows this is 287 * 4096 + 1 = 1175553 bytes, which
    // covers the 1 MiB for which stripes_for picks 9 stripes.
    return std::min(file_size_, (d * sg - 1) * row_size_ + 1);
}

}  // namespace keldi::tool
