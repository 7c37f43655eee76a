// Streaming over rows: reads a sequence of rows in batches into a buffer the
// caller owns (so memory stays bounded by it), hashes every row in parallel
// and, when asked, the bytes in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "buffer.h"
#include "file_io.h"
#include "hash.h"
#include "progress.h"
#include "workers.h"

namespace keldi::tool {

// Row i of the sequence is [base + i * R, min(base + (i + 1) * R, content_end))
// of the file; bytes at or after the file's end (`available`) are missing
// and read as zeros.
struct row_source {
    const file* f = nullptr;
    uint64_t base = 0;
    uint32_t row_size = 1;
    uint64_t content_end = UINT64_MAX;
    uint64_t available = 0;

    uint64_t row_begin(uint64_t i) const { return base + i * row_size; }
    uint32_t row_bytes(uint64_t i) const;
    // Rows below this one are complete in the file.
    uint64_t complete_rows(uint64_t first, uint64_t count) const;
};

// Distance between rows of `width` bytes held in memory: rows whose
// addresses differ by a multiple of a large power of two compete for the
// same cache sets, which matters when a stripe's 255 rows are read column by
// column. A line of padding spreads them.
inline uint64_t row_stride(uint64_t width) { return width < 256 ? width : (width + 63) / 64 * 64 + 64; }

// A buffer for scanning `rows` rows of `row_size` bytes: up to 64 MiB
// within the memory bound, no larger than the rows need, at least a row.
// Not zeroed: scanning overwrites what it uses.
class scan_buffer {
public:
    scan_buffer(uint64_t memory, uint32_t row_size, uint64_t rows);
    std::span<uint8_t> span() const { return {bytes_.data(), bytes_.size()}; }

private:
    byte_buffer bytes_;
};

struct row_batch {
    uint64_t first;
    uint64_t count;
    const uint64_t* hashes;  // of each row's bytes, missing ones as zeros
    uint64_t complete;       // rows [first, first + complete) are all there
    const uint8_t* data;     // row first + i at data + i * stride, zero padded to R
    uint64_t stride;
};

// Rows [first, first + count) in batches of buffer.size() / stride rows (at
// least one row must fit), row i of a batch at buffer + i * stride.
// `ordered`, when given, receives the rows' bytes in order (the file hash).
// on_batch runs on the calling thread after each batch.
void scan_rows(workers& pool, const row_source& source, uint64_t first, uint64_t count, std::span<uint8_t> buffer,
               uint64_t stride, stream_hash* ordered, const std::function<void(const row_batch&)>& on_batch,
               progress* shown = nullptr);

}  // namespace keldi::tool
