// Processor feature selection without mutable state (see cpu.h); on ELF
// targets cpuLevel() is in cpu_resolver.cpp.
#include "kernels/cpu.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace keldi {

const char* cpuLevelName(CpuLevel level) {
    switch (level) {
        case CpuLevel::Avx2: return "avx2";
        case CpuLevel::Ssse3: return "ssse3";
        default: return "scalar";
    }
}

#if defined(_WIN32)

#ifndef PF_SSSE3_INSTRUCTIONS_AVAILABLE
#define PF_SSSE3_INSTRUCTIONS_AVAILABLE 36
#endif
#ifndef PF_AVX2_INSTRUCTIONS_AVAILABLE
#define PF_AVX2_INSTRUCTIONS_AVAILABLE 40
#endif

CpuLevel cpuLevel() {
    // The system answers from its shared feature array; AVX2 is only reported
    // when the system also saves the YMM state.
    if (IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE)) return CpuLevel::Avx2;
    if (IsProcessorFeaturePresent(PF_SSSE3_INSTRUCTIONS_AVAILABLE)) return CpuLevel::Ssse3;
    return CpuLevel::Scalar;
}

#endif

}  // namespace keldi
