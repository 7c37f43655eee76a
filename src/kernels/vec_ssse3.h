// The seven byte-vector kernels with 128-bit SSSE3 byte shuffles.
//
// Products come from 16-entry table shuffles indexed by nibbles; a zero
// factor is handled by the 0xC0 logarithm (a shuffle index with its top bit
// set yields 0), never by a branch; every loop runs over whole 16-byte blocks
// with no scalar tail. vec_ref.h holds the same computations lane by lane.
//
// Include only from units compiled with SSSE3 enabled (*_ssse3.cpp,
// *_avx2.cpp). Internal linkage, so each unit inlines or keeps its own copy
// built with its own flags (see vec_tables.h).
#pragma once

#if !defined(__SSSE3__)
#error "vec_ssse3.h needs a unit compiled with SSSE3 enabled"
#endif

#include <tmmintrin.h>

#include <cstdint>

#include "kernels/vec_tables.h"

namespace keldi::ssse3 {
namespace {

inline __m128i loadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeA(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void storeU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i mulRow(uint8_t a) { return loadA(kMul16.data() + 16 * a); }

// exp16 of 16 logarithm sums: sums with the top bit set (a zero factor) give
// 0 through the shuffle; sums 16..28 are reduced by 15, which for the index's
// low four bits is the same as adding 1.
inline __m128i exp16(__m128i sum, __m128i expTable, __m128i fifteen) {
    return _mm_shuffle_epi8(expTable, _mm_sub_epi8(sum, _mm_cmpgt_epi8(sum, fifteen)));
}

// "Multiply by c" as two shuffle tables: c*s = U[s_l] ^ V[s_h].
struct ScaleTables {
    __m128i u;
    __m128i v;
};

inline ScaleTables makeScaleTables(uint8_t c) {
    const ScaleRows r = scaleRows(c);
    // Row entries are below 16, so a 16-bit lane shift by 4 moves each into
    // its byte's high nibble without crossing into the next byte.
    return ScaleTables{_mm_or_si128(_mm_slli_epi16(mulRow(r.uHigh), 4), mulRow(r.uLow)),
                       _mm_or_si128(_mm_slli_epi16(mulRow(r.vHigh), 4), mulRow(r.vLow))};
}

inline __m128i scale(const ScaleTables& t, __m128i s, __m128i mask) {
    const __m128i low = _mm_and_si128(s, mask);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(s, 4), mask);
    return _mm_xor_si128(_mm_shuffle_epi8(t.u, low), _mm_shuffle_epi8(t.v, high));
}

inline void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) {
    const __m128i r0 = loadA(matrix), r1 = loadA(matrix + 16), r2 = loadA(matrix + 32), r3 = loadA(matrix + 48);
    const __m128i r4 = loadA(matrix + 64), r5 = loadA(matrix + 80), r6 = loadA(matrix + 96), r7 = loadA(matrix + 112);
    const __m128i zero = _mm_setzero_si128();
    const int32_t blocks = kernelBlocks(length);
    for (int32_t b = 0; b < blocks; ++b) {
        // Shifting 16-bit lanes left by 7 - i brings bit i of every byte to
        // that byte's top bit (bits crossing from the low byte never get that
        // far); the signed compare turns the top bit into a byte mask.
        __m128i s = loadA(src + 16 * b);
        __m128i acc = _mm_and_si128(_mm_cmplt_epi8(s, zero), r7);
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r6));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r5));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r4));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r3));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r2));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r1));
        s = _mm_slli_epi16(s, 1);
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_cmplt_epi8(s, zero), r0));
        storeA(dst + 16 * b, acc);
    }
}

// The four rows of one NibbleLogBlock for 16 source bytes.
struct LogRows {
    __m128i low, high, high9, lowHigh;
};

inline LogRows logRows(__m128i s, __m128i logTable, __m128i mul9, __m128i mask) {
    const __m128i l = _mm_and_si128(s, mask);
    const __m128i h = _mm_and_si128(_mm_srli_epi16(s, 4), mask);
    return LogRows{_mm_shuffle_epi8(logTable, l), _mm_shuffle_epi8(logTable, h),
                   _mm_shuffle_epi8(logTable, _mm_shuffle_epi8(mul9, h)),
                   _mm_shuffle_epi8(logTable, _mm_xor_si128(l, h))};
}

