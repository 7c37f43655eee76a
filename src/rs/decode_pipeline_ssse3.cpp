// The decoders' fast path with the SSSE3 kernels inlined (this unit is
// compiled with SSSE3 enabled and is only entered when the processor has it).
// The kernel type adds the fused steps of decode_steps_simd.h at 16 bytes and
// Forney's evaluations as two interleaved chains.
#include "kernels/vec_ssse3.h"
#include "rs/decode_pipeline.h"
#include "rs/decode_steps_simd.h"

namespace keldi {
namespace {

// Horner's rule of vecEvaluate16 with two dependency chains in flight (Omega
// and Psi'): one step of a chain is about ten instructions deep, so
// interleaving two keeps the shuffle units busy. The steps are
// vecEvaluate16's own (simd::mulAdd), so the results are equal.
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

// The kernels inlined from vec_ssse3.h, plus fused steps that the pipeline
// picks up in their place.
struct Ssse3Kernels : simd::FusedSteps<R, ssse3::vecBitMatrix> {
#define KELDI_INLINE_KERNEL(name, params, args) \
    static void name params { ssse3::name args; }
    KELDI_KERNEL_LIST(KELDI_INLINE_KERNEL)
#undef KELDI_INLINE_KERNEL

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
