// The 256-bit AVX2 kernel set (this unit is compiled with -mavx2).
#include "kernels/kernels.h"
#include "kernels/vec_avx2.h"

namespace keldi {

extern constinit const KernelSet kAvx2Kernels = {
    CpuLevel::Avx2,    avx2::vecBitMatrix, avx2::vecLogNibbles, avx2::vecEvaluate16, avx2::vecScale,
    avx2::vecScaleAdd, avx2::vecPolyMul,   avx2::vecMulLinear,
};

}  // namespace keldi
