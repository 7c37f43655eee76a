/*
 * Reads and checks a sidecar's header and hash table, and writes the table of a new one. The
 * reader's constructor settles on one good header and derives the layout from it; load() then
 * finds chunks by that layout, compares both copies and notes the damage that damaged_ranges()
 * reports. On the writing side, put() gathers entries until a chunk is full, write_chunks() stores
 * it twice, and finish() must come after the last put(). Both sides share one chunk form:
 * little-endian 64-bit entries followed by the hash of those bytes.
 */
#include "hash_table.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "hash.h"

namespace keldi::tool {

namespace {

// Builds the value from the highest byte down, so p[0] ends up lowest: bytes 01 02 followed by six
// zeros give 0x0201. This makes the stored form independent of the host's byte order and of p's
// alignment.
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

sidecar_reader::sidecar_reader(const std::string& path) : file_(file::open_read(path, "sidecar")) {
    actual_size_ = file_.size();
    uint8_t start[kHeaderBytes] = {}, end[kHeaderBytes] = {};
    const std::size_t start_bytes = file_.read_at(start, kHeaderBytes, 0);
    std::size_t end_bytes = 0;
    // In a file shorter than one header, end_bytes stays 0, which also keeps the subtraction from
    // wrapping.
    if (actual_size_ >= kHeaderBytes) end_bytes = file_.read_at(end, kHeaderBytes, actual_size_ - kHeaderBytes);
    const parsed_header a = parse_header(start, start_bytes);
    const parsed_header b = parse_header(end, end_bytes);

    // The copy at the start wins when both parse. The end copy is looked for at the real end of
    // the file, so it is found only if nothing was appended or cut off.
    const parsed_header* chosen = a.state == header_state::ok ? &a : b.state == header_state::ok ? &b : nullptr;
    if (chosen == nullptr) {
        // With no usable copy, the most telling reason is reported: a newer format first, then an
        // invalid header, then damage, and only then "not a keldi sidecar".
        for (const parsed_header* p : {&a, &b}) {
            if (p->state == header_state::newer) {
                fail(exit_bad_sidecar, path + " was made by a newer keldi (format version " +
                                           std::to_string(p->value.version) + "; this one reads version " +
                                           std::to_string(kFormatVersion) + ")");
            }
        }
        for (const parsed_header* p : {&a, &b}) {
            if (p->state == header_state::invalid)
                fail(exit_bad_sidecar, path + ": invalid sidecar header (" + p->problem + ")");
        }
        if (a.state == header_state::damaged || b.state == header_state::damaged) {
            if (actual_size_ < 2 * kHeaderBytes)
                fail(exit_bad_sidecar, path + ": sidecar truncated (" + std::to_string(actual_size_) + " bytes)");
            fail(exit_bad_sidecar, path + ": sidecar header damaged (both copies)");
        }
        fail(exit_bad_sidecar, path + " is not a keldi sidecar");
    }
    header_ = chosen->value;
    layout_ = layout::of(header_);
    const uint64_t expected = header_.sidecar_size;
    if (actual_size_ < expected) {
        fail(exit_bad_sidecar, path + ": sidecar truncated (" + std::to_string(actual_size_) + " of " +
                                   std::to_string(expected) + " bytes)");
    }
    // Both copies must be the header itself, byte for byte.
    const auto bytes = encode_header(header_);
    // Encoding the chosen header again gives the exact bytes each copy must have, so a copy that
    // was passed over or differs anywhere is listed as damaged.
    if (start_bytes != kHeaderBytes || std::memcmp(start, bytes.data(), kHeaderBytes) != 0) {
        header_damage_.push_back({0, kHeaderBytes});
    }
    uint8_t trailer[kHeaderBytes] = {};
    // The second copy is read again where the header says it belongs, since with trailing bytes
    // the earlier read from the file's end looked in the wrong place.
    const uint64_t trailer_at = expected - kHeaderBytes;
    if (file_.read_at(trailer, kHeaderBytes, trailer_at) != kHeaderBytes ||
        std::memcmp(trailer, bytes.data(), kHeaderBytes) != 0) {
        header_damage_.push_back({trailer_at, expected});
    }
    if (actual_size_ > expected) header_damage_.push_back({expected, actual_size_});
}

void sidecar_reader::load(uint64_t first, uint64_t count, uint64_t* hashes, uint8_t* known) const {
    if (count == 0) return;
    // The empty case has already returned; with count 0, first + count - 1 could wrap. If a chunk
    // held 4 entries, first 3 and count 4 would touch chunks 0 and 1.
    const uint64_t c0 = first / kChunkEntries, c1 = (first + count - 1) / kChunkEntries;
    const uint64_t span = layout_.chunk_offset(0, c1) + layout_.chunk_size(c1) - layout_.chunk_offset(0, c0);
    std::vector<uint8_t> copies[2];
    for (int copy = 0; copy < 2; ++copy) {
        copies[copy].resize(span);
        file_.read_padded(copies[copy].data(), span, layout_.chunk_offset(copy, c0), actual_size_);
    }
    std::vector<std::pair<uint64_t, uint64_t>> damaged;
    for (uint64_t c = c0; c <= c1; ++c) {
        const uint64_t n = layout_.chunk_entries(c);
        const uint64_t at = (c - c0) * kChunkBytes;
        const uint8_t* good = nullptr;
        for (int copy = 0; copy < 2; ++copy) {
            const uint8_t* p = copies[copy].data() + at;
            // The chunk's own hash sits right behind its n entries, so the last chunk, which may
            // be shorter, has it earlier.
            const bool ok = get64(p + n * 8) == hash_bytes(p, n * 8);
            // Copy B must also equal copy A; when both check but differ,
            // A is taken and B counted as damaged.
            if (ok && (good == nullptr || std::memcmp(good, p, n * 8) == 0)) {
                if (good == nullptr) good = p;
            } else {
                damaged.emplace_back(layout_.chunk_offset(copy, c), layout_.chunk_offset(copy, c) + n * 8 + 8);
            }
        }
        // Clips the chunk to the entries asked for: in the example of 4 entries per chunk, chunk 0
        // yields entry 3 and chunk 1 yields entries 4 to 6.
        const uint64_t lo = std::max(first, c * kChunkEntries), hi = std::min(first + count, c * kChunkEntries + n);
        for (uint64_t e = lo; e < hi; ++e) {
            const uint64_t i = e - first;
            if (good != nullptr) {
                hashes[i] = get64(good + (e - c * kChunkEntries) * 8);
                known[i] = 1;
            } else {
                // Zero is also a possible hash, so callers must go by known[i] and not by the
                // value.
                hashes[i] = 0;
                known[i] = 0;
            }
        }
    }
    if (!damaged.empty()) {
        // Damage is collected locally and the lock taken only to merge it, so concurrent loads do
        // not wait for each other's reads. The set keeps a chunk that is loaded twice from being
        // listed twice.
        std::lock_guard<std::mutex> lock(mutex_);
        chunk_damage_.insert(damaged.begin(), damaged.end());
    }
}

std::vector<index_range> sidecar_reader::damaged_ranges() const {
    // header_damage_ is filled only by the constructor and needs no lock, unlike chunk_damage_,
    // which const load() calls can still extend.
    std::vector<index_range> out = header_damage_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [b, e] : chunk_damage_) out.push_back({b, e});
    }
    std::sort(out.begin(), out.end(), [](const index_range& x, const index_range& y) { return x.begin < y.begin; });
    return out;
}

