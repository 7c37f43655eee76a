// The SSSE3 version of the matrix-row products (mul_acc.h); same contract,
// for a processor with SSSE3. Fewer than 16 columns go to the portable
// version.
#include "mul_acc_simd.h"

namespace keldi::rows {

void mulAccSsse3(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                 std::size_t end) {
    if (end <= begin) return;
    if (end - begin < simd::Ssse3Registers::kWidth) return mulAccRef(m, in, out, begin, end);
    mulAccVector<simd::Ssse3Registers>(m, in, out, begin, end);
}

}  // namespace keldi::rows
