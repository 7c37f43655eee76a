// cpuLevel() on ELF targets (see cpu.h): an indirect function, bound by the
// dynamic loader to the function that keldiResolveCpuLevel picks from CPUID
// and XGETBV.
//
// The loader runs the resolver while it relocates the library, before any
// constructor of the program has run, so before a sanitizer or fuzzing
// runtime has mapped its shadow memory or set up its counters. The resolver
// therefore touches nothing but registers and its own stack: CPUID and XGETBV
// are inline assembly, nothing is called, and CMakeLists.txt builds this file
// with every sanitizer, sanitizer coverage and the stack protector off. The
// attributes keep out the rest, for which GCC and clang share no flag that
// switches it off again: profiling calls (-pg, -finstrument-functions) and
// profile counters (--coverage, -fprofile-generate).
#if !defined(_WIN32)

#include <cpuid.h>  // the bit_* names only; its functions are not loader-safe

#include <cstdint>

#include "kernels/cpu.h"

namespace keldi {
namespace {

CpuLevel levelScalar() { return CpuLevel::Scalar; }
CpuLevel levelSsse3() { return CpuLevel::Ssse3; }
CpuLevel levelAvx2() { return CpuLevel::Avx2; }

using LevelFunction = CpuLevel (*)();

extern "C" __attribute__((no_instrument_function, no_profile_instrument_function)) LevelFunction
keldiResolveCpuLevel() {
    uint32_t eax, ebx, ecx, edx;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0u), "c"(0u));
    const uint32_t maxLeaf = eax;
    if (maxLeaf < 1) return levelScalar;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1u), "c"(0u));
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    const bool avx = (ecx & bit_AVX) != 0;
    bool ymmSaved = false;
    if (osxsave && avx) {
        uint32_t xcrLow, xcrHigh;
        __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0u));
        ymmSaved = (xcrLow & 0x6u) == 0x6u;  // XMM and YMM state enabled by the OS
    }
    bool avx2 = false;
    if (ymmSaved && maxLeaf >= 7) {
        __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(7u), "c"(0u));
        avx2 = (ebx & bit_AVX2) != 0;
    }
    if (avx2) return levelAvx2;
    if (ssse3) return levelSsse3;
    return levelScalar;
}

}  // namespace

CpuLevel cpuLevel() __attribute__((ifunc("keldiResolveCpuLevel")));

}  // namespace keldi

#endif
