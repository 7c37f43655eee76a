// A set of row or entry indices as sorted, disjoint, non-adjacent ranges:
// as large as the damage, not as the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace keldi::tool {

struct index_range {
    uint64_t begin;
    uint64_t end;  // exclusive
    friend bool operator==(const index_range&, const index_range&) = default;
};

class row_set {
public:
    // Adds [begin, end); ranges must come in increasing order (begin at or
    // after the end of the last one added).
    void add(uint64_t begin, uint64_t end) {
        if (begin >= end) return;
        if (!ranges_.empty() && ranges_.back().end >= begin) {
            ranges_.back().end = std::max(ranges_.back().end, end);
        } else {
            ranges_.push_back({begin, end});
        }
    }
    void add(uint64_t index) { add(index, index + 1); }
    // Adds a set whose ranges all lie after this one's.
    void append(const row_set& later) {
        for (const auto& r : later.ranges_) add(r.begin, r.end);
    }

    bool contains(uint64_t index) const {
        auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                                   [](uint64_t v, const index_range& r) { return v < r.begin; });
        return it != ranges_.begin() && index < std::prev(it)->end;
    }
    // The length of the range holding `index` (0 when it holds none).
    uint64_t run_length(uint64_t index) const {
        auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                                   [](uint64_t v, const index_range& r) { return v < r.begin; });
        if (it == ranges_.begin() || index >= std::prev(it)->end) return 0;
        return std::prev(it)->end - std::prev(it)->begin;
    }
    uint64_t count() const {
        uint64_t n = 0;
        for (const auto& r : ranges_) n += r.end - r.begin;
        return n;
    }
    // The members in [begin, end) as ranges.
    std::vector<index_range> within(uint64_t begin, uint64_t end) const {
        std::vector<index_range> out;
        for (const auto& r : ranges_) {
            if (r.end <= begin || r.begin >= end) continue;
            out.push_back({std::max(r.begin, begin), std::min(r.end, end)});
        }
        return out;
    }
    bool empty() const { return ranges_.empty(); }
    const std::vector<index_range>& ranges() const { return ranges_; }

private:
    std::vector<index_range> ranges_;
};

}  // namespace keldi::tool
