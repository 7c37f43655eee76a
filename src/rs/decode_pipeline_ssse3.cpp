// The decoders' fast path with the SSSE3 kernels inlined (this unit is
// compiled with SSSE3 enabled and is only entered when the processor has it).
#include "kernels/vec_ssse3.h"
#include "rs/decode_pipeline.h"

namespace keldi {
namespace {

struct Ssse3Kernels {
    static void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) {
        ssse3::vecBitMatrix(dst, src, length, matrix);
    }
    static void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) {
        ssse3::vecLogNibbles(dst, src, length);
    }
    static void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
        ssse3::vecEvaluate16(dst, p, count, block);
    }
    static void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
        ssse3::vecScale(dst, src, length, c);
    }
    static void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
        ssse3::vecScaleAdd(dst, src, length, c);
    }
    static void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) {
        ssse3::vecPolyMul(dst, src, ls, q, nq);
    }
    static void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) { ssse3::vecMulLinear(buf, length, c); }
};

}  // namespace

Status decodeFastSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                       const DecoderView& ctx, uint8_t* workBuffer) {
    const Ssse3Kernels k{};
    return solver == KeySolver::Euclid
               ? decodeFast<KeySolver::Euclid>(erasures, e, codeword, ctx, workBuffer, k)
               : decodeFast<KeySolver::BerlekampMassey>(erasures, e, codeword, ctx, workBuffer, k);
}

}  // namespace keldi
