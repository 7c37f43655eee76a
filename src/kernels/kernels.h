// Byte-vector kernels: arithmetic of the composite field GF((2^4)^2) on
// 16-byte blocks, for the decoders' fast path.
//
// A byte b is b_h*y + b_l over GF(16) = GF(2)[z]/(z^4 + z + 1), with
// y^2 = y + 9. Every kernel works on whole 16-byte blocks: a length L means
// ceil(L/16) blocks and at least one block, so buffers must be readable
// (sources) and writable (destinations) up to the next multiple of 16 past L.
//
// Each kernel exists as a portable scalar reference and as vector versions
// with identical results, also in the bytes past the length; a KernelSet
// bundles one version of all seven. kernelsFor() picks the set for a level,
// activeKernels() the set for this processor (see cpu.h for how the level is
// found without global state).
//
// The bodies are header-only functions with internal linkage: the scalar
// reference in vec_ref.h (keldi::ref); the vector kernels written once over
// register traits (vec_registers.h) in vec_simd.h, and instantiated by
// vec_ssse3.h (keldi::ssse3, for units compiled with SSSE3) and vec_avx2.h
// (keldi::avx2, for units compiled with AVX2). A unit built for one level,
// e.g. a decoder in a *_ssse3.cpp file, may include the matching header and
// inline the kernels instead of calling through a KernelSet; the results are
// the same. The constant tables and the composite-field helpers are in
// vec_tables.h.
//
// Block extents: a kernel given length L touches 16 * ceil(L / 16) bytes
// (at least 16) of each source and destination, except:
//   vecLogNibbles writes 64 bytes per source block;
//   vecEvaluate16 reads count coefficient bytes and writes exactly 16;
//   vecMulLinear touches 16 * ceil((L + 1) / 16) bytes (at least 16);
//   vecPolyMul writes dst up to the larger of 16 * ceil((ls + nq - 1) / 16)
//     and nq - 1 + 16 * ceil(ls / 16) bytes: each coefficient q[t] adds whole
//     source blocks at offset t, so up to nq - 1 bytes past the rounded
//     source length may receive values (e.g. ls = 1, nq = 2 writes dst[16]).
//     Only dst[0..ls+nq-2] is the result.
#pragma once

#include <cstdint>

#include "kernels/cpu.h"

namespace keldi {

// The seven kernels, one entry each: X(name, (parameters), (arguments)),
// with the kernel's contract beside it; every kernel returns nothing.
// KernelSet, the three constant sets and the kernels of keldi::ssse3 and
// keldi::avx2 are generated from this list, and so can be any code that
// forwards to one level's kernels: a kernel is added or changed in one place.
// clang-format off
#define KELDI_KERNEL_LIST(X)                                                                                           \
    /* dst[j] = XOR of matrix row i, lane j mod 16, over the bits i of src[j].                                         \
       dst, src, matrix 16-aligned; dst may equal src. */                                                              \
    X(vecBitMatrix, (uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix),                         \
      (dst, src, length, matrix))                                                                                      \
    /* One 64-byte NibbleLogBlock per 16 source bytes. dst, src 16-aligned;                                            \
       src may lie at dst + 3 * length (expansion in place). */                                                        \
    X(vecLogNibbles, (uint8_t* dst, const uint8_t* src, int32_t length), (dst, src, length))                           \
    /* dst[j] = p(b_j) for the 16 elements of one NibbleLogBlock; count >= 1.                                          \
       block 16-aligned and describing 16 elements (as vecLogNibbles writes                                            \
       it); dst and p anywhere, dst may overlap p. */                                                                  \
    X(vecEvaluate16, (uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block), (dst, p, count, block))    \
    /* dst[j] = c * src[j]; any alignment; dst may equal src. */                                                       \
    X(vecScale, (uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c), (dst, src, length, c))                  \
    /* dst[j] ^= c * src[j]; any alignment; dst may equal src. */                                                      \
    X(vecScaleAdd, (uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c), (dst, src, length, c))               \
    /* dst[0..ls+nq-2] = src(x) * q(x); src must hold 0 from ls up to the next                                         \
       multiple of 16; dst overlaps neither src nor q; nq >= 1. */                                                     \
    X(vecPolyMul, (uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq),                        \
      (dst, src, ls, q, nq))                                                                                           \
    /* buf(x) = (1 + c*x) * buf(x) over positions 0..length; position length                                           \
       must hold 0 on entry. buf 16-aligned. */                                                                        \
    X(vecMulLinear, (uint8_t* buf, int32_t length, uint8_t c), (buf, length, c))
// clang-format on

struct KernelSet {
    CpuLevel level;
#define KELDI_KERNEL_POINTER(name, parameters, arguments) void(*name) parameters;
    KELDI_KERNEL_LIST(KELDI_KERNEL_POINTER)
#undef KELDI_KERNEL_POINTER
};

// The initialiser of a KernelSet: the level, then the kernels of namespace ns
// (ref, ssse3 or avx2) in list order. Each X(...) of the list follows ns, so
// an entry reads ns::name.
#define KELDI_KERNEL_SET_ENTRY(name, parameters, arguments) ::name,
#define KELDI_KERNEL_SET(levelValue, ns) \
    { levelValue, KELDI_KERNEL_LIST(ns KELDI_KERNEL_SET_ENTRY) }

// One constant set per level, defined in kernels_ref.cpp, kernels_ssse3.cpp
// and kernels_avx2.cpp.
extern const KernelSet kScalarKernels;
extern const KernelSet kSsse3Kernels;
extern const KernelSet kAvx2Kernels;

// The set for a level; every level's set is built into the library, so the
// caller must only ask for a level the processor supports (cpuLevel() or
// below).
const KernelSet& kernelsFor(CpuLevel level);
inline const KernelSet& activeKernels() { return kernelsFor(cpuLevel()); }

}  // namespace keldi
