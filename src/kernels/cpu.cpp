// Processor feature selection without mutable state (see cpu.h).
#include "kernels/cpu.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cpuid.h>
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

#else

namespace {

CpuLevel levelScalar() { return CpuLevel::Scalar; }
CpuLevel levelSsse3() { return CpuLevel::Ssse3; }
CpuLevel levelAvx2() { return CpuLevel::Avx2; }

using LevelFunction = CpuLevel (*)();

// Runs inside the dynamic loader before any sanitizer runtime is ready, so it
// touches nothing but registers and its own stack.
extern "C" __attribute__((no_sanitize("address", "undefined", "thread"))) LevelFunction keldiResolveCpuLevel() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return levelScalar;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    const bool avx = (ecx & bit_AVX) != 0;
    bool ymmSaved = false;
    if (osxsave && avx) {
        unsigned xcrLow = 0, xcrHigh = 0;
        __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
        ymmSaved = (xcrLow & 0x6u) == 0x6u;  // XMM and YMM state enabled by the OS
    }
    bool avx2 = false;
    if (ymmSaved && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        avx2 = (ebx & bit_AVX2) != 0;
    }
    if (avx2) return levelAvx2;
    if (ssse3) return levelSsse3;
    return levelScalar;
}

}  // namespace

CpuLevel cpuLevel() __attribute__((ifunc("keldiResolveCpuLevel")));

#endif

}  // namespace keldi
