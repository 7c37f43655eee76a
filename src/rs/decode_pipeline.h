// The decoding pipeline of kelsRSDecodeBM_8u and kelsRSDecodeEE_8u.
//
// Steps (both decoders, both paths): received polynomial, mapping into the
// composite field (fast path), syndromes, early exit on a clean word, erasure
// factors, key equation, Chien search, root count, erasures of the Euclidean
// decoder, derivative, Forney's formula, result.
//
// A call returns STATUS_OK only with a codeword. Besides the root count it
// fails when an entry's derivative value Psi'(X^-1) is 0 (a repeated root of
// Psi: a repeated erasure, or a root of the Euclidean locator at an erasure)
// and when deg Omega > deg Psi. Why these checks are complete: once every
// entry is a simple root of Psi, Psi(x) = Psi(0) prod (1 + X_l x) with
// distinct code locators X_l and Psi(0) != 0 (a zero constant term would
// leave fewer nonzero roots than the degree). Let v_l be Forney's values,
// E(x) = sum v_l x^(j_l) the error pattern, S^E its syndrome polynomial (with
// constant term 1) and P(x) = Psi(x) + Psi(0) sum v_l X_l^b x
// prod_(i != l) (1 + X_i x). Expanding 1/(1 + X_l x) as a series shows
// Psi S^E = P mod x^(d+1), and P has degree <= deg Psi. Forney's formula is
// exactly P(X_l^-1) = Omega(X_l^-1), and P(0) = Psi(0) = Omega(0) because
// Omega = Psi S mod x^(d+1) with S(0) = 1 (for the Euclidean decoder
// Omega = Lambda Xi = Lambda Gamma S = Psi S). So Omega - P vanishes at every
// root of Psi and at 0: Omega - P = Psi Q with Q(0) = 0. If deg Omega <=
// deg Psi then deg Q <= 0, so Q = 0 and Omega = P. Then Psi S = Psi S^E
// mod x^(d+1), and as Psi(0) is invertible, S = S^E mod x^(d+1): the
// corrected word has all syndromes 0. Within the correction capability
// Omega = P holds by construction, so no good decode is refused.
//
// The fast path works in the composite field with the kernels K (whole
// 16-byte blocks). Work buffer from the base rounded up to 16: received N16,
// syndrome (BM: D16; EE: (e + d + 16) & ~15), evaluator D16, locator D16,
// Forney scratch 7 R16 (bytes 0..R16-1 the error values, R16.. Omega's values,
// 2 R16.. Psi''s values, 3 R16.. the points' NibbleLogBlocks, 6 R16.. the
// points before expansion). The codeword is corrected only after every error
// value is known, so every failure leaves it as given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "field/field.h"
#include "rs/decode_pipeline_arith.h"
#include "rs/decoder.h"
#include "rs/solver_bm.h"
#include "rs/solver_ee.h"

namespace keldi {

enum class KeySolver { BerlekampMassey, Euclid };

// The decoders after their argument checks; e is the erasure count (0 when
// the list is null or empty), the positions are valid.
Status decodeGeneric(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                     uint8_t* workBuffer);
// The fast path with the scalar reference kernels (decode_pipeline.cpp) and
// with the SSSE3 kernels (decode_pipeline_ssse3.cpp).
Status decodeFastScalar(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                        const DecoderView& ctx, uint8_t* workBuffer);
Status decodeFastSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                       const DecoderView& ctx, uint8_t* workBuffer);

inline uint8_t* alignUp16(uint8_t* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((16 - (a & 15)) & 15);
}

// Formal derivative in place (characteristic 2: odd powers survive); returns
// its normalised degree.
inline int32_t deriveInPlace(uint8_t* c, int32_t degree) {
    if (degree == 0) {
        c[0] = 0;
        return 0;
    }
    for (int32_t i = 0; i < degree; ++i) c[i] = (i & 1) ? 0 : c[i + 1];
    return normalisedFrom(c, degree - 1);
}

