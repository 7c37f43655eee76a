// The decoders' fast path with the AVX2 kernels inlined (this unit is compiled
// with AVX2 enabled and is only entered when the processor has it). Besides
// the 256-bit kernels of vec_avx2.h, the kernel type brings the fused steps of
// decode_steps_simd.h at 32 bytes (two syndrome points per register, 32
// Chien points per Horner chain) and Forney's evaluations with Omega and
// Psi' side by side in the two halves of one register.
#include "kernels/vec_avx2.h"
#include "rs/decode_pipeline.h"
#include "rs/decode_steps_simd.h"

namespace keldi {
namespace {

using R = simd::Avx2Registers;
using H = simd::Ssse3Registers;

struct Avx2Kernels : simd::FusedSteps<R, avx2::vecBitMatrix> {
#define KELDI_INLINE_KERNEL(name, params, args) \
    static void name params { avx2::name args; }
    KELDI_KERNEL_LIST(KELDI_INLINE_KERNEL)
#undef KELDI_INLINE_KERNEL

    // Omega (countA coefficients) and Psi' (countB) at X^-1 = gamma^(n - j)
    // for the listed j, 16 entries per group: the group's points go to both
    // halves of the rows, Omega's coefficient to the low half of each step's
    // coefficient and Psi''s to the high half, so one Horner chain evaluates
    // both; the shorter polynomial has leading zero coefficients, which
    // change nothing. Writes 16 values per group to each destination.
    static void forneyValues(uint8_t* omegaValues, const uint8_t* a, int32_t countA, uint8_t* psiValues,
                             const uint8_t* b, int32_t countB, const uint8_t* list, int32_t entries, int32_t n,
                             const uint8_t* compositeExp) {
        const simd::LogConstants<H> h;
        const simd::LogConstants<R> c;
        const int32_t count = countA > countB ? countA : countB;
        // Byte 0 of each half to all its lanes: the low half takes the low
        // byte of a 16-bit broadcast (Omega's), the high half the high one.
        const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1);
        auto coefficient = [&](int32_t i) {
            const uint32_t low = i < countA ? a[i] : 0u, high = i < countB ? b[i] : 0u;
            return simd::split<R>(R::shuffle(_mm256_set1_epi16(static_cast<int16_t>(low | high << 8)), pick), c.mask);
        };
        auto rowsOf = [&](int32_t g) {
            alignas(16) uint8_t points[16];
            H::storeA(points, H::zero());
            const int32_t inGroup = entries - 16 * g < 16 ? entries - 16 * g : 16;
            for (int32_t t = 0; t < inGroup; ++t) points[t] = compositeExp[n - list[16 * g + t]];
            const simd::LogRows<H> r = simd::logRows<H>(H::loadA(points), h.logTable, h.mul9, h.mask);
            return simd::LogRows<R>{R::fromBlock(r.low), R::fromBlock(r.high), R::fromBlock(r.high9),
                                    R::fromBlock(r.lowHigh)};
        };
        auto store = [&](int32_t g, const simd::Nibbles<R>& acc) {
            const __m256i v = simd::join<R>(acc);
            H::storeU(omegaValues + 16 * g, _mm256_castsi256_si128(v));
            H::storeU(psiValues + 16 * g, _mm256_extracti128_si256(v, 1));
        };
        // Two groups per pass, so that their chains overlap.
        int32_t g = 0;
        for (; 16 * (g + 1) < entries; g += 2) {
            const simd::LogRows<R> r0 = rowsOf(g), r1 = rowsOf(g + 1);
            simd::Nibbles<R> acc0 = coefficient(count - 1), acc1 = acc0;
            for (int32_t i = count - 2; i >= 0; --i) {
                const simd::Nibbles<R> k = coefficient(i);
                acc0 = simd::mulAdd<R>(acc0, r0, k, c.logTable, c.expTable, c.fifteen);
                acc1 = simd::mulAdd<R>(acc1, r1, k, c.logTable, c.expTable, c.fifteen);
            }
            store(g, acc0);
            store(g + 1, acc1);
        }
        if (16 * g < entries) {
            const simd::LogRows<R> r0 = rowsOf(g);
            simd::Nibbles<R> acc = coefficient(count - 1);
            for (int32_t i = count - 2; i >= 0; --i)
                acc = simd::mulAdd<R>(acc, r0, coefficient(i), c.logTable, c.expTable, c.fifteen);
            store(g, acc);
        }
    }
};

}  // namespace

Status decodeFastAvx2(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                      uint8_t* workBuffer) {
    return decodeWith(solver, CompositeRep<Avx2Kernels>(ctx, Avx2Kernels{}), erasures, e, codeword, ctx, workBuffer);
}

}  // namespace keldi
