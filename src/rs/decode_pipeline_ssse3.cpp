// The decoders' fast path with the SSSE3 kernels inlined (this unit is
// compiled with SSSE3 enabled and is only entered when the processor has it).
#include "kernels/vec_ssse3.h"
#include "rs/decode_pipeline.h"

namespace keldi {
namespace {

// Horner's rule of vecEvaluate16 with several dependency chains in flight:
// one step of a chain is about ten instructions deep but its blocks are
// independent, so interleaving two chains keeps the shuffle units busy. The
// steps are vecEvaluate16's own (simd::mulAdd), so the results are equal.
using R = simd::Ssse3Registers;
using Nibbles = simd::Nibbles<R>;
using LogRows = simd::LogRows<R>;

struct EvalConstants {
    __m128i logTable, expTable, mask, broadcast, fifteen;
};

inline EvalConstants evalConstants() {
    return EvalConstants{R::table16(kLog16.data()), R::table16(kExp16.data()), R::table16(kNibbleMask.data()),
                         R::table16(kZeroShuffle.data()), R::broadcast(15)};
}

// v in every lane, its nibbles apart.
inline Nibbles broadcastSplit(uint8_t v, const EvalConstants& c) {
    return simd::split<R>(R::shuffle(_mm_cvtsi32_si128(v), c.broadcast), c.mask);
}

inline LogRows blockRows(const uint8_t* block) {
    return LogRows{R::loadA(block + kRowLogLow), R::loadA(block + kRowLogHigh), R::loadA(block + kRowLogHigh9),
                   R::loadA(block + kRowLogLowHigh)};
}

// a * b + coefficient for the 16 elements b of a NibbleLogBlock.
inline Nibbles mulAdd(const Nibbles& a, const uint8_t* block, const Nibbles& coefficient, const EvalConstants& c) {
    return simd::mulAdd<R>(a, blockRows(block), coefficient, c.logTable, c.expTable, c.fifteen);
}

inline void storeJoined(uint8_t* dst, const Nibbles& a) { R::storeU(dst, simd::join<R>(a)); }

// p at blocks b and b + 1.
inline void evaluateTwoBlocks(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* blocks,
                              const EvalConstants& c) {
    Nibbles a0 = broadcastSplit(p[count - 1], c);
    Nibbles a1 = a0;
    for (int32_t i = count - 2; i >= 0; --i) {
        const Nibbles coefficient = broadcastSplit(p[i], c);
        a0 = mulAdd(a0, blocks, coefficient, c);
        a1 = mulAdd(a1, blocks + kNibbleLogBlockSize, coefficient, c);
    }
    storeJoined(dst, a0);
    storeJoined(dst + 16, a1);
}

// a * b for the 16 lanes, b given by its four NibbleLogBlock rows.
inline __m128i mulLanes(__m128i a, const LogRows& b, const EvalConstants& c) {
    const Nibbles n = simd::split<R>(a, c.mask);
    return simd::join<R>(
        simd::mulLogs<R>(R::shuffle(c.logTable, n.low), R::shuffle(c.logTable, n.high), b, c.expTable, c.fifteen));
}

// Exclusive-or of the 16 lanes.
inline uint8_t sumLanes(__m128i v) {
    v = _mm_xor_si128(v, _mm_srli_si128(v, 8));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 4));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 2));
    v = _mm_xor_si128(v, _mm_srli_si128(v, 1));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

// The kernels inlined from vec_ssse3.h, plus fused evaluations that the
// pipeline picks up in their place.
struct Ssse3Kernels {
#define KELDI_INLINE_KERNEL(name, params, args) \
    static void name params { ssse3::name args; }
    KELDI_KERNEL_LIST(KELDI_INLINE_KERNEL)
#undef KELDI_INLINE_KERNEL

    static void evaluateBlocks(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* blocks, int32_t nBlocks) {
        const EvalConstants c = evalConstants();
        int32_t b = 0;
        for (; b + 2 <= nBlocks; b += 2) evaluateTwoBlocks(dst + 16 * b, p, count, blocks + 64 * b, c);
        if (b < nBlocks) ssse3::vecEvaluate16(dst + 16 * b, p, count, blocks + 64 * b);
    }

