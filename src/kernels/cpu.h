// The instruction-set level the vector code may use on this processor.
//
// The library may not write global data, so the level is never cached in a
// variable of ours: on ELF targets cpuLevel() is an indirect function that the
// dynamic loader binds once, at load time, to a function returning the level
// (the resolver reads CPUID/XGETBV); on Windows it reads the processor
// feature flags the system keeps in shared user memory, which costs a load and
// no system call. CPUID itself is never executed per call: under a hypervisor
// it traps and costs about a microsecond.
#pragma once

#include <cstdint>

namespace keldi {

enum class CpuLevel : int32_t {
    Scalar = 0,  // portable reference code
    Ssse3 = 1,   // 128-bit byte shuffles
    Avx2 = 2,    // 256-bit byte shuffles
};

// What the processor offers, ignoring any build restriction: the highest
// level whose instructions it has and, for Avx2, whose YMM state the system
// saves. The same on every call.
CpuLevel cpuLevel();

// "scalar", "ssse3" or "avx2" ("scalar" for a value outside the enum); for
// tests and the benchmark banner.
const char* cpuLevelName(CpuLevel level);

}  // namespace keldi
