// The keldi tool's sidecar reading on arbitrary files: parse_header on any
// bytes, and sidecar_reader (the tool's own reader, opened on an in-memory
// file through its /proc/self/fd path) on any sidecar: header copies that
// disagree, sizes that overflow, row counts that do not add up, truncation.
//
// Input: a mode byte, then either the sidecar's bytes as they are (with the
// header checks made to match when the mode says so, so that mutations reach
// past the header hash), or header fields and the bytes after the header
// (with the table chunks' checks made to match or not).
//
// Each case must end in a sidecar the reader accepts or a tool_error with
// the bad-sidecar exit code; anything else (another exception, a sanitizer
// report, an allocation past -malloc_limit_mb) is a finding. For an accepted
// sidecar the layout must hold together: every row found in its stripe,
// every parity row and table chunk inside the sidecar, and the table read
// chunk by chunk equal to the table read at once.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "fuzz_support.h"
#include "hash.h"
#include "hash_table.h"
#include "sidecar.h"

using namespace keldi_fuzz;
using namespace keldi::tool;

namespace {

using bytes = std::vector<uint8_t>;
constexpr std::size_t kMaxSidecar = 1 << 20;
// Rows and groups of an accepted layout walked per case.
constexpr uint64_t kWalk = 4096;

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void seal_header(uint8_t* h) { put64(h + 120, hash_bytes(h, 120)); }

// The in-memory file the reader opens by name.
const std::string& sidecar_path(int& fd) {
    static int memory = memfd_create("sidecar", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(memory);
    fd = memory;
    return path;
}

void check_header_round_trip(const bytes& file) {
    for (std::size_t length : {file.size(), std::min<std::size_t>(file.size(), kHeaderBytes)}) {
        const parsed_header p = parse_header(file.data(), length);
        if (p.state != header_state::ok) continue;
        const header& h = p.value;
        expect(h.version == kFormatVersion && h.parity >= kMinParity && h.parity <= kMaxParity && h.row_size >= 1 &&
                   h.row_size <= kMaxRowSize && h.stripes >= 1 && h.reserved == 0,
               "parse_header accepted values out of range");
        expect(layout::of(h).sidecar_size() == h.sidecar_size, "accepted header disagrees with its layout");
        const auto again = encode_header(h);
        parsed_header q = parse_header(again.data(), again.size());
        expect(q.state == header_state::ok, "an encoded header does not parse");
        expect(h.name.compare(0, q.value.name.size(), q.value.name) == 0, "header name round trip");
        q.value.name = h.name;
        expect(q.value == h, "header round trip");
    }
}

void check_layout(const layout& l, uint64_t sidecar_size) {
    expect(l.sidecar_size() == sidecar_size, "layout size");
    expect(l.table_offset(1) + l.table_bytes() <= l.parity_offset(0), "tables overlap the parity");
    expect(l.trailer_offset() + kHeaderBytes == sidecar_size, "trailer not at the end");
    const uint64_t k = static_cast<uint64_t>(l.message_rows());
    uint64_t parity_seen = 0;
    for (uint64_t g = 0; g < std::min(l.groups(), kWalk); ++g) {
        const group_shape s = l.group(g);
        expect(s.rows >= 1 && s.stripes >= 1 && s.stripes <= s.rows, "group shape", static_cast<long>(g));
        expect(s.max_stripe_rows() <= k && s.stripe_rows(s.stripes - 1) >= 1, "stripe rows", static_cast<long>(g));
        expect(s.first_parity == parity_seen || g == 0, "parity rows of groups not consecutive");
        parity_seen = s.first_parity + uint64_t{s.stripes} * static_cast<uint64_t>(l.parity());
        expect(parity_seen <= l.parity_rows(), "group parity beyond the parity rows", static_cast<long>(g));
    }
    if (l.groups() <= kWalk) expect(parity_seen == l.parity_rows(), "parity rows do not add up");
    const uint64_t step_r = std::max<uint64_t>(1, l.data_rows() / kWalk);
    for (uint64_t r = 0; r < l.data_rows(); r += step_r) {
        const row_place p = l.place_of_data_row(r);
        expect(l.group(p.group).data_row(p.stripe, p.index) == r, "data row not found in its stripe", static_cast<long>(r));
        expect(l.data_row_bytes(r) >= 1 && l.data_row_bytes(r) <= l.row_size(), "data row bytes");
    }
    const uint64_t step_q = std::max<uint64_t>(1, l.parity_rows() / kWalk);
    for (uint64_t q = 0; q < l.parity_rows(); q += step_q) {
        const row_place p = l.place_of_parity_row(q);
        expect(l.group(p.group).parity_row(p.stripe, p.index) == q, "parity row not found in its stripe",
               static_cast<long>(q));
        expect(l.parity_offset(q) + l.row_size() <= l.trailer_offset(), "parity row past the trailer");
    }
    for (uint64_t c = 0; c < l.chunks(); ++c)
        expect(l.chunk_offset(1, c) + l.chunk_size(c) <= l.parity_offset(0), "table chunk past the table");
}

void read_sidecar(const bytes& file) {
    int fd = -1;
    const std::string& path = sidecar_path(fd);
    expect(fd >= 0 && ftruncate(fd, 0) == 0, "memfd");
    expect(pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()), "memfd write");
    try {
        const sidecar_reader reader(path);
        const header& h = reader.head();
        const layout& l = reader.geometry();
        expect(reader.actual_size() == file.size(), "sidecar size as read");
        expect(h.sidecar_size <= file.size(), "a truncated sidecar was accepted");
        check_layout(l, h.sidecar_size);
        // The whole table at once, and chunk by chunk as the survey reads it.
        const uint64_t entries = l.entries();
        expect(l.table_bytes() <= file.size(), "table larger than the sidecar");
        std::vector<uint64_t> all(entries), one;
        std::vector<uint8_t> known(entries), known_one;
        reader.load(0, entries, all.data(), known.data());
        for (uint64_t c = 0; c < l.chunks(); ++c) {
            const uint64_t n = l.chunk_entries(c);
            one.assign(n, 0);
            known_one.assign(n, 0);
            reader.load(c * kChunkEntries, n, one.data(), known_one.data());
            expect(std::equal(one.begin(), one.end(), all.begin() + static_cast<std::ptrdiff_t>(c * kChunkEntries)) &&
                       std::equal(known_one.begin(), known_one.end(),
                                  known.begin() + static_cast<std::ptrdiff_t>(c * kChunkEntries)),
                   "a chunk read alone differs from the whole table", static_cast<long>(c));
        }
        for (const index_range& r : reader.damaged_ranges())
            expect(r.begin < r.end && r.end <= std::max<uint64_t>(file.size(), h.sidecar_size), "damaged range",
                   static_cast<long>(r.begin), static_cast<long>(r.end));
    } catch (const tool_error& e) {
        expect(e.code() == exit_bad_sidecar, "sidecar refused with another exit code", e.code());
    }
}

// A sidecar from header fields the input gives, and its body.
bytes from_fields(input& in, uint8_t mode) {
    header h;
    const uint8_t sizes = in.u8();
    h.file_size = sizes & 1 ? in.u32() | static_cast<uint64_t>(in.u32()) << 32 : in.u32() & 0xFFFFF;
    h.row_size = sizes & 2 ? in.u32() : 1u << in.in(0, 24);
    h.parity = sizes & 4 ? in.u8() : static_cast<uint8_t>(in.in(kMinParity, kMaxParity));
    h.stripes = sizes & 8 ? in.u32() : static_cast<uint32_t>(in.in(1, 64));
    h.version = sizes & 16 ? in.u32() : kFormatVersion;
    if (sizes & 32) {
        h.polynomial = in.u16();
        h.first_root = in.u8();
        h.reserved = in.u32();
    }
    uint64_t real_size = 0;
    try {
        real_size = layout::of(h).sidecar_size();
    } catch (const tool_error&) {
        real_size = in.u32();
    }
    h.sidecar_size = sizes & 64 ? in.u32() | static_cast<uint64_t>(in.u32()) << 32 : real_size;
    h.name = "fuzz";
    const auto head = encode_header(h);

    // The file: as long as the header says (when that is small), or what the
    // input gives; the trailer copy at its end.
    std::size_t length = h.sidecar_size <= kMaxSidecar && !(sizes & 128) ? h.sidecar_size : in.u16();
    length = std::max<std::size_t>(length, 0);
    bytes file(length, 0);
    const bytes body = in.rest();
    for (std::size_t i = 0; i + kHeaderBytes < length && i < body.size(); ++i) file[kHeaderBytes + i] = body[i];
    std::copy_n(head.begin(), std::min<std::size_t>(length, kHeaderBytes), file.begin());
    if (length >= 2 * kHeaderBytes && !(mode & 4)) std::copy(head.begin(), head.end(), file.end() - kHeaderBytes);
    // The table chunks' checks, made to match in copy A, copy B or both.
    if ((mode & 24) != 0 && h.sidecar_size == length) {
        try {
            const layout l = layout::of(h);
            for (int copy = 0; copy < 2; ++copy) {
                if (!(mode & (8 << copy))) continue;
                for (uint64_t c = 0; c < l.chunks(); ++c) {
                    const uint64_t at = l.chunk_offset(copy, c), n = l.chunk_entries(c);
                    if (at + l.chunk_size(c) > length) break;
                    put64(file.data() + at + n * 8, hash_bytes(file.data() + at, n * 8));
                }
            }
        } catch (const tool_error&) {
        }
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    input in(data, size);
    const uint8_t mode = in.u8();
    bytes file;
    if (mode & 1) {
        file = from_fields(in, mode);
    } else {
        file = in.rest();
        // The checks of the first and of the last 128 bytes made to match.
        if ((mode & 2) && file.size() >= kHeaderBytes) seal_header(file.data());
        if ((mode & 4) && file.size() >= kHeaderBytes) seal_header(file.data() + file.size() - kHeaderBytes);
        if ((mode & 8) && file.size() >= 2 * kHeaderBytes)
            std::copy_n(file.begin(), kHeaderBytes, file.end() - kHeaderBytes);
    }
    check_header_round_trip(file);
    read_sidecar(file);
    return 0;
}
