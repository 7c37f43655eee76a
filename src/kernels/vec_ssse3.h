// The seven byte-vector kernels with 128-bit SSSE3 byte shuffles: the bodies
// of vec_simd.h at 16-byte registers, and vecEvaluate16 as Horner's rule on
// one block. The 128-bit helpers keep the names the units built for SSSE3 use
// (the decoders' fast path inlines them).
//
// Include only from units compiled with SSSE3 enabled (*_ssse3.cpp,
// *_avx2.cpp). Internal linkage, so each unit inlines or keeps its own copy
// built with its own flags (see vec_tables.h).
#pragma once

#if !defined(__SSSE3__)
#error "vec_ssse3.h needs a unit compiled with SSSE3 enabled"
#endif

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/vec_simd.h"

namespace keldi::simd {
namespace {

// Horner's rule; the accumulator stays split into nibbles between steps.
template <>
inline void vecEvaluate16<Ssse3Registers>(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
    using R = Ssse3Registers;
    const __m128i logTable = R::table16(kLog16.data()), expTable = R::table16(kExp16.data());
    const __m128i mask = R::table16(kNibbleMask.data()), broadcast = R::table16(kZeroShuffle.data());
    const __m128i fifteen = R::broadcast(15);
    const LogRows<R> b{R::loadA(block + kRowLogLow), R::loadA(block + kRowLogHigh), R::loadA(block + kRowLogHigh9),
                       R::loadA(block + kRowLogLowHigh)};
    auto coefficient = [&](int32_t i) { return split<R>(R::shuffle(_mm_cvtsi32_si128(p[i]), broadcast), mask); };
    Nibbles<R> a = coefficient(count - 1);
    for (int32_t i = count - 2; i >= 0; --i) a = mulAdd<R>(a, b, coefficient(i), logTable, expTable, fifteen);
    // Stored after the last coefficient was read: dst may overlap p.
    R::storeU(dst, join<R>(a));
}

}  // namespace
}  // namespace keldi::simd

namespace keldi::ssse3 {
namespace {

using Registers = simd::Ssse3Registers;

inline __m128i loadA(const uint8_t* p) { return Registers::loadA(p); }
inline __m128i loadU(const uint8_t* p) { return Registers::loadU(p); }
inline void storeA(uint8_t* p, __m128i v) { Registers::storeA(p, v); }
inline void storeU(uint8_t* p, __m128i v) { Registers::storeU(p, v); }

inline __m128i mulRow(uint8_t a) { return simd::mulRow<Registers>(a); }
inline __m128i exp16(__m128i sum, __m128i expTable, __m128i fifteen) {
    return simd::exp16<Registers>(sum, expTable, fifteen);
}

using ScaleTables = simd::ScaleTables<Registers>;
inline ScaleTables makeScaleTables(uint8_t c) { return simd::makeScaleTables(c); }
inline __m128i scale(const ScaleTables& t, __m128i s, __m128i mask) { return simd::scale<Registers>(t, s, mask); }

using LogRows = simd::LogRows<Registers>;
inline LogRows logRows(__m128i s, __m128i logTable, __m128i mul9, __m128i mask) {
    return simd::logRows<Registers>(s, logTable, mul9, mask);
}

KELDI_KERNEL_LIST(KELDI_SIMD_KERNEL)

}  // namespace
}  // namespace keldi::ssse3
