/*
 * Decodes one stripe at a time and reports which of its data rows came back. fix() loads the rows
 * in codeword order, computes the syndromes of a window of columns, decodes the marked columns in
 * scratch memory, writes suspect data rows to `out` if there is one, and moves to the next window.
 * The row states in the job steer both the choice of erasures and whether a decode is accepted.
 * Each worker index owns one scratch, so concurrent calls need different indexes, below the count
 * given to the constructor.
 */
#include "stripe_repair.h"

#include <algorithm>
#include <array>
#include <memory>

#include "hash.h"
#include "scan.h"

namespace keldi::tool {

uint32_t stripe_job::suspects() const {
    return static_cast<uint32_t>(
        std::count_if(state.begin(), state.end(), [](row_state s) { return s != row_state::good; }));
}

bool stripe_result::ok() const {
    return failed_columns == 0 && std::all_of(data_ok.begin(), data_ok.end(), [](uint8_t v) { return v != 0; });
}

// A worker's share is at least 1 MiB: 16 workers with 8 MiB get 1 MiB each, not 512 KiB. `codes`
// is kept by reference and the sources hold pointers, so what they refer to must outlive the
// fixer.
stripe_fixer::stripe_fixer(const stripe_sources& sources, code_set& codes, unsigned workers, uint64_t memory)
    : src_(sources),
      codes_(codes),
      per_worker_(std::max<uint64_t>(memory / std::max(workers, 1u), 1u << 20)),
      scratch_(std::max(workers, 1u)) {}

stripe_result stripe_fixer::fix(const stripe_job& job, unsigned worker, const file* out, uint64_t c_begin,
                                uint64_t c_end) {
    const layout& l = *src_.geometry;
    const int d = l.parity();
    const uint32_t k = job.k;
    const uint32_t n = k + static_cast<uint32_t>(d);
    const uint64_t R = l.row_size();
    // The default c_end of UINT64_MAX becomes R here, so a call without bounds covers the whole
    // width.
    c_end = std::min(c_end, R);
    const bool whole = c_begin == 0 && c_end == R;
    // All the columns at once when they fit, else windows of them.
    uint64_t w = c_end - c_begin;
    // A column costs n row bytes, d syndrome bytes and one mark. With d = 32 and k = 223 that is
    // 255 + 32 + 1 = 288, so a 1 MiB share gives 1048576 / 288 = 3640, rounded down to 3584
    // columns, and a 65536-byte row takes 19 windows.
    const uint64_t per_column = n + static_cast<uint64_t>(d) + 1;
    if (per_column * w > per_worker_) w = std::max<uint64_t>(64, per_worker_ / per_column / 64 * 64);
    const bool windows = w < R;

    // Rows a stride apart that keeps them out of each other's cache sets:
    // a column is read across all of them.
    const uint64_t T = row_stride(w);
    scratch& s = scratch_[worker];
    s.rows.ensure(static_cast<std::size_t>(n * T));
    s.syndromes.ensure(static_cast<std::size_t>(static_cast<uint64_t>(d) * T));
    s.marks.resize(static_cast<std::size_t>(w));
    // These sizes rely on k being at most 255 - d and d at most kMaxParity.
    std::array<const uint8_t*, 255> rows{};
    std::array<uint8_t*, 128> syn{};
    for (uint32_t i = 0; i < n; ++i) rows[i] = s.rows.data() + i * T;
    for (int j = 0; j < d; ++j) syn[static_cast<std::size_t>(j)] = s.syndromes.data() + static_cast<uint64_t>(j) * T;

    std::array<uint64_t, 255> row_offset{};  // where each row lies in its file
    std::array<uint32_t, 255> stored{};      // data rows: bytes the file holds
    for (uint32_t i = 0; i < k; ++i) {
        const uint64_t r = job.group.data_row(job.stripe, i);
        row_offset[i] = l.data_row_offset(r);
        stored[i] = l.data_row_bytes(r);
    }
    for (uint32_t p = 0; p < static_cast<uint32_t>(d); ++p)
        row_offset[k + p] = l.parity_offset(job.group.parity_row(job.stripe, p));

    // Erasure lists for the decoder: every suspect row; and the rows of the
    // longest damaged runs, at most d - 4 of them so that two errors per
    // column elsewhere are still corrected.
    std::vector<int> all_suspects, burst_rows;
    for (uint32_t i = 0; i < n; ++i) {
        if (job.state[i] != row_state::good) all_suspects.push_back(static_cast<int>(i));
    }
    // d parity rows can restore d erased bytes per column, so with d suspects or fewer a single
    // decode that erases them all is enough.
    const bool erase_all = all_suspects.size() <= static_cast<std::size_t>(d);
    if (!erase_all) {
        std::vector<int> by_run;
        for (int i : all_suspects) {
            // Unknown rows arrive from data_stripe_jobs() with run 0, so they stay out of this
            // list, as do isolated bad rows.
            if (job.run[static_cast<std::size_t>(i)] >= 2) by_run.push_back(i);
        }
        std::stable_sort(by_run.begin(), by_run.end(), [&](int x, int y) {
            return job.run[static_cast<std::size_t>(x)] > job.run[static_cast<std::size_t>(y)];
        });
        by_run.resize(std::min<std::size_t>(by_run.size(), static_cast<std::size_t>(std::max(d - 4, 1))));
        std::sort(by_run.begin(), by_run.end());
        burst_rows = std::move(by_run);
    }
    const bool erase_bursts = !burst_rows.empty();

    std::unique_ptr<stream_hash[]> hashes;
    // With windows the scratch holds just a part of each row at a time, so the row hashes are
    // built up window by window.
    if (windows && whole) hashes = std::make_unique<stream_hash[]>(k);

    const keldi::batch::row_coder& coder = codes_.coder(k);
    const keldi::decoder& decoder = codes_.decoder(k);
    stripe_result result;
    std::array<uint8_t, 255> word{}, original{};

    for (uint64_t c0 = c_begin; c0 < c_end; c0 += w) {
        const uint64_t cw = std::min(w, c_end - c0);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* row = s.rows.data() + i * T;
            if (i < k) {
                // Reading ends at the row's own end or at the end of the file bytes that count,
                // and the rest is padding. A short last row and a truncated file thus still give
                // full columns.
                const uint64_t end = std::min(src_.data_end, row_offset[i] + stored[i]);
                src_.data->read_padded(row, static_cast<std::size_t>(cw), row_offset[i] + c0, end);
            } else {
                src_.sidecar->read_padded(row, static_cast<std::size_t>(cw), row_offset[i] + c0, src_.sidecar_end);
            }
        }
        const std::size_t marked =
            coder.damaged_columns(std::span<const uint8_t* const>(rows.data(), n),
                                  std::span<uint8_t* const>(syn.data(), static_cast<std::size_t>(d)),
                                  std::span<uint8_t>(s.marks.data(), static_cast<std::size_t>(cw)), cw);
        for (uint64_t c = 0; c < cw && marked != 0; ++c) {
            if (s.marks[c] == 0) continue;
            ++result.columns;
            for (uint32_t i = 0; i < n; ++i) original[i] = s.rows.data()[i * T + c];
            // A decode is kept only when it changed suspect rows alone and
            // left the padding past the end of the file zero.
            auto attempt = [&](std::span<const int> erasures) {
                // Start again from the bytes as read: a rejected first try may have changed
                // `word`.
                std::copy_n(original.begin(), n, word.begin());
                const keldi::decode_result r = decoder.decode(std::span<uint8_t>(word.data(), n), erasures);
                if (!r) return false;
                for (int p : r.positions()) {
                    const auto i = static_cast<uint32_t>(p);
                    // A good row matched its hash, so a decode that changes it has landed on the
                    // wrong codeword.
                    if (job.state[i] == row_state::good) return false;
                    if (i < k && c0 + c >= stored[i]) return false;
                }
                return true;
            };
            // Twice the errors plus the erasures must stay within d. For d = 32 the try without
            // erasures corrects up to 16 wrong rows in a column, wherever they lie.
            const bool fixed =
                erase_all ? attempt(all_suspects) : (attempt({}) || (erase_bursts && attempt(burst_rows)));
            if (!fixed) {
                // The column keeps the bytes as read, and the other columns are still decoded.
                ++result.failed_columns;
                continue;
            }
            for (uint32_t i = 0; i < n; ++i) s.rows.data()[i * T + c] = word[i];
        }
        for (uint32_t i = 0; i < k; ++i) {
            // Padding is neither hashed nor written. With stored = 5000 and windows of 3584 the
            // counts are 3584, then 1416, then 0.
            const uint64_t bytes = c0 >= stored[i] ? 0 : std::min<uint64_t>(cw, stored[i] - c0);
            if (windows && whole) hashes[i].update(s.rows.data() + i * T, static_cast<std::size_t>(bytes));
            if (out != nullptr && job.state[i] != row_state::good && bytes != 0) {
                out->write_at(s.rows.data() + i * T, static_cast<std::size_t>(bytes), row_offset[i] + c0);
            }
        }
    }
    // data_ok stays empty for a partial width, and ok() then depends on failed_columns alone.
    if (!whole) return result;
    result.data_ok.resize(k);
    for (uint32_t i = 0; i < k; ++i) {
        if (job.state[i] == row_state::good) {
            // attempt() rejects changes to good rows, so their earlier match still holds.
            result.data_ok[i] = 1;
        } else if (job.state[i] == row_state::unknown) {
            // There is no hash to compare with, so the row counts as restored when every marked
            // column of the stripe was decoded.
            result.data_ok[i] = result.failed_columns == 0;
        } else {
            const uint64_t h = windows ? hashes[i].digest() : hash_bytes(s.rows.data() + i * T, stored[i]);
            result.data_ok[i] = h == job.expected[i];
        }
    }
    return result;
}

}  // namespace keldi::tool
