// What a keldi::batch::row_coder holds (include/keldi/batch.hpp): the tables
// of its two constant matrices, built once from the code.
//
//   parity     (n - k) x k: column j is the parity of the unit message e_j,
//              from keldi::encoder, so encoding by it is systematic encoding
//              byte for byte (encoding is linear over the field).
//   syndromes  (n - k) x n: row j holds beta_j^(n-1-i), beta_j =
//              alpha^(first_root + j), for the received symbol i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "keldi.hpp"
#include "kernels/cpu.h"
#include "mul_acc.h"

namespace keldi::batch::detail {

struct plan {
    int32_t n = 0;
    int32_t k = 0;
    rows::MatrixTables parity;
    rows::MatrixTables syndromes;
};

}  // namespace keldi::batch::detail

namespace keldi::rows {

using Plan = batch::detail::plan;

// The tables of the encoder's code, which must be over GF(2^8).
std::shared_ptr<const Plan> buildPlan(const keldi::encoder& e);

// row_coder::damaged_columns at a given level: the syndromes into scratch,
// then marks[c] = 1 where any is nonzero; returns how many are marked.
std::size_t damagedAt(CpuLevel level, const Plan& p, const uint8_t* const* rows, uint8_t* const* scratch,
                      uint8_t* marks, std::size_t width);

}  // namespace keldi::rows
