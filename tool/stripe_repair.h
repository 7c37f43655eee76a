// Restoring one stripe: its rows are read (data rows from the file, parity
// rows from the sidecar), the columns whose syndromes are not zero are
// decoded one by one, and the data rows hashed again. Rows whose hash did not
// match are erasures when there are at most d of them; otherwise the decoder
// looks for errors, with the rows of long damaged runs (bursts) as erasures
// as a second try. A decode may change only rows that were damaged or whose
// hash is unknown, and never the zero padding past the end of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "buffer.h"
#include "codes.h"
#include "file_io.h"
#include "sidecar.h"

namespace keldi::tool {

enum class row_state : uint8_t { good, bad, unknown };

struct stripe_job {
    group_shape group;
    uint32_t stripe = 0;
    uint32_t k = 0;                  // data rows; k + d rows in all, codeword order
    std::vector<row_state> state;    // per row
    std::vector<uint64_t> expected;  // per row, where state is not unknown
    std::vector<uint64_t> run;       // per damaged row: length of the run of damaged rows it lies in
    uint32_t suspects() const;       // rows not good
};

struct stripe_result {
    uint64_t columns = 0;          // decoded
    uint64_t failed_columns = 0;   // could not be decoded
    std::vector<uint8_t> data_ok;  // per data row: its bytes now match its hash
    bool ok() const;
};

struct stripe_sources {
    const layout* geometry = nullptr;
    const file* data = nullptr;
    uint64_t data_end = 0;  // bytes of the file that count: min(its size, F)
    const file* sidecar = nullptr;
    uint64_t sidecar_end = 0;
};

class stripe_fixer {
public:
    // `memory` bounds the rows held by all workers together.
    stripe_fixer(const stripe_sources& sources, code_set& codes, unsigned workers, uint64_t memory);
    // Restores columns [c_begin, c_end) of the stripe in memory and, when
    // `out` is given, writes them in its damaged and unknown data rows there
    // (at their place in the file). Only for the whole width does the result
    // say which data rows now match their hashes. Distinct workers may call
    // it at once.
    stripe_result fix(const stripe_job& job, unsigned worker, const file* out, uint64_t c_begin = 0,
                      uint64_t c_end = UINT64_MAX);

private:
    struct scratch {
        byte_buffer rows, syndromes;
        std::vector<uint8_t> marks;
    };
    stripe_sources src_;
    code_set& codes_;
    uint64_t per_worker_;
    std::vector<scratch> scratch_;
};

}  // namespace keldi::tool