inline void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) {
    const __m128i logTable = loadA(kLog16.data()), mul9 = mulRow(kCompositeConstant), mask = loadA(kNibbleMask.data());
    const int32_t blocks = kernelBlocks(length);
    for (int32_t b = 0; b < blocks; ++b) {
        // The source block is in a register before its 64 bytes are written,
        // which is what makes expansion in place (src = dst + 3 * length) safe.
        const LogRows r = logRows(loadA(src + 16 * b), logTable, mul9, mask);
        uint8_t* out = dst + kNibbleLogBlockSize * b;
        storeA(out + kRowLogLow, r.low);
        storeA(out + kRowLogHigh, r.high);
        storeA(out + kRowLogHigh9, r.high9);
        storeA(out + kRowLogLowHigh, r.lowHigh);
    }
}

inline void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
    const __m128i logTable = loadA(kLog16.data()), expTable = loadA(kExp16.data());
    const __m128i mask = loadA(kNibbleMask.data()), broadcast = loadA(kZeroShuffle.data());
    const __m128i fifteen = _mm_set1_epi8(15);
    const __m128i b0 = loadA(block + kRowLogLow), b1 = loadA(block + kRowLogHigh);
    const __m128i b2 = loadA(block + kRowLogHigh9), b3 = loadA(block + kRowLogLowHigh);
    // Horner's rule; the accumulator stays split into nibbles between steps.
    const __m128i top = _mm_shuffle_epi8(_mm_cvtsi32_si128(p[count - 1]), broadcast);
    __m128i al = _mm_and_si128(top, mask);
    __m128i ah = _mm_and_si128(_mm_srli_epi16(top, 4), mask);
    for (int32_t i = count - 2; i >= 0; --i) {
        const __m128i logLow = _mm_shuffle_epi8(logTable, al);
        const __m128i logHigh = _mm_shuffle_epi8(logTable, ah);
        const __m128i t0 = exp16(_mm_add_epi8(logLow, b0), expTable, fifteen);   // a_l * b_l
        const __m128i t1 = exp16(_mm_add_epi8(logLow, b1), expTable, fifteen);   // a_l * b_h
        const __m128i t2 = exp16(_mm_add_epi8(logHigh, b2), expTable, fifteen);  // a_h * 9 b_h
        const __m128i t3 = exp16(_mm_add_epi8(logHigh, b3), expTable, fifteen);  // a_h * (b_l + b_h)
        const __m128i coefficient = _mm_shuffle_epi8(_mm_cvtsi32_si128(p[i]), broadcast);
        al = _mm_xor_si128(_mm_and_si128(coefficient, mask), _mm_xor_si128(t0, t2));
        ah = _mm_xor_si128(_mm_and_si128(_mm_srli_epi16(coefficient, 4), mask), _mm_xor_si128(t1, t3));
    }
    // Stored after the last coefficient was read: dst may overlap p.
    storeU(dst, _mm_or_si128(_mm_slli_epi16(ah, 4), al));
}

inline void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const __m128i mask = loadA(kNibbleMask.data());
    const int32_t blocks = kernelBlocks(length);
    for (int32_t b = 0; b < blocks; ++b) storeU(dst + 16 * b, scale(t, loadU(src + 16 * b), mask));
}

inline void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const __m128i mask = loadA(kNibbleMask.data());
    const int32_t blocks = kernelBlocks(length);
    for (int32_t b = 0; b < blocks; ++b)
        storeU(dst + 16 * b, _mm_xor_si128(loadU(dst + 16 * b), scale(t, loadU(src + 16 * b), mask)));
}

inline void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) {
    const int32_t zeroBlocks = kernelBlocks(int64_t{ls} + nq - 1);
    for (int32_t b = 0; b < zeroBlocks; ++b) storeU(dst + 16 * b, _mm_setzero_si128());
    // Whole source blocks land at offset t: the caller keeps src zero from ls
    // to the block end, so those bytes add nothing inside the result.
    for (int32_t t = 0; t < nq; ++t)
        if (q[t] != 0) vecScaleAdd(dst + t, src, ls, q[t]);
}

inline void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const __m128i mask = loadA(kNibbleMask.data());
    const int32_t blocks = kernelBlocks(int64_t{length} + 1);
    __m128i previous = _mm_setzero_si128();
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i current = loadA(buf + 16 * b);
        // The block moved up one byte, lane 0 from the previous block's old
        // last byte.
        const __m128i shifted = _mm_alignr_epi8(current, previous, 15);
        storeA(buf + 16 * b, _mm_xor_si128(current, scale(t, shifted, mask)));
        previous = current;
    }
}

}  // namespace
}  // namespace keldi::ssse3
