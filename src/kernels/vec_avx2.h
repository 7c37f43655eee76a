// The byte-vector kernels with 256-bit AVX2 shuffles. The block kernels
// (bit-matrix transform, nibble-logarithm expansion, scaling, scaled
// accumulation, polynomial product, linear factor) take a pair of blocks per
// 256-bit step and an odd last block in one 128-bit step, so there is still no
// scalar tail. vecEvaluate16 evaluates the even and odd halves of the
// polynomial side by side. Results equal vec_ref.h byte for byte.
//
// Include only from units compiled with AVX2 enabled (*_avx2.cpp); internal
// linkage as in vec_ssse3.h. Sources and destinations need only the 16-byte
// alignment of the 128-bit versions: 256-bit accesses are unaligned ones.
#pragma once

#if !defined(__AVX2__)
#error "vec_avx2.h needs a unit compiled with AVX2 enabled"
#endif

#include <immintrin.h>

#include <cstdint>

#include "kernels/vec_ssse3.h"
#include "kernels/vec_tables.h"

namespace keldi::avx2 {
namespace {

inline __m256i loadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void storeU(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }

struct ScaleTables {
    __m256i u;
    __m256i v;
};

inline __m256i scale(const ScaleTables& t, __m256i s, __m256i mask) {
    const __m256i low = _mm256_and_si256(s, mask);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(s, 4), mask);
    return _mm256_xor_si256(_mm256_shuffle_epi8(t.u, low), _mm256_shuffle_epi8(t.v, high));
}

inline void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) {
    // Named rows rather than an array: nothing 256-bit may live on the stack,
    // whose 32-byte alignment Windows x64 code cannot count on.
    const __m256i r0 = both(ssse3::loadA(matrix)), r1 = both(ssse3::loadA(matrix + 16));
    const __m256i r2 = both(ssse3::loadA(matrix + 32)), r3 = both(ssse3::loadA(matrix + 48));
    const __m256i r4 = both(ssse3::loadA(matrix + 64)), r5 = both(ssse3::loadA(matrix + 80));
    const __m256i r6 = both(ssse3::loadA(matrix + 96)), r7 = both(ssse3::loadA(matrix + 112));
    const __m256i zero = _mm256_setzero_si256();
    const int32_t blocks = kernelBlocks(length);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        // As in the 128-bit version: bit i to the top by a 16-bit lane shift
        // of 7 - i, then a signed compare makes it a byte mask.
        __m256i s = loadU(src + 16 * b);
        __m256i acc = _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r7);
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r6));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r5));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r4));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r3));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r2));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r1));
        s = _mm256_slli_epi16(s, 1);
        acc = _mm256_xor_si256(acc, _mm256_and_si256(_mm256_cmpgt_epi8(zero, s), r0));
        storeU(dst + 16 * b, acc);
    }
    if (b < blocks) ssse3::vecBitMatrix(dst + 16 * b, src + 16 * b, 16, matrix);
}

inline void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) {
    const __m128i logTable = ssse3::loadA(kLog16.data()), mul9 = ssse3::mulRow(kCompositeConstant);
    const __m128i mask = ssse3::loadA(kNibbleMask.data());
    const __m256i logTable2 = both(logTable), mul92 = both(mul9), mask2 = both(mask);
    const int32_t blocks = kernelBlocks(length);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        // Both source blocks are read before their 128 bytes are written; in
        // place (src = dst + 3 * length) the writes reach source block b + 2
        // only when that block is past the last one.
        const __m256i s = loadU(src + 16 * b);
        const __m256i l = _mm256_and_si256(s, mask2);
        const __m256i h = _mm256_and_si256(_mm256_srli_epi16(s, 4), mask2);
        const __m256i r0 = _mm256_shuffle_epi8(logTable2, l);
        const __m256i r1 = _mm256_shuffle_epi8(logTable2, h);
        const __m256i r2 = _mm256_shuffle_epi8(logTable2, _mm256_shuffle_epi8(mul92, h));
        const __m256i r3 = _mm256_shuffle_epi8(logTable2, _mm256_xor_si256(l, h));
        uint8_t* out = dst + kNibbleLogBlockSize * b;
        storeU(out, _mm256_permute2x128_si256(r0, r1, 0x20));
        storeU(out + 32, _mm256_permute2x128_si256(r2, r3, 0x20));
        storeU(out + 64, _mm256_permute2x128_si256(r0, r1, 0x31));
        storeU(out + 96, _mm256_permute2x128_si256(r2, r3, 0x31));
    }
    if (b < blocks) {
        const ssse3::LogRows r = ssse3::logRows(ssse3::loadA(src + 16 * b), logTable, mul9, mask);
        uint8_t* out = dst + kNibbleLogBlockSize * b;
        ssse3::storeA(out + kRowLogLow, r.low);
        ssse3::storeA(out + kRowLogHigh, r.high);
        ssse3::storeA(out + kRowLogHigh9, r.high9);
        ssse3::storeA(out + kRowLogLowHigh, r.lowHigh);
    }
}