void table_writer::write_chunks(uint64_t first_chunk, const uint64_t* entries, uint64_t chunk_count) {
    if (chunk_count == 0) return;
    const uint64_t last = first_chunk + chunk_count - 1;
    const uint64_t span =
        layout_.chunk_offset(0, last) + layout_.chunk_size(last) - layout_.chunk_offset(0, first_chunk);
    std::vector<uint8_t> bytes(span);
    uint64_t e = 0;
    for (uint64_t c = first_chunk; c <= last; ++c) {
        uint8_t* p = bytes.data() + (c - first_chunk) * kChunkBytes;
        const uint64_t n = layout_.chunk_entries(c);
        // e runs on across chunks because entries holds them back to back, without the hashes that
        // sit between them in the file.
        for (uint64_t i = 0; i < n; ++i) put64(p + i * 8, entries[e++]);
        put64(p + n * 8, hash_bytes(p, n * 8));
    }
    for (int copy = 0; copy < 2; ++copy)
        out_.write_at(bytes.data(), bytes.size(), layout_.chunk_offset(copy, first_chunk));
}

// Splits the run at chunk borders. With 4 entries per chunk, entries 2 to 10 go as 2 and 3 into
// partial chunk 0, chunk 1 straight to the file, and 8 to 10 into partial chunk 2. open_ has no
// lock, so calls must not overlap.
void table_writer::put(uint64_t first, const uint64_t* hashes, uint64_t count) {
    uint64_t e = first;
    const uint64_t end = first + count;
    while (e < end) {
        const uint64_t c = e / kChunkEntries;
        const uint64_t c_begin = c * kChunkEntries, c_end = c_begin + layout_.chunk_entries(c);
        // A chunk that already has a partial must be completed there, or its earlier entries would
        // stay behind in open_.
        if (e == c_begin && end >= c_end && open_.find(c) == open_.end()) {
            // A run of whole chunks goes out at once.
            uint64_t chunks = 0, stop = e;
            while (stop < end && stop + layout_.chunk_entries(stop / kChunkEntries) <= end &&
                   open_.find(stop / kChunkEntries) == open_.end()) {
                stop += layout_.chunk_entries(stop / kChunkEntries);
                ++chunks;
            }
            write_chunks(c, hashes + (e - first), chunks);
            e = stop;
            continue;
        }
        partial& p = open_[c];
        if (p.entries.empty()) p.entries.resize(c_end - c_begin);
        const uint64_t stop = std::min(end, c_end);
        std::copy(hashes + (e - first), hashes + (stop - first),
                  p.entries.begin() + static_cast<std::ptrdiff_t>(e - c_begin));
        // Only the number of entries is kept, not which ones, so the chunk is complete at the
        // right moment only if each entry comes once.
        p.filled += stop - e;
        if (p.filled == p.entries.size()) {
            write_chunks(c, p.entries.data(), 1);
            open_.erase(c);
        }
        e = stop;
    }
}

void table_writer::finish() const {
    // Whatever is left in open_ has received some of its entries but was written to neither copy.
    if (!open_.empty()) fail(exit_internal, "hash table incomplete");
}

}  // namespace keldi::tool