    // S_1..S_d of the 256-byte received polynomial (composite values, byte
    // 255 zero), beta_j = gamma^t with t = firstLog + j - 1. Instead of 16
    // lanes of Horner's rule with a different multiplier per lane, it uses
    // R(x) = sum_r x^r R_r(x^16), R_r(y) = sum_q R[16 q + r] y^q: for one
    // point the 16 values R_r(beta^16) take one Horner pass over the 16
    // blocks of R with the single multiplier beta^16 (two shuffle tables, as
    // in vecScale), then lane r is multiplied by beta^r and the lanes are
    // summed. The powers beta^r of the next point are those of this one times
    // gamma^r (compositeExp[0..15]). About a third of the work of the
    // lane-wise evaluation, with the same results.
    static void syndromes(uint8_t* dst, const uint8_t* received, int32_t d, int32_t firstLog,
                          const uint8_t* compositeExp) {
        const EvalConstants c = evalConstants();
        const __m128i mul9 = ssse3::mulRow(kCompositeConstant);
        const ssse3::LogRows step = ssse3::logRows(ssse3::loadA(compositeExp), c.logTable, mul9, c.mask);
        alignas(16) uint8_t first[16];
        for (int32_t r = 0; r < 16; ++r) first[r] = compositeExp[(firstLog * r) % 255];
        __m128i powers = ssse3::loadA(first);
        // Four points per pass over R, so that their Horner chains overlap.
        constexpr int32_t kPoints = 4;
        for (int32_t j0 = 0; j0 < d; j0 += kPoints) {
            ssse3::ScaleTables tables[kPoints];
            __m128i acc[kPoints];
            for (int32_t i = 0; i < kPoints; ++i) {
                const int32_t t = (firstLog + j0 + i) % 255;
                tables[i] = ssse3::makeScaleTables(compositeExp[(16 * t) % 255]);
                acc[i] = ssse3::loadA(received + 240);
            }
            for (int32_t q = 14; q >= 0; --q) {
                const __m128i block = ssse3::loadA(received + 16 * q);
                for (int32_t i = 0; i < kPoints; ++i)
                    acc[i] = _mm_xor_si128(ssse3::scale(tables[i], acc[i], c.mask), block);
            }
            for (int32_t i = 0; i < kPoints && j0 + i < d; ++i) {
                dst[j0 + i] = sumLanes(mulLanes(acc[i], ssse3::logRows(powers, c.logTable, mul9, c.mask), c));
                powers = mulLanes(powers, step, c);
            }
        }
    }

    // a and b at one block, the shorter one with leading zero coefficients
    // (which change nothing in Horner's rule).
    static void evaluatePair(uint8_t* dstA, const uint8_t* a, int32_t countA, uint8_t* dstB, const uint8_t* b,
                             int32_t countB, const uint8_t* block) {
        const EvalConstants c = evalConstants();
        const int32_t count = countA > countB ? countA : countB;
        auto coefficientA = [&](int32_t i) { return i < countA ? a[i] : uint8_t{0}; };
        auto coefficientB = [&](int32_t i) { return i < countB ? b[i] : uint8_t{0}; };
        Nibbles accA = broadcastSplit(coefficientA(count - 1), c);
        Nibbles accB = broadcastSplit(coefficientB(count - 1), c);
        for (int32_t i = count - 2; i >= 0; --i) {
            accA = mulAdd(accA, block, broadcastSplit(coefficientA(i), c), c);
            accB = mulAdd(accB, block, broadcastSplit(coefficientB(i), c), c);
        }
        storeJoined(dstA, accA);
        storeJoined(dstB, accB);
    }
};

}  // namespace

Status decodeFastSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                       uint8_t* workBuffer) {
    return decodeWith(solver, CompositeRep<Ssse3Kernels>(ctx, Ssse3Kernels{}), erasures, e, codeword, ctx, workBuffer);
}

}  // namespace keldi
