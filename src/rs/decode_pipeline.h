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
Status decodeFastScalar(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                        uint8_t* workBuffer);
Status decodeFastSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                       uint8_t* workBuffer);

inline uint8_t* alignUp16(uint8_t* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((16 - (a & 15)) & 15);
}

// p at nBlocks consecutive NibbleLogBlocks (64 bytes apart); block b's 16
// values go to dst + 16 b. A kernel set may offer a fused version that
// interleaves the blocks' Horner chains; the results are the same.
template <class K>
void evaluateBlocks(const K& k, uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* blocks, int32_t nBlocks) {
    if constexpr (requires { k.evaluateBlocks(dst, p, count, blocks, nBlocks); }) {
        k.evaluateBlocks(dst, p, count, blocks, nBlocks);
    } else {
        for (int32_t b = 0; b < nBlocks; ++b) k.vecEvaluate16(dst + 16 * b, p, count, blocks + 64 * b);
    }
}

// Two polynomials at the same 16 points.
template <class K>
void evaluatePair(const K& k, uint8_t* dstA, const uint8_t* a, int32_t countA, uint8_t* dstB, const uint8_t* b,
                  int32_t countB, const uint8_t* block) {
    if constexpr (requires { k.evaluatePair(dstA, a, countA, dstB, b, countB, block); }) {
        k.evaluatePair(dstA, a, countA, dstB, b, countB, block);
    } else {
        k.vecEvaluate16(dstA, a, countA, block);
        k.vecEvaluate16(dstB, b, countB, block);
    }
}

// The Chien search's scan: j = n - i for each i = 1..n with values[i] = 0,
// in ascending i, at most limit of them. Eight bytes at a time; a word with
// a zero byte is then looked at byte by byte.
inline int32_t collectRoots(const uint8_t* values, int32_t n, uint8_t* list, int32_t limit) {
    int32_t count = 0;
    for (int32_t w = 0; w <= n && count < limit; w += 8) {
        uint64_t v;
        std::memcpy(&v, values + w, sizeof v);
        if (((v - 0x0101010101010101u) & ~v & 0x8080808080808080u) == 0) continue;
        for (int32_t i = std::max(w, 1); i < w + 8 && i <= n && count < limit; ++i)
            if (values[i] == 0) list[count++] = static_cast<uint8_t>(n - i);
    }
    return count;
}

// dst[i] = src[count - 1 - i], eight bytes at a time; the areas are disjoint.
inline void reverseBytes(uint8_t* dst, const uint8_t* src, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v;
        std::memcpy(&v, src + count - 8 - i, sizeof v);
        v = __builtin_bswap64(v);
        std::memcpy(dst + i, &v, sizeof v);
    }
    for (; i < count; ++i) dst[i] = src[count - 1 - i];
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
    reverseBytes(received, codeword, n);
    for (int32_t i = n; i < n16; ++i) received[i] = 0;
    k.vecBitMatrix(received, received, n, ctx.toComposite);

    // 3. Syndromes S_j = R(beta_j): 16 per block of rootLogNibbles, or by the
    // kernel set's own evaluation (same values). Positions d+1.. of the block
    // the solvers read are cleared.
    const int32_t logRoot = f.log[ctx.roots[0]];
    syn[0] = 1;
    if constexpr (requires { k.syndromes(syn, received, d, logRoot, ctx.compositeExp); }) {
        k.syndromes(syn + 1, received, d, logRoot, ctx.compositeExp);
    } else {
        alignas(16) uint8_t values[256];
        evaluateBlocks(k, values, received, n, ctx.rootLogNibbles, r16 / 16);
        std::memcpy(syn + 1, values, static_cast<std::size_t>(d));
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
        evaluateBlocks(k, values, loc, lambda.degree + 1, ctx.pointLogNibbles, 16);
        count = collectRoots(values, n, list, lambda.degree);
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
    for (int32_t g = 0; 16 * g < entries; ++g)
        evaluatePair(k, zValues + 16 * g, eval, omega.degree + 1, yValues + 16 * g, loc, derivativeDegree + 1,
                     blocks + 64 * g);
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
