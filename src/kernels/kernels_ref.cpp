// The scalar reference kernel set, for processors without SSSE3 and as the
// yardstick the vector versions are tested against.
#include "kernels/kernels.h"
#include "kernels/vec_ref.h"

namespace keldi {

extern constinit const KernelSet kScalarKernels = KELDI_KERNEL_SET(CpuLevel::Scalar, ref);

}  // namespace keldi
