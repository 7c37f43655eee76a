// The two Reed-Solomon decoders: their work-buffer sizes, argument checks, the
// choice of path, and the instantiations of the pipeline (decode_pipeline.h)
// for the generic path and for the fast path with the reference kernels.
#include "rs/decode_pipeline.h"

#include <cstring>

#include "rs/decode_generic.h"

#include "kernels/cpu.h"
#include "kernels/kernels.h"

using namespace keldi;

namespace {

// The longest code of a field with m < 8.
constexpr int32_t kMaxGenericLength = 127;

// Every byte below the order, a power of two: the union of the bytes has no
// bit at or above m. Codes of 4 to 16 symbols are read as two overlapping
// words.
template <class Word>
bool endsBelow(const uint8_t* bytes, int32_t n, int32_t order) {
    Word head, tail;
    std::memcpy(&head, bytes, sizeof head);
    std::memcpy(&tail, bytes + n - static_cast<int32_t>(sizeof(Word)), sizeof tail);
    const Word high = static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF * static_cast<uint8_t>(256 - order));
    return ((head | tail) & high) == 0;
}

bool elementsOnly(const uint8_t* bytes, int32_t n, int32_t order) {
    if (n >= 8 && n <= 16) return endsBelow<uint64_t>(bytes, n, order);
    if (n >= 4 && n < 8) return endsBelow<uint32_t>(bytes, n, order);
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) bits |= bytes[i];
    return bits < static_cast<uint32_t>(order);
}

// A word with bytes outside the field: refused when such a byte is not
// erased. An erased byte's value takes no part in the result (the erasure
// factors absorb whatever it holds), so a word whose outside bytes are all
// erased is decoded as a copy holding 0 there; on success the whole
// corrected copy is the result, on failure the word stays as given.
Status decodeWithOutsideBytes(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                              const DecoderView& ctx, uint8_t* workBuffer) {
    const int32_t n = ctx.n;
    const int32_t order = viewField(ctx.field).order;
    bool erased[kMaxGenericLength] = {};
    for (int32_t i = 0; i < e; ++i) erased[erasures[i]] = true;
    uint8_t copy[kMaxGenericLength];
    for (int32_t i = 0; i < n; ++i) {
        if (codeword[i] < order) {
            copy[i] = codeword[i];
        } else if (erased[i]) {
            copy[i] = 0;
        } else {
            return STATUS_OUT_OF_RANGE;
        }
    }
    const Status s = decodeGeneric(solver, erasures, e, copy, ctx, workBuffer);
    if (s == STATUS_OK) std::memcpy(codeword, copy, static_cast<std::size_t>(n));
    return s;
}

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
        // tables: the pipeline only sees words of elements.
        if (!elementsOnly(codeword, ctx.n, viewField(ctx.field).order))
            return decodeWithOutsideBytes(solver, erasures, e, codeword, ctx, workBuffer);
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
    return decodeGenericAt(cpuLevel(), solver, erasures, e, codeword, ctx, workBuffer);
}

Status decodeGenericAt(CpuLevel level, KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                       const DecoderView& ctx, uint8_t* workBuffer) {
    // A GF(2^8) context holds the fast path's tables instead of ours.
    if (ctx.toComposite != nullptr) {
        const GenericRep<LogTables> rep(ctx, logTablesOf(viewField(ctx.field)));
        return decodeWith(solver, rep, erasures, e, codeword, ctx, workBuffer);
    }
    if (level >= CpuLevel::Ssse3) return decodeGenericSsse3(solver, erasures, e, codeword, ctx, workBuffer);
    const GenericRep<ZeroLogTables> rep(ctx, zeroLogTablesOf(ctx));
    return decodeWith(solver, rep, erasures, e, codeword, ctx, workBuffer);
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
