// The byte-vector kernels with 256-bit AVX2 shuffles: the bodies of
// vec_simd.h at 32-byte registers, which take a pair of blocks per step and
// an odd last block in one 128-bit step, and vecEvaluate16, which evaluates
// the even and odd halves of the polynomial side by side. Results equal
// vec_ref.h byte for byte.
//
// Include only from units compiled with AVX2 enabled (*_avx2.cpp); internal
// linkage as in vec_ssse3.h. Sources and destinations need only the 16-byte
// alignment of the 128-bit versions: 256-bit accesses are unaligned ones.
#pragma once

#if !defined(__AVX2__)
#error "vec_avx2.h needs a unit compiled with AVX2 enabled"
#endif

#include <cstdint>

#include "kernels/vec_ssse3.h"

namespace keldi::simd {
namespace {

// Below this many coefficients the set-up of the split evaluation costs more
// than it saves.
inline constexpr int32_t kEvaluateSplitMinCount = 8;

// Not the 128-bit body at twice the width: a NibbleLogBlock has 16 lanes, so
// there is no second block to take. Horner's rule is a chain of dependent
// steps, one coefficient each; here the even and odd coefficients run side
// by side in the two blocks, p(b) = E(b^2) + b * O(b^2), so each 256-bit step
// takes two coefficients. The block must describe 16 elements (as
// vecLogNibbles writes it): b^2 is derived from it. The result then equals
// the 128-bit version's.
template <>
inline void vecEvaluate16<Avx2Registers>(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
    if (count < kEvaluateSplitMinCount) {
        vecEvaluate16<Ssse3Registers>(dst, p, count, block);
        return;
    }
    using H = Ssse3Registers;
    using R = Avx2Registers;
    const __m128i logTable = H::table16(kLog16.data()), expTable = H::table16(kExp16.data());
    const __m128i mask = H::table16(kNibbleMask.data()), fifteen = H::broadcast(15);
    const LogRows<H> b{H::loadA(block + kRowLogLow), H::loadA(block + kRowLogHigh), H::loadA(block + kRowLogHigh9),
                       H::loadA(block + kRowLogLowHigh)};

    // b^2 = b * b by the four products with a = b (the logarithms of its
    // nibbles are the rows low and high), then its own NibbleLogBlock rows.
    const Nibbles<H> square = mulLogs<H>(b.low, b.high, b, expTable, fifteen);
    const LogRows<H> s = logRowsOfNibbles<H>(square.low, square.high, logTable, mulRow<H>(kCompositeConstant));
    const LogRows<R> q{R::fromBlock(s.low), R::fromBlock(s.high), R::fromBlock(s.high9), R::fromBlock(s.lowHigh)};

    const __m256i logTable2 = R::fromBlock(logTable), expTable2 = R::fromBlock(expTable);
    const __m256i mask2 = R::fromBlock(mask), fifteen2 = R::fromBlock(fifteen);
    // Byte 0 of each 128-bit half to all its lanes in the low half, byte 1 in
    // the high half: p[2k] feeds E, p[2k + 1] feeds O.
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                          1, 1, 1, 1, 1, 1);
    auto coefficients = [&](uint8_t even, uint8_t odd) {
        return split<R>(R::shuffle(_mm256_set1_epi16(static_cast<int16_t>(even | odd << 8)), pick), mask2);
    };
    // E has steps = ceil(count / 2) coefficients, O one fewer when count is
    // odd; its missing top coefficient is 0 and p[count] is never read.
    const int32_t steps = (count + 1) / 2;
    Nibbles<R> a = coefficients(p[2 * steps - 2], (count & 1) ? uint8_t{0} : p[2 * steps - 1]);
    for (int32_t k = steps - 2; k >= 0; --k)
        a = mulAdd<R>(a, q, coefficients(p[2 * k], p[2 * k + 1]), logTable2, expTable2, fifteen2);

    // p(b) = E(b^2) + b * O(b^2), the last product with the block's own rows.
    const Nibbles<H> even{H::narrow(a.low), H::narrow(a.high)};
    const Nibbles<H> odd{H::lastBlock(a.low), H::lastBlock(a.high)};
    H::storeU(dst, join<H>(mulAdd<H>(odd, b, even, logTable, expTable, fifteen)));
}

}  // namespace
}  // namespace keldi::simd

namespace keldi::avx2 {
namespace {

using Registers = simd::Avx2Registers;

KELDI_KERNEL_LIST(KELDI_SIMD_KERNEL)

}  // namespace
}  // namespace keldi::avx2
