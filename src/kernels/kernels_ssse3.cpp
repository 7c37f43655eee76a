// The 128-bit SSSE3 kernel set (this unit is compiled with -mssse3).
#include "kernels/kernels.h"
#include "kernels/vec_ssse3.h"

namespace keldi {

extern constinit const KernelSet kSsse3Kernels = KELDI_KERNEL_SET(CpuLevel::Ssse3, ssse3);

}  // namespace keldi
