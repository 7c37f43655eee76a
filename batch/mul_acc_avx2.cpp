// The AVX2 version of the matrix-row products (mul_acc.h); same contract,
// for a processor with AVX2. 16 to 31 columns go 16 at a time, fewer than 16
// to the portable version.
#include "mul_acc_simd.h"

namespace keldi::rows {

void mulAccAvx2(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                std::size_t end) {
    if (end <= begin) return;
    if (end - begin >= simd::Avx2Registers::kWidth) return mulAccVector<simd::Avx2Registers>(m, in, out, begin, end);
    if (end - begin >= simd::Ssse3Registers::kWidth) return mulAccVector<simd::Ssse3Registers>(m, in, out, begin, end);
    mulAccRef(m, in, out, begin, end);
}

}  // namespace keldi::rows
