// Choice of a kernel set by instruction-set level. The sets are constant
// tables of function pointers; nothing is stored at run time.
#include "kernels/kernels.h"

namespace keldi {

const KernelSet& kernelsFor(CpuLevel level) {
    switch (level) {
        case CpuLevel::Avx2: return kAvx2Kernels;
        case CpuLevel::Ssse3: return kSsse3Kernels;
        default: return kScalarKernels;
    }
}

}  // namespace keldi
