// The 256-bit AVX2 kernel set (this unit is compiled with -mavx2).
#include "kernels/kernels.h"
#include "kernels/vec_avx2.h"

namespace keldi {

extern constinit const KernelSet kAvx2Kernels = KELDI_KERNEL_SET(CpuLevel::Avx2, avx2);

}  // namespace keldi
