// The sidecar as a reader sees it (its header, taken from the first good
// copy, and its hash table, read chunk by chunk from copy A or else copy B)
// and the writer of a new hash table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_io.h"
#include "row_set.h"
#include "sidecar.h"

namespace keldi::tool {

class sidecar_reader {
public:
    // Opens and checks the sidecar. Throws tool_error: exit_unreadable when it
    // is missing or unreadable; exit_bad_sidecar when it is no keldi sidecar,
    // is truncated, was made by a newer version, or both header copies are
    // damaged.
    explicit sidecar_reader(const std::string& path);

    const header& head() const { return header_; }
    const layout& geometry() const { return layout_; }
    const file& contents() const { return file_; }
    uint64_t actual_size() const { return actual_size_; }

    // Hashes of entries [first, first + count); known[i] is 0 where both
    // copies of the entry's chunk are damaged. Checks both copies and records
    // the damaged ones.
    void load(uint64_t first, uint64_t count, uint64_t* hashes, uint8_t* known) const;

    // Byte ranges of the sidecar found damaged: header copies, trailing
    // bytes, and the table chunk copies load() has seen so far.
    std::vector<index_range> damaged_ranges() const;

private:
    file file_;
    uint64_t actual_size_ = 0;
    header header_;
    layout layout_{0, 1, kDefaultParity, 1};
    std::vector<index_range> header_damage_;
    mutable std::mutex mutex_;
    mutable std::set<std::pair<uint64_t, uint64_t>> chunk_damage_;  // sidecar byte ranges
};

// Writes the hash table (both copies) of a new sidecar. Entries may come in
// any order, each once; a chunk is written when all its entries are in.
class table_writer {
public:
    table_writer(const file& out, const layout& l) : out_(out), layout_(l) {}
    void put(uint64_t first, const uint64_t* hashes, uint64_t count);
    // Throws if any chunk is incomplete.
    void finish() const;

private:
    void write_chunks(uint64_t first_chunk, const uint64_t* entries, uint64_t chunk_count);

    const file& out_;
    const layout& layout_;
    struct partial {
        std::vector<uint64_t> entries;
        uint64_t filled = 0;
    };
    std::map<uint64_t, partial> open_;
};

}  // namespace keldi::tool
