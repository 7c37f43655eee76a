// The 128-bit SSSE3 kernel set (this unit is compiled with -mssse3).
#include "kernels/kernels.h"
#include "kernels/vec_ssse3.h"

namespace keldi {

extern constinit const KernelSet kSsse3Kernels = {
    CpuLevel::Ssse3,    ssse3::vecBitMatrix, ssse3::vecLogNibbles, ssse3::vecEvaluate16, ssse3::vecScale,
    ssse3::vecScaleAdd, ssse3::vecPolyMul,   ssse3::vecMulLinear,
};

}  // namespace keldi
