// The two Reed-Solomon decoders: their work-buffer sizes, argument checks, the
// choice of path, the generic path (fields with m < 8, through the field's own
// tables) and the fast path with the scalar reference kernels. The pipeline
// steps and why a STATUS_OK result is always a codeword: decode_pipeline.h.
//
// Generic work buffer, from its first byte: received (n), syndrome (BM: d + 1;
// EE: e + d + 1), evaluator (d + 1), locator (d + 1), and for the Euclidean
// decoder the modulus (d + 2). Corrections go into the received polynomial,
// which is written back to the codeword only on success.
#include "rs/decode_pipeline.h"

#include "kernels/cpu.h"
#include "kernels/kernels.h"

using namespace keldi;

namespace {

// p(x) at alpha^i by Horner's rule, logarithm of the point given.
inline uint8_t evaluateAt(const LogTables& t, const uint8_t* p, int32_t degree, int32_t logPoint) {
    uint8_t acc = p[degree];
    for (int32_t u = degree - 1; u >= 0; --u) {
        if (acc != 0) {
            int32_t l = t.log[acc] + logPoint;
            if (l >= t.n) l -= t.n;
            acc = t.exp[l];
        }
        acc ^= p[u];
    }
    return acc;
}

// In place: p(x) becomes (1 + X x) p(x), new top coefficient first.
inline void mulLinearGeneric(const LogTables& t, WorkPoly& p, uint8_t x) {
    p.c[p.degree + 1] = t.mul(x, p.c[p.degree]);
    for (int32_t i = p.degree; i >= 1; --i) p.c[i] ^= t.mul(x, p.c[i - 1]);
    ++p.degree;
}

template <KeySolver kSolver>
Status decodeGenericWith(const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                         uint8_t* workBuffer) {
    constexpr bool kEuclid = kSolver == KeySolver::Euclid;
    const int32_t n = ctx.n;
    const int32_t d = n - ctx.k;
    const FieldView f = viewField(ctx.field);
    const GenericOps ops{LogTables{f.exp, f.log, f.order - 1}};
    const LogTables& t = ops.t;
    const int32_t synCapacity = kEuclid ? e + d + 1 : d + 1;
    uint8_t* const received = workBuffer;
    uint8_t* const syn = received + n;
    uint8_t* const eval = syn + synCapacity;
    uint8_t* const loc = eval + (d + 1);
    uint8_t* const modulusArea = loc + (d + 1);

    // 1. Received polynomial, lowest degree first.
    for (int32_t i = 0; i < n; ++i) received[i] = codeword[n - 1 - i];

    // 3. Syndromes S_j = R(beta_j) by Horner's rule, the d chains side by
    // side so that their table look-ups overlap.
    syn[0] = 1;
    {
        uint8_t logBeta[256], acc[256];
        for (int32_t j = 0; j < d; ++j) {
            logBeta[j] = t.log[ctx.roots[j]];
            acc[j] = received[n - 1];
        }
        for (int32_t i = n - 2; i >= 0; --i) {
            const uint8_t coefficient = received[i];
            for (int32_t j = 0; j < d; ++j) {
                uint8_t a = acc[j];
                if (a != 0) {
                    int32_t l = t.log[a] + logBeta[j];
                    if (l >= t.n) l -= t.n;
                    a = t.exp[l];
                }
                acc[j] = a ^ coefficient;
            }
        }
        for (int32_t j = 0; j < d; ++j) syn[j + 1] = acc[j];
    }
    WorkPoly s{syn, normalisedFrom(syn, d), synCapacity};

    // 4. Every syndrome zero: a codeword.
    if (s.degree == 0) return STATUS_OK;

    // 5. Erasure factors (1 + X x), X = alpha^(n-1-p).
    WorkPoly lambda{loc, 0, d + 1};
    if constexpr (!kEuclid) {
        loc[0] = 1;
        for (int32_t i = 0; i < e; ++i) mulLinearGeneric(t, lambda, f.exp[n - 1 - erasures[i]]);
    } else {
        for (int32_t i = 0; i < e; ++i) mulLinearGeneric(t, s, f.exp[n - 1 - erasures[i]]);
        s.degree = normalisedFrom(syn, std::min(s.degree, d));
    }

    // 6. Key equation.
    WorkPoly omega{eval, 0, d + 1};
    if constexpr (!kEuclid) {
        SolveKeyEquationBM(lambda, omega, s, d, ops);
    } else {
        std::memset(modulusArea, 0, static_cast<std::size_t>(d) + 1);
        modulusArea[d + 1] = 1;
        WorkPoly modulus{modulusArea, d + 1, d + 2};
        SolveKeyEquationEE(lambda, omega, s, modulus, (d + e) / 2, ops);
    }

    // 7. Chien search at alpha^1..alpha^n, stopping once the degree's worth
    // of roots is found; the roots go into the syndrome area.
    uint8_t* const list = syn;
    int32_t count = 0;
    for (int32_t i = 1; i <= n && count < lambda.degree; ++i)
        if (evaluateAt(t, loc, lambda.degree, i % t.n) == 0) list[count++] = static_cast<uint8_t>(n - i);

    // 8. As many distinct roots as the degree.
    if (count != lambda.degree) return STATUS_DECODE_FAILURE;

    // 9. Euclidean decoder: the erasures join the list, Psi = Lambda Gamma.
    int32_t entries = count;
    if constexpr (kEuclid) {
        for (int32_t i = 0; i < e; ++i) {
            list[entries++] = static_cast<uint8_t>(n - 1 - erasures[i]);
            mulLinearGeneric(t, lambda, f.exp[n - 1 - erasures[i]]);
        }
        lambda.degree = normalisedFrom(loc, lambda.degree);
    }

    // Completeness check (see decode_pipeline.h).
    if (omega.degree > lambda.degree) return STATUS_DECODE_FAILURE;

    // 10. Psi'(x) in place.
    const int32_t derivativeDegree = deriveInPlace(loc, lambda.degree);

    // 11. Forney: v = X^(2-b) Z / Y with Z = Omega(X^-1), Y = Psi'(X^-1).
    const int32_t c = ((2 - t.log[ctx.roots[0]]) % n + n) % n;
    for (int32_t entry = 0; entry < entries; ++entry) {
        const int32_t j = list[entry];
        const int32_t logInverse = (n - j) % n;
        const uint8_t y = evaluateAt(t, loc, derivativeDegree, logInverse);
        if (y == 0) return STATUS_DECODE_FAILURE;
        const uint8_t z = evaluateAt(t, eval, omega.degree, logInverse);
        if (z == 0) continue;
        const int32_t l = t.log[z] + (n - t.log[y]) + (j * c) % n;
        received[j] ^= t.exp[l % n];
    }

    // 12. The corrected word back into the codeword.
    for (int32_t i = 0; i < n; ++i) codeword[i] = received[n - 1 - i];
    return STATUS_OK;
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
        // tables: refused before anything is written.
        const int32_t order = viewField(ctx.field).order;
        for (int32_t i = 0; i < ctx.n; ++i)
            if (codeword[i] >= order) return STATUS_OUT_OF_RANGE;
        return decodeGeneric(solver, erasures, e, codeword, ctx, workBuffer);
    }
    if (cpuLevel() >= CpuLevel::Ssse3) return decodeFastSsse3(solver, erasures, e, codeword, ctx, workBuffer);
    return decodeFastScalar(solver, erasures, e, codeword, ctx, workBuffer);
}