inline __m256i exp16(__m256i sum, __m256i expTable, __m256i fifteen) {
    return _mm256_shuffle_epi8(expTable, _mm256_sub_epi8(sum, _mm256_cmpgt_epi8(sum, fifteen)));
}

// Below this many coefficients the set-up of the split evaluation costs more
// than it saves.
inline constexpr int32_t kEvaluateSplitMinCount = 8;

// Horner's rule is a chain of dependent steps, one coefficient each, on 16
// lanes. Here the even and odd coefficients run side by side in the two
// 128-bit halves, p(b) = E(b^2) + b * O(b^2), so each 256-bit step takes two
// coefficients. The block must describe 16 elements (as vecLogNibbles writes
// it): b^2 is derived from it. The result then equals the 128-bit version's.
inline void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
    if (count < kEvaluateSplitMinCount) {
        ssse3::vecEvaluate16(dst, p, count, block);
        return;
    }
    const __m128i logTable = ssse3::loadA(kLog16.data()), expTable = ssse3::loadA(kExp16.data());
    const __m128i mask = ssse3::loadA(kNibbleMask.data()), fifteen = _mm_set1_epi8(15);
    const __m128i b0 = ssse3::loadA(block + kRowLogLow), b1 = ssse3::loadA(block + kRowLogHigh);
    const __m128i b2 = ssse3::loadA(block + kRowLogHigh9), b3 = ssse3::loadA(block + kRowLogLowHigh);

    // b^2 = b * b by the four products with a = b (its logarithms are B0, B1),
    // then its own NibbleLogBlock rows.
    const __m128i squareLow = _mm_xor_si128(ssse3::exp16(_mm_add_epi8(b0, b0), expTable, fifteen),
                                            ssse3::exp16(_mm_add_epi8(b1, b2), expTable, fifteen));
    const __m128i squareHigh = _mm_xor_si128(ssse3::exp16(_mm_add_epi8(b0, b1), expTable, fifteen),
                                             ssse3::exp16(_mm_add_epi8(b1, b3), expTable, fifteen));
    const __m256i q0 = both(_mm_shuffle_epi8(logTable, squareLow));
    const __m256i q1 = both(_mm_shuffle_epi8(logTable, squareHigh));
    const __m256i q2 = both(_mm_shuffle_epi8(logTable, _mm_shuffle_epi8(ssse3::mulRow(kCompositeConstant), squareHigh)));
    const __m256i q3 = both(_mm_shuffle_epi8(logTable, _mm_xor_si128(squareLow, squareHigh)));

    const __m256i logTable2 = both(logTable), expTable2 = both(expTable), mask2 = both(mask), fifteen2 = both(fifteen);
    // Byte 0 of each 128-bit half to all its lanes in the low half, byte 1 in
    // the high half: p[2k] feeds E, p[2k + 1] feeds O.
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                          1, 1, 1, 1, 1, 1);
    // E has steps = ceil(count / 2) coefficients, O one fewer when count is
    // odd; its missing top coefficient is 0 and p[count] is never read.
    const int32_t steps = (count + 1) / 2;
    const uint8_t topEven = p[2 * steps - 2];
    const uint8_t topOdd = (count & 1) ? 0 : p[2 * steps - 1];
    const __m256i top = _mm256_shuffle_epi8(_mm256_set1_epi16(static_cast<int16_t>(topEven | topOdd << 8)), pick);
    __m256i al = _mm256_and_si256(top, mask2);
    __m256i ah = _mm256_and_si256(_mm256_srli_epi16(top, 4), mask2);
    for (int32_t k = steps - 2; k >= 0; --k) {
        const __m256i logLow = _mm256_shuffle_epi8(logTable2, al);
        const __m256i logHigh = _mm256_shuffle_epi8(logTable2, ah);
        const __m256i t0 = exp16(_mm256_add_epi8(logLow, q0), expTable2, fifteen2);
        const __m256i t1 = exp16(_mm256_add_epi8(logLow, q1), expTable2, fifteen2);
        const __m256i t2 = exp16(_mm256_add_epi8(logHigh, q2), expTable2, fifteen2);
        const __m256i t3 = exp16(_mm256_add_epi8(logHigh, q3), expTable2, fifteen2);
        const int pair = p[2 * k] | p[2 * k + 1] << 8;
        const __m256i coefficients = _mm256_shuffle_epi8(_mm256_set1_epi16(static_cast<int16_t>(pair)), pick);
        al = _mm256_xor_si256(_mm256_and_si256(coefficients, mask2), _mm256_xor_si256(t0, t2));
        ah = _mm256_xor_si256(_mm256_and_si256(_mm256_srli_epi16(coefficients, 4), mask2), _mm256_xor_si256(t1, t3));
    }

    // p(b) = E(b^2) + b * O(b^2), the last product with the block's own rows.
    const __m128i oddLow = _mm256_extracti128_si256(al, 1), oddHigh = _mm256_extracti128_si256(ah, 1);
    const __m128i logLow = _mm_shuffle_epi8(logTable, oddLow), logHigh = _mm_shuffle_epi8(logTable, oddHigh);
    const __m128i low = _mm_xor_si128(_mm256_castsi256_si128(al),
                                      _mm_xor_si128(ssse3::exp16(_mm_add_epi8(logLow, b0), expTable, fifteen),
                                                    ssse3::exp16(_mm_add_epi8(logHigh, b2), expTable, fifteen)));
    const __m128i high = _mm_xor_si128(_mm256_castsi256_si128(ah),
                                       _mm_xor_si128(ssse3::exp16(_mm_add_epi8(logLow, b1), expTable, fifteen),
                                                     ssse3::exp16(_mm_add_epi8(logHigh, b3), expTable, fifteen)));
    ssse3::storeU(dst, _mm_or_si128(_mm_slli_epi16(high, 4), low));
}

