// The portable version of the matrix-row products (mul_acc.h), the
// definition the vector versions are tested against; also the tables and
// the choice of a version by level.
#include <algorithm>

#include "mul_acc.h"

namespace keldi::rows {

MatrixTables::MatrixTables(int32_t outputs, int32_t inputs)
    : outputs_(outputs),
      inputs_(inputs),
      bytes_(static_cast<uint8_t*>(::operator new(
          static_cast<std::size_t>(outputs) * static_cast<std::size_t>(inputs) * kTableBytes,
          std::align_val_t{kTableBytes}))) {}

void mulAccRef(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
               std::size_t end) {
    if (begin >= end) return;
    for (int32_t r = 0; r < m.outputs(); ++r) {
        uint8_t* __restrict o = out[r];
        std::fill(o + begin, o + end, uint8_t{0});
        for (int32_t i = 0; i < m.inputs(); ++i) {
            const uint8_t* __restrict t = m.table(i, r);
            const uint8_t* __restrict x = in[i];
            for (std::size_t c = begin; c < end; ++c) o[c] ^= t[x[c] & 15] ^ t[16 + (x[c] >> 4)];
        }
    }
}

void mulAccAt(CpuLevel level, const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out,
              std::size_t begin, std::size_t end) {
    switch (level) {
        case CpuLevel::Avx2: return mulAccAvx2(m, in, out, begin, end);
        case CpuLevel::Ssse3: return mulAccSsse3(m, in, out, begin, end);
        default: return mulAccRef(m, in, out, begin, end);
    }
}

}  // namespace keldi::rows
