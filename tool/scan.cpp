/*
 * Reads rows batch by batch into the caller's buffer and hashes them on the worker pool. For each
 * batch, scan_rows splits the rows into tasks, waits for the pool, feeds the ordered hash if there
 * is one, and then hands the batch to the callback. row_source supplies the arithmetic for short
 * and missing rows. The buffer and the hash array are reused, so a batch has to be consumed before
 * the next one starts.
 */
#include "scan.h"

#include <algorithm>
#include <vector>

#include "errors.h"

namespace keldi::tool {

// Counts the bytes the row should have, even if the file is truncated; a row starting at or past
// content_end has 0.
uint32_t row_source::row_bytes(uint64_t i) const {
    const uint64_t begin = row_begin(i);
    if (begin >= content_end) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(row_size, content_end - begin));
}

// The result is relative to `first`. Row ends never decrease, which is what makes bisection valid:
// with 100-byte rows, base 0, content_end 1000 and 250 bytes available, rows 0 and 1 fit, row 2
// would end at 300, and the result is 2.
uint64_t row_source::complete_rows(uint64_t first, uint64_t count) const {
    // The first row whose end lies past the available bytes, by bisection.
    uint64_t lo = 0, hi = count;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (row_begin(first + mid) + row_bytes(first + mid) <= available) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

scan_buffer::scan_buffer(uint64_t memory, uint32_t row_size, uint64_t rows) {
    const uint64_t cap = std::min<uint64_t>(memory, uint64_t{64} << 20) / row_size;
    // One row is the floor even when the memory bound is smaller or there are no rows; otherwise
    // scan_rows would refuse the buffer.
    bytes_.ensure(static_cast<std::size_t>(std::max<uint64_t>(1, std::min(cap, rows)) * row_size));
}

void scan_rows(workers& pool, const row_source& source, uint64_t first, uint64_t count, std::span<uint8_t> buffer,
               uint64_t stride, stream_hash* ordered, const std::function<void(const row_batch&)>& on_batch,
               progress* shown) {
    const uint64_t R = source.row_size;
    const uint64_t batch_rows = buffer.size() / stride;
    if (batch_rows == 0) fail(exit_internal, "scan buffer smaller than a row");
    // Tasks of about a megabyte, so that each one's rows are still in the
    // cache when they are hashed.
    const uint64_t task_rows = std::max<uint64_t>(1, (uint64_t{1} << 20) / R);
    // Sized for the largest batch and overwritten by each one.
    std::vector<uint64_t> hashes(static_cast<std::size_t>(std::min(batch_rows, std::max<uint64_t>(count, 1))));
    // With several workers, tasks can finish in any order, so the ordered hash must then wait for
    // the whole batch.
    const bool in_order = ordered != nullptr && pool.size() == 1;
    for (uint64_t done = 0; done < count;) {
        const uint64_t rows = std::min(batch_rows, count - done);
        const uint64_t batch_first = first + done;
        const uint64_t tasks = (rows + task_rows - 1) / task_rows;
        pool.run(static_cast<std::size_t>(tasks), [&](std::size_t t, unsigned) {
            // Tasks own disjoint slices of the buffer and of `hashes`, so they need no lock. With
            // 64 KiB rows a task has 16 rows, and a batch of 40 splits into 16, 16 and 8.
            const uint64_t r0 = t * task_rows, r1 = std::min(rows, r0 + task_rows);
            uint8_t* at = buffer.data() + r0 * stride;
            const uint64_t begin = source.row_begin(batch_first + r0);
            // Reading stops where the file does, but the hashes below still cover all of
            // row_bytes, so a truncated row is hashed with its missing part.
            const uint64_t end = std::min(source.content_end, source.available);
            source.f->read_rows(at, static_cast<std::size_t>(stride), r1 - r0, R, begin, end);
            for (uint64_t r = r0; r < r1; ++r) {
                hashes[static_cast<std::size_t>(r)] =
                    hash_bytes(buffer.data() + r * stride, source.row_bytes(batch_first + r));
            }
            // One worker runs the tasks in order: the ordered hash can follow
            // each task while its rows are in the cache.
            if (in_order) {
                for (uint64_t r = r0; r < r1; ++r)
                    ordered->update(buffer.data() + r * stride, source.row_bytes(batch_first + r));
            }
        });
        if (ordered != nullptr && !in_order) {
            if (stride == R) {
                // Only the last row of all may be short: the batch is contiguous.
                const uint64_t bytes = (rows - 1) * R + source.row_bytes(batch_first + rows - 1);
                // One update suffices here: three 100-byte rows with a last one of 50 make 2 * 100
                // + 50 = 250 bytes, leaving out the padding.
                ordered->update(buffer.data(), static_cast<std::size_t>(bytes));
            } else {
                for (uint64_t r = 0; r < rows; ++r)
                    ordered->update(buffer.data() + r * stride, source.row_bytes(batch_first + r));
            }
        }
        // The pointers refer to storage that the next batch overwrites, so the callback must copy
        // what it wants to keep.
        on_batch({batch_first, rows, hashes.data(), source.complete_rows(batch_first, rows), buffer.data(), stride});
        if (shown != nullptr) shown->advance(rows * R);
        done += rows;
    }
}

}  // namespace keldi::tool
