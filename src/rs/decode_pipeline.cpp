// The two Reed-Solomon decoders: their work-buffer sizes, argument checks, the
// choice of path, and the instantiations of the pipeline (decode_pipeline.h)
// for the generic path and for the fast path with the reference kernels.
#include "rs/decode_pipeline.h"

#include "kernels/cpu.h"
#include "kernels/kernels.h"

using namespace keldi;

namespace {

// Checks common to both decoders, then the path.
Status decode(KeySolver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
              const RSDecodeContext_8u* coder, uint8_t* workBuffer) {
    if (codeword == nullptr || coder == nullptr || workBuffer == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(coder, kTagDecoder)) return STATUS_CONTEXT_MISMATCH;
    const DecoderView ctx = viewDecoder(coder);
    int32_t e = 0;
    if (erasures != nullptr && erasureCount != 0) {
        if (erasureCount < 0 || erasureCount > ctx.n - ctx.k) return STATUS_BAD_ARGUMENT;
        for (int32_t i = 0; i < erasureCount; ++i)
            if (erasures[i] < 0 || erasures[i] >= ctx.n) return STATUS_BAD_ARGUMENT;
        e = erasureCount;
    }
    if (ctx.toComposite == nullptr) {
        // Bytes that are not field elements would index past the field's
        // tables: refused before anything is written.
        const int32_t order = viewField(ctx.field).order;
        for (int32_t i = 0; i < ctx.n; ++i)
            if (codeword[i] >= order) return STATUS_OUT_OF_RANGE;
        return decodeGeneric(solver, erasures, e, codeword, ctx, workBuffer);
    }
    return decodeFastAt(cpuLevel(), solver, erasures, e, codeword, ctx, workBuffer);
}

Status bufferSize(const RSDecodeContext_8u* coder, int32_t* size, KeySolver solver) {
    if (coder == nullptr || size == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(coder, kTagDecoder)) return STATUS_CONTEXT_MISMATCH;
    const DecoderView ctx = viewDecoder(coder);
    *size = decodeBufferSize(solver, ctx.n, ctx.k);
    return STATUS_OK;
}

}  // namespace

namespace keldi {

Status decodeGeneric(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                     uint8_t* workBuffer) {
    return decodeWith(solver, GenericRep(ctx), erasures, e, codeword, ctx, workBuffer);
}

Status decodeFastAt(CpuLevel level, KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                    const DecoderView& ctx, uint8_t* workBuffer) {
    // Each vector level has its unit; without SSSE3, the reference kernels
    // through their set.
    if (level >= CpuLevel::Avx2) return decodeFastAvx2(solver, erasures, e, codeword, ctx, workBuffer);
    if (level == CpuLevel::Ssse3) return decodeFastSsse3(solver, erasures, e, codeword, ctx, workBuffer);
    const CompositeRep<KernelSetKernels> rep(ctx, KernelSetKernels{&kScalarKernels});
    return decodeWith(solver, rep, erasures, e, codeword, ctx, workBuffer);
}

}  // namespace keldi

extern "C" {

Status rsDecodeBMGetBufferSize(const RSDecodeContext_8u* coder, int32_t* size) {
    return bufferSize(coder, size, KeySolver::BerlekampMassey);
}

Status rsDecodeEEGetBufferSize(const RSDecodeContext_8u* coder, int32_t* size) {
    return bufferSize(coder, size, KeySolver::Euclid);
}

Status rsDecodeBM(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword, const RSDecodeContext_8u* coder,
                  uint8_t* workBuffer) {
    return decode(KeySolver::BerlekampMassey, erasures, erasureCount, codeword, coder, workBuffer);
}

Status rsDecodeEE(const int32_t* erasures, int32_t erasureCount, uint8_t* codeword, const RSDecodeContext_8u* coder,
                  uint8_t* workBuffer) {
    return decode(KeySolver::Euclid, erasures, erasureCount, codeword, coder, workBuffer);
}

}  // extern "C"