template <KeySolver kSolver, class K>
Status decodeFast(const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx, uint8_t* workBuffer,
                  const K& k) {
    constexpr bool kEuclid = kSolver == KeySolver::Euclid;
    const int32_t n = ctx.n;
    const int32_t d = n - ctx.k;
    const int32_t r16 = roundUp16(d), d16 = above16(d), n16 = roundUp16(n);
    const int32_t synCapacity = kEuclid ? above16(e + d) : d16;
    uint8_t* const received = alignUp16(workBuffer);
    uint8_t* const syn = received + n16;
    uint8_t* const eval = syn + synCapacity;
    uint8_t* const loc = eval + d16;
    uint8_t* const scratch = loc + d16;
    const FieldView f = viewField(ctx.field);
    const CompositeOps<K> ops{LogTables{ctx.compositeExp, ctx.compositeLog, 255}, k};

    // 1-2. Received polynomial, lowest degree first, mapped by phi.
    for (int32_t i = 0; i < n; ++i) received[i] = codeword[n - 1 - i];
    for (int32_t i = n; i < n16; ++i) received[i] = 0;
    k.vecBitMatrix(received, received, n, ctx.toComposite);

    // 3. Syndromes, 16 per kernel call; positions d+1.. of the block the
    // solvers read are cleared.
    syn[0] = 1;
    for (int32_t g = 0; 16 * g < d; ++g) {
        const uint8_t* block = ctx.rootLogNibbles + 64 * g;
        if (16 * (g + 1) <= d) {
            k.vecEvaluate16(syn + 1 + 16 * g, received, n, block);
        } else {
            uint8_t last[16];
            k.vecEvaluate16(last, received, n, block);
            std::memcpy(syn + 1 + 16 * g, last, static_cast<std::size_t>(d - 16 * g));
        }
    }
    std::memset(syn + d + 1, 0, static_cast<std::size_t>(d16 - d - 1));
    WorkPoly s{syn, normalisedFrom(syn, d), synCapacity};

    // 4. Every syndrome zero: a codeword.
    if (s.degree == 0) return STATUS_OK;

    // 5. Erasure factors (1 + X x), X = gamma^(n-1-p). vecMulLinear is given
    // the degree after the factor, and the blocks it touches are zero above
    // the degree. The Euclidean decoder keeps Xi mod x^(d+1).
    WorkPoly lambda{loc, 0, d16};
    if constexpr (!kEuclid) {
        loc[0] = 1;
        std::memset(loc + 1, 0, static_cast<std::size_t>(roundUp16(e + 1) - 1));
        for (int32_t i = 0; i < e; ++i) {
            k.vecMulLinear(loc, lambda.degree + 1, ctx.compositeExp[n - 1 - erasures[i]]);
            ++lambda.degree;
        }
    } else {
        // The syndrome block above deg S is already zero up to D16.
        for (int32_t i = 0; i < e; ++i) {
            s.degree = std::min(s.degree + 1, d);
            k.vecMulLinear(syn, s.degree, ctx.compositeExp[n - 1 - erasures[i]]);
        }
        s.degree = normalisedFrom(syn, s.degree);
    }

    // 6. Key equation.
    WorkPoly omega{eval, 0, d16};
    if constexpr (!kEuclid) {
        SolveKeyEquationBM(lambda, omega, s, d, ops);
    } else {
        SolveKeyEquationEE(lambda, omega, s, e, d, ops);
    }

    // 7. Chien search at gamma^1..gamma^n; the roots go into the syndrome area.
    uint8_t* const list = syn;
    int32_t count = 0;
    if (lambda.degree > 0) {
        alignas(16) uint8_t values[256];
        for (int32_t b = 0; b < 16; ++b)
            k.vecEvaluate16(values + 16 * b, loc, lambda.degree + 1, ctx.pointLogNibbles + 64 * b);
        for (int32_t i = 1; i <= n && count < lambda.degree; ++i)
            if (values[i] == 0) list[count++] = static_cast<uint8_t>(n - i);
    }

    // 8. As many distinct roots as the degree.
    if (count != lambda.degree) return STATUS_DECODE_FAILURE;

    // 9. Euclidean decoder: the erasures join the list, Psi = Lambda Gamma.
    int32_t entries = count;
    if constexpr (kEuclid) {
        const int32_t finalDegree = std::min(lambda.degree + e, d);
        const int32_t cleared = roundUp16(finalDegree + 1);
        std::memset(loc + lambda.degree + 1, 0, static_cast<std::size_t>(cleared - lambda.degree - 1));
        for (int32_t i = 0; i < e; ++i) {
            list[entries++] = static_cast<uint8_t>(n - 1 - erasures[i]);
            lambda.degree = std::min(lambda.degree + 1, d);
            k.vecMulLinear(loc, lambda.degree, ctx.compositeExp[n - 1 - erasures[i]]);
        }
        lambda.degree = normalisedFrom(loc, lambda.degree);
    }

    // Completeness check (see the file comment).
    if (omega.degree > lambda.degree) return STATUS_DECODE_FAILURE;

    // 10. Psi'(x) in place.
    const int32_t derivativeDegree = deriveInPlace(loc, lambda.degree);

    // 11. Forney: X^-1 = gamma^(n-j) for 16 entries per call; values first,
    // corrections after all of them are known.
    uint8_t* const errorValues = scratch;
    uint8_t* const zValues = scratch + r16;
    uint8_t* const yValues = scratch + 2 * r16;
    uint8_t* const blocks = scratch + 3 * r16;
    uint8_t* const points = scratch + 6 * r16;
    const int32_t entries16 = std::max(16, roundUp16(entries));
    for (int32_t t = 0; t < entries; ++t) points[t] = ctx.compositeExp[n - list[t]];
    std::memset(points + entries, 0, static_cast<std::size_t>(entries16 - entries));
    k.vecLogNibbles(blocks, points, entries16);
    for (int32_t g = 0; 16 * g < entries; ++g) {
        k.vecEvaluate16(zValues + 16 * g, eval, omega.degree + 1, blocks + 64 * g);
        k.vecEvaluate16(yValues + 16 * g, loc, derivativeDegree + 1, blocks + 64 * g);
    }
    const int32_t logRoot = f.log[ctx.roots[0]];
    const int32_t c = ((2 - logRoot) % n + n) % n;
    for (int32_t t = 0; t < entries; ++t) {
        const uint8_t y = yValues[t], z = zValues[t];
        if (y == 0) return STATUS_DECODE_FAILURE;
        if (z == 0) {
            errorValues[t] = 0;
            continue;
        }
        const int32_t l = ops.t.log[z] + (n - ops.t.log[y]) + (list[t] * c) % n;
        errorValues[t] = f.exp[l % n];
    }

    // 12. Correction.
    for (int32_t t = 0; t < entries; ++t) codeword[n - 1 - list[t]] ^= errorValues[t];
    return STATUS_OK;
}

}  // namespace keldi