inline void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ssse3::ScaleTables t1 = ssse3::makeScaleTables(c);
    const ScaleTables t2{both(t1.u), both(t1.v)};
    const __m128i mask = ssse3::loadA(kNibbleMask.data());
    const __m256i mask2 = both(mask);
    const int32_t blocks = kernelBlocks(length);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) storeU(dst + 16 * b, scale(t2, loadU(src + 16 * b), mask2));
    if (b < blocks) ssse3::storeU(dst + 16 * b, ssse3::scale(t1, ssse3::loadU(src + 16 * b), mask));
}

inline void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ssse3::ScaleTables t1 = ssse3::makeScaleTables(c);
    const ScaleTables t2{both(t1.u), both(t1.v)};
    const __m128i mask = ssse3::loadA(kNibbleMask.data());
    const __m256i mask2 = both(mask);
    const int32_t blocks = kernelBlocks(length);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2)
        storeU(dst + 16 * b, _mm256_xor_si256(loadU(dst + 16 * b), scale(t2, loadU(src + 16 * b), mask2)));
    if (b < blocks)
        ssse3::storeU(dst + 16 * b,
                      _mm_xor_si128(ssse3::loadU(dst + 16 * b), ssse3::scale(t1, ssse3::loadU(src + 16 * b), mask)));
}

inline void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) {
    const int32_t zeroBlocks = kernelBlocks(int64_t{ls} + nq - 1);
    int32_t b = 0;
    for (; b + 2 <= zeroBlocks; b += 2) storeU(dst + 16 * b, _mm256_setzero_si256());
    if (b < zeroBlocks) ssse3::storeU(dst + 16 * b, _mm_setzero_si128());
    for (int32_t t = 0; t < nq; ++t)
        if (q[t] != 0) vecScaleAdd(dst + t, src, ls, q[t]);
}

inline void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) {
    const ssse3::ScaleTables t1 = ssse3::makeScaleTables(c);
    const ScaleTables t2{both(t1.u), both(t1.v)};
    const __m128i mask = ssse3::loadA(kNibbleMask.data());
    const __m256i mask2 = both(mask);
    const int32_t blocks = kernelBlocks(int64_t{length} + 1);
    __m256i previous = _mm256_setzero_si256();
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const __m256i current = loadU(buf + 16 * b);
        // Byte shifts work within 128-bit lanes: pair each lane with the
        // lane before it ([previous high, current low]) and shift by one.
        const __m256i before = _mm256_permute2x128_si256(previous, current, 0x21);
        const __m256i shifted = _mm256_alignr_epi8(current, before, 15);
        storeU(buf + 16 * b, _mm256_xor_si256(current, scale(t2, shifted, mask2)));
        previous = current;
    }
    if (b < blocks) {
        const __m128i current = ssse3::loadA(buf + 16 * b);
        const __m128i shifted = _mm_alignr_epi8(current, _mm256_extracti128_si256(previous, 1), 15);
        ssse3::storeA(buf + 16 * b, _mm_xor_si128(current, ssse3::scale(t1, shifted, mask)));
    }
}

}  // namespace
}  // namespace keldi::avx2