Status bufferSize(const RSDecodeContext_8u* coder, int32_t* size, KeySolver solver) {
    if (coder == nullptr || size == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(coder, kTagDecoder)) return STATUS_CONTEXT_MISMATCH;
    const DecoderView ctx = viewDecoder(coder);
    *size = solver == KeySolver::Euclid ? eeBufferSize(ctx.n, ctx.k) : bmBufferSize(ctx.n, ctx.k);
    return STATUS_OK;
}

}  // namespace

namespace keldi {

Status decodeGeneric(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                     uint8_t* workBuffer) {
    return solver == KeySolver::Euclid
               ? decodeGenericWith<KeySolver::Euclid>(erasures, e, codeword, ctx, workBuffer)
               : decodeGenericWith<KeySolver::BerlekampMassey>(erasures, e, codeword, ctx, workBuffer);
}

Status decodeFastScalar(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                        uint8_t* workBuffer) {
    // The fallback for processors without SSSE3: the reference kernels through
    // their kernel set.
    const KernelSetKernels k{&kScalarKernels};
    return solver == KeySolver::Euclid
               ? decodeFast<KeySolver::Euclid>(erasures, e, codeword, ctx, workBuffer, k)
               : decodeFast<KeySolver::BerlekampMassey>(erasures, e, codeword, ctx, workBuffer, k);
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
