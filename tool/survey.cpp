/*
 * Finds the damaged rows of a file and its sidecar, and turns them into repair jobs. survey_rows()
 * hashes the data rows and then the parity rows, and files each entry that fails or cannot be
 * checked under `bad` or `unknown`. The other functions read those two sets: as data row ranges,
 * as sidecar byte ranges, or, in data_stripe_jobs(), as the stripes to decode with the state of
 * each of their rows. Data and parity rows share one entry numbering, so code that wants one kind
 * limits its query to below or above D.
 */
#include "survey.h"

#include <algorithm>
#include <map>
#include <set>

#include "errors.h"
#include "scan.h"

namespace keldi::tool {

bool survey::has_bad_data() const { return !bad.within(0, geometry().data_rows()).empty(); }

bool survey::has_unknown_data() const { return !unknown.within(0, geometry().data_rows()).empty(); }

// An entry goes into either `bad` or `unknown`, so the two lists do not overlap but do interleave;
// sorting by start puts them in the order add() needs.
row_set survey::suspect_data() const {
    const uint64_t D = geometry().data_rows();
    std::vector<index_range> all = bad.within(0, D);
    for (const auto& r : unknown.within(0, D)) all.push_back(r);
    std::sort(all.begin(), all.end(), [](const index_range& a, const index_range& b) { return a.begin < b.begin; });
    row_set s;
    for (const auto& r : all) {
        // add() needs increasing starts; overlapping ranges merge.
        s.add(r.begin, r.end);
    }
    return s;
}

std::vector<index_range> survey::sidecar_damage() const {
    const layout& l = geometry();
    std::vector<index_range> out = sidecar->damaged_ranges();
    for (const auto& r : bad.within(l.data_rows(), l.entries())) {
        // Parity rows lie back to back, so the end of an entry range maps to the end byte of its
        // last row. With D = 100 and R = 64, entries [102, 104) are parity rows 2 and 3, bytes 128
        // to 256 of the parity area.
        out.push_back({l.parity_offset(r.begin - l.data_rows()), l.parity_offset(r.end - l.data_rows())});
    }
    std::sort(out.begin(), out.end(), [](const index_range& a, const index_range& b) { return a.begin < b.begin; });
    std::vector<index_range> merged;
    for (const auto& r : out) {
        // Using >= also joins ranges that merely touch, such as a damaged table chunk followed
        // directly by a damaged parity row.
        if (!merged.empty() && merged.back().end >= r.begin) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

survey survey_rows(const std::string& file_path, const std::string& sidecar_path, workers& pool, bool quiet,
                   uint64_t memory) {
    survey in;
    in.file_path = file_path;
    in.sidecar_path = sidecar_path;
    if (!path_exists(sidecar_path)) {
        fail(exit_unreadable, "no sidecar " + sidecar_path + " (make one with: keldi protect " + file_path + ")");
    }
    in.sidecar = std::make_unique<sidecar_reader>(sidecar_path);
    in.data = file::open_read(file_path, "file");
    in.file_size = in.data.size();
    const layout& l = in.geometry();
    const uint32_t R = l.row_size();

    // One buffer serves both scans, so it is sized for the longer of the two.
    scan_buffer buffer(memory, R, std::max(l.data_rows(), l.parity_rows()));
    std::vector<uint64_t> expected;
    std::vector<uint8_t> known;
    progress shown("verify", l.file_size() + l.parity_rows() * R, quiet);

    // Builds the batch handler for one scan; entry_base turns the scan's row numbers into entries.
    // The handlers share `expected` and `known` and add to the row sets, which need increasing
    // starts, so they rely on batches arriving one at a time and in row order.
    auto compare = [&](uint64_t entry_base, bool data_rows) {
        return [&, entry_base, data_rows](const row_batch& b) {
            expected.resize(static_cast<std::size_t>(b.count));
            known.resize(static_cast<std::size_t>(b.count));
            in.sidecar->load(entry_base + b.first, b.count, expected.data(), known.data());
            for (uint64_t i = 0; i < b.count; ++i) {
                const uint64_t entry = entry_base + b.first + i;
                const bool present = i < b.complete;
                if (!known[i]) {
                    // A missing row is damaged whatever its hash was.
                    if (present) {
                        in.unknown.add(entry);
                    } else {
                        in.bad.add(entry);
                    }
                    continue;
                }
                const bool ok = present && b.hashes[i] == expected[i];
                // These counts leave out rows whose hash is lost, so nothing_matches() judges by
                // rows that could be compared.
                if (data_rows) {
                    ++in.known_data_rows;
                    in.matched_data_rows += ok;
                }
                if (!ok) in.bad.add(entry);
            }
        };
    };

    row_source data{&in.data, 0, R, l.file_size(), in.file_size};
    // Data rows go first: their entries lie below D, so the parity scan that follows continues in
    // increasing order.
    scan_rows(pool, data, 0, l.data_rows(), buffer.span(), R, nullptr, compare(0, true), &shown);
    // UINT64_MAX stands where the data source gives F, because each parity row takes a full R
    // bytes in the layout.
    row_source parity{&in.sidecar->contents(), l.parity_offset(0), R, UINT64_MAX, in.sidecar->actual_size()};
    scan_rows(pool, parity, 0, l.parity_rows(), buffer.span(), R, nullptr, compare(l.data_rows(), false), &shown);
    return in;
}

// Reads the whole file a second time, so assess() calls it just when the row hashes cannot settle
// whether the data is intact. The rows feed a single running hash, and the batch handler has
// nothing to do.
uint64_t file_hash_as_found(const survey& in, workers& pool, uint64_t memory) {
    const layout& l = in.geometry();
    scan_buffer buffer(memory, l.row_size(), l.data_rows());
    stream_hash h;
    row_source data{&in.data, 0, l.row_size(), l.file_size(), in.file_size};
    scan_rows(pool, data, 0, l.data_rows(), buffer.span(), l.row_size(), &h, [](const row_batch&) {});
    return h.digest();
}

namespace {

// Entries of the table, a chunk at a time, for the jobs of scattered stripes.
class entry_cache {
public:
    explicit entry_cache(const sidecar_reader& s) : sidecar_(s) {}
    // Loads the chunk on first use and returns the hash with a flag that says whether it is known.
    // Entry 1000 is in chunk 1 at position 1000 - 511 = 489. The pair is returned by value, so it
    // outlives a later clear().
    std::pair<uint64_t, bool> get(uint64_t entry) {
        const uint64_t c = entry / kChunkEntries;
        auto it = chunks_.find(c);
        if (it == chunks_.end()) {
            // Bounds the cache at 1024 chunks, or 523264 entries, by dropping everything and
            // starting afresh.
            if (chunks_.size() >= 1024) chunks_.clear();
            chunk ch;
            const uint64_t n = sidecar_.geometry().chunk_entries(c);
            ch.hashes.resize(static_cast<std::size_t>(n));
            ch.known.resize(static_cast<std::size_t>(n));
            sidecar_.load(c * kChunkEntries, n, ch.hashes.data(), ch.known.data());
            it = chunks_.emplace(c, std::move(ch)).first;
        }
        const uint64_t i = entry - c * kChunkEntries;
        return {it->second.hashes[static_cast<std::size_t>(i)], it->second.known[static_cast<std::size_t>(i)] != 0};
    }

private:
    struct chunk {
        std::vector<uint64_t> hashes;
        std::vector<uint8_t> known;
    };
    const sidecar_reader& sidecar_;
    std::map<uint64_t, chunk> chunks_;
};

}  // namespace

std::vector<stripe_job> data_stripe_jobs(const survey& in) {
    const layout& l = in.geometry();
    const int d = l.parity();
    // Ordered by group, then stripe, which gives the job order, and a stripe hit by several rows
    // is kept once.
    std::set<std::pair<uint64_t, uint32_t>> stripes;
    const row_set suspects = in.suspect_data();
    for (const auto& r : suspects.ranges()) {
        for (uint64_t row = r.begin; row < r.end;) {
            // A run may cross groups, and the stripe count can differ between them, so each pass
            // handles the part inside one group.
            const group_shape g = l.group(row / l.group_rows());
            const uint64_t stop = std::min(r.end, g.first_row + g.rows);
            if (stop - row >= g.stripes) {
                // A run of Sg rows touches every stripe of its group.
                for (uint32_t s = 0; s < g.stripes; ++s) stripes.emplace(g.index, s);
            } else {
                // With Sg = 4 in a group starting at row 0, rows 6 to 8 fall in stripes 2, 3 and
                // 0.
                for (uint64_t x = row; x < stop; ++x)
                    stripes.emplace(g.index, static_cast<uint32_t>((x - g.first_row) % g.stripes));
            }
            row = stop;
        }
    }
    entry_cache cache(*in.sidecar);
    std::vector<stripe_job> jobs;
    jobs.reserve(stripes.size());
    for (const auto& [g_index, s] : stripes) {
        stripe_job job;
        job.group = l.group(g_index);
        job.stripe = s;
        job.k = job.group.stripe_rows(s);
        const uint32_t n = job.k + static_cast<uint32_t>(d);
        // New elements are zero, which is row_state::good, so rows in neither set need no
        // assignment below.
        job.state.resize(n);
        job.expected.resize(n);
        job.run.resize(n);
        // Data rows first, then parity rows: fix() takes the states in this order. Damaged parity
        // rows count as suspects too, although they do not cause a job by themselves.
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t entry =
                i < job.k ? job.group.data_row(s, i) : l.data_rows() + job.group.parity_row(s, i - job.k);
            if (in.bad.contains(entry)) {
                job.state[i] = row_state::bad;
                job.run[i] = in.bad.run_length(entry);
            } else if (in.unknown.contains(entry)) {
                job.state[i] = row_state::unknown;
            }
            const auto [h, known] = cache.get(entry);
            job.expected[i] = known ? h : 0;
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace keldi::tool
