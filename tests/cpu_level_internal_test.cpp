// The processor level the vector code selects, on both targets (ELF: chosen
// by the loader from CPUID; Windows: from the system's feature flags): it is
// printed, stable, and never above what the processor and the system offer.
#include <gtest/gtest.h>

#include <iostream>

#include "kernels/cpu.h"

namespace {

using keldi::CpuLevel;

// What the compiler runtime reads from CPUID (including the system's support
// of the AVX register state).
CpuLevel offeredLevel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return CpuLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return CpuLevel::Ssse3;
    return CpuLevel::Scalar;
}

TEST(CpuLevel, StableAndWithinWhatTheProcessorOffers) {
    const CpuLevel level = keldi::cpuLevel();
    const CpuLevel offered = offeredLevel();
    std::cout << "[ cpu      ] selected " << keldi::cpuLevelName(level) << ", processor offers "
              << keldi::cpuLevelName(offered) << std::endl;
    EXPECT_LE(static_cast<int>(level), static_cast<int>(offered));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keldi::cpuLevel(), level);
}

TEST(CpuLevel, Names) {
    EXPECT_STREQ(keldi::cpuLevelName(CpuLevel::Scalar), "scalar");
    EXPECT_STREQ(keldi::cpuLevelName(CpuLevel::Ssse3), "ssse3");
    EXPECT_STREQ(keldi::cpuLevelName(CpuLevel::Avx2), "avx2");
}

}  // namespace
