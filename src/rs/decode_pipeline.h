// The decoding pipeline of kelsRSDecodeBM_8u and kelsRSDecodeEE_8u, written
// once as decodeWith<solver, Rep> over a representation policy Rep:
//   GenericRep<T>   the field itself through its tables (fields with m < 8,
//                   decode_generic.h);
//   CompositeRep<K> the composite field GF((2^4)^2) through the byte-vector
//                   kernels K (every GF(2^8) field); one instantiation per
//                   kernel level: the reference kernels through their kernel
//                   set here, the SSSE3 and AVX2 kernels inlined in
//                   decode_pipeline_ssse3.cpp and decode_pipeline_avx2.cpp.
// A policy supplies the arithmetic the solvers use (ops, see
// decode_pipeline_arith.h), the rounding of the work areas (kAreaUnit, see
// decodeWorkAreas in decoder.h) and the four steps whose best form depends on
// the representation: receive, syndromes, findRoots and forneyValues.
//
// Steps: received polynomial (mapped into the composite field on the fast
// path), syndromes, early exit on a clean word, erasure factors, key
// equation, Chien search over the locator of the unknown positions (the
// Berlekamp-Massey decoder's Psi divided by Gamma), root count, the erasures
// joining the list, completeness check, derivative, Forney's formula,
// correction.
//
// A call returns STATUS_OK only with a codeword. Besides the root count it
// fails when an entry's derivative value Psi'(X^-1) is 0 (a repeated root of
// Psi: a repeated erasure, or a root of the searched locator at an erasure)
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
// The codeword is corrected only after every error value is known, so every
// failure leaves it as given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "field/field.h"
#include "kernels/cpu.h"
#include "kernels/vec_tables.h"
#include "poly/bytepoly.h"
#include "rs/decode_pipeline_arith.h"
#include "rs/decoder.h"
#include "rs/solver_bm.h"
#include "rs/solver_ee.h"

namespace keldi {

// The decoders after their argument checks; e is the erasure count (0 when
// the list is null or empty), the positions are valid, and on the generic
// path every codeword byte is a field element. decodeGeneric picks the
// processor's level; decodeGenericAt and decodeFastAt run a level the
// processor supports. decodeGeneric also runs on a GF(2^8) context (the tests
// compare the two paths there), without the generic path's tables.
Status decodeGeneric(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                     uint8_t* workBuffer);
Status decodeGenericAt(CpuLevel level, KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                       const DecoderView& ctx, uint8_t* workBuffer);
// The generic path with the SSSE3 syndromes (decode_generic_ssse3.cpp).
Status decodeGenericSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                          const DecoderView& ctx, uint8_t* workBuffer);
Status decodeFastAt(CpuLevel level, KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                    const DecoderView& ctx, uint8_t* workBuffer);
// The SSSE3 and AVX2 instantiations (decode_pipeline_ssse3.cpp,
// decode_pipeline_avx2.cpp).
Status decodeFastSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                       uint8_t* workBuffer);
Status decodeFastAvx2(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                      uint8_t* workBuffer);

inline uint8_t* alignUp16(uint8_t* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((16 - (a & 15)) & 15);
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

// ---------------------------------------------------------------------------
// The composite representation: phi-images of the field's bytes, whole
// 16-byte blocks through the kernels K. A kernel type may add fused forms of
// the steps (receive, syndromes, findRoots, forneyValues) or of the
// evaluations (evaluateBlocks, evaluatePair) with the same results; without
// them the plain kernels are used.
template <class K>
struct CompositeRep {
    static constexpr int32_t kAreaUnit = 16;
    CompositeOps<K> ops;
    const uint8_t* toComposite;
    const uint8_t* rootLogNibbles;
    const uint8_t* pointLogNibbles;
    uint8_t logRoot;  // log of the first generator root (a byte, which keeps the
                      // syndromes' index arithmetic unsigned)

    CompositeRep(const DecoderView& ctx, const K& kernels)
        : ops{LogTables{ctx.compositeExp, ctx.compositeLog, 255}, kernels},
          toComposite(ctx.toComposite),
          rootLogNibbles(ctx.rootLogNibbles),
          pointLogNibbles(ctx.pointLogNibbles),
          logRoot(viewField(ctx.field).log[ctx.roots[0]]) {}

    // p at nBlocks consecutive NibbleLogBlocks (64 bytes apart); block b's 16
    // values go to dst + 16 b.
    void evaluateBlocks(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* blocks, int32_t nBlocks) const {
        const K& kernels = ops.kernels;
        if constexpr (requires { kernels.evaluateBlocks(dst, p, count, blocks, nBlocks); }) {
            kernels.evaluateBlocks(dst, p, count, blocks, nBlocks);
        } else {
            for (int32_t b = 0; b < nBlocks; ++b) kernels.vecEvaluate16(dst + 16 * b, p, count, blocks + 64 * b);
        }
    }

    // Two polynomials at the same 16 points.
    void evaluatePair(uint8_t* dstA, const uint8_t* a, int32_t countA, uint8_t* dstB, const uint8_t* b, int32_t countB,
                      const uint8_t* block) const {
        const K& kernels = ops.kernels;
        if constexpr (requires { kernels.evaluatePair(dstA, a, countA, dstB, b, countB, block); }) {
            kernels.evaluatePair(dstA, a, countA, dstB, b, countB, block);
        } else {
            kernels.vecEvaluate16(dstA, a, countA, block);
            kernels.vecEvaluate16(dstB, b, countB, block);
        }
    }

    // Reversed, cleared to the block end and mapped by phi.
    void receive(uint8_t* received, const uint8_t* codeword, int32_t n) const {
        const K& kernels = ops.kernels;
        if constexpr (requires { kernels.receive(received, codeword, n, toComposite); }) {
            kernels.receive(received, codeword, n, toComposite);
        } else {
            reverseBytes(received, codeword, n);
            std::memset(received + n, 0, static_cast<std::size_t>(roundUp16(n) - n));
            kernels.vecBitMatrix(received, received, n, toComposite);
        }
    }

    // S_j = R(beta_j): 16 per block of rootLogNibbles, or by the kernel type's
    // own evaluation (same values).
    void syndromes(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        const K& kernels = ops.kernels;
        if constexpr (requires { kernels.syndromes(dst, received, d, logRoot, ops.t.exp); }) {
            kernels.syndromes(dst, received, d, logRoot, ops.t.exp);
        } else {
            alignas(16) uint8_t values[256];
            evaluateBlocks(values, received, n, rootLogNibbles, roundUp16(d) / 16);
            std::memcpy(dst, values, static_cast<std::size_t>(d));
        }
    }

    // The Chien search at gamma^1..gamma^n, then the scan for zero values;
    // locators of degree 1 and 2 in closed form.
    int32_t findRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        if (degree <= 2) return closedFormRoots(locator, degree, n, list);
        const K& kernels = ops.kernels;
        if constexpr (requires { kernels.findRoots(locator, degree, n, list, pointLogNibbles); }) {
            return kernels.findRoots(locator, degree, n, list, pointLogNibbles);
        } else {
            alignas(16) uint8_t values[256];
            evaluateBlocks(values, locator, degree + 1, pointLogNibbles, 16);
            return collectRoots(values, n, list, degree);
        }
    }

    // The roots of a locator of degree 1 or 2 as the search finds them: the
    // degree's worth of entries n - i, in ascending i, when the locator has
    // that many distinct roots among gamma^1..gamma^n, otherwise a smaller
    // count. Degree 1: the root l0 / l1. Degree 2 with l0, l1 != 0: x = s y
    // with s = l1 / l2 turns l0 + l1 x + l2 x^2 = 0 into y^2 + y = l0 l2 / l1^2,
    // solved by table (none when its trace is 1); the roots s y and s (y + 1)
    // are distinct and nonzero. A zero l0 gives the root 0, which is no
    // point, and a zero l1 a double root: fewer than two either way.
    int32_t closedFormRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        const LogTables t = ops.t;
        // i in 1..n with gamma^i = r (gamma^255 = 1), or 0 for r = 0.
        auto pointOf = [&](uint8_t r) -> int32_t {
            if (r == 0) return 0;
            const int32_t i = t.log[r] == 0 ? 255 : t.log[r];
            return i <= n ? i : 0;
        };
        if (degree == 1) {
            const int32_t i = pointOf(t.div(locator[0], locator[1]));
            if (i == 0) return 0;
            list[0] = static_cast<uint8_t>(n - i);
            return 1;
        }
        const uint8_t l0 = locator[0], l1 = locator[1], l2 = locator[2];
        if (l0 == 0 || l1 == 0) return 0;
        const uint8_t c = t.div(t.mul(l0, l2), t.mul(l1, l1));
        const uint8_t y = kQuadraticRoots[c];
        if (y == 0) return 0;
        const uint8_t s = t.div(l1, l2);
        const uint8_t x1 = t.mul(s, y);
        const int32_t i1 = pointOf(x1), i2 = pointOf(x1 ^ s);
        if (i1 == 0 || i2 == 0) return 0;
        list[0] = static_cast<uint8_t>(n - std::min(i1, i2));
        list[1] = static_cast<uint8_t>(n - std::max(i1, i2));
        return 2;
    }

    // X^-1 = gamma^(n-j) for 16 entries per evaluation (the kernel type's own
    // form needs neither scratch area).
    void forneyValues(uint8_t* omegaValues, const WorkPoly& omega, uint8_t* psiValues, const WorkPoly& psiDerivative,
                      const uint8_t* list, int32_t entries, int32_t n, uint8_t* pointBlocks, uint8_t* points) const {
        const K& kernels = ops.kernels;
        if constexpr (requires {
                          kernels.forneyValues(omegaValues, omega.coeffs, omega.degree + 1, psiValues,
                                               psiDerivative.coeffs, psiDerivative.degree + 1, list, entries, n,
                                               ops.t.exp);
                      }) {
            kernels.forneyValues(omegaValues, omega.coeffs, omega.degree + 1, psiValues, psiDerivative.coeffs,
                                 psiDerivative.degree + 1, list, entries, n, ops.t.exp);
        } else {
            const int32_t entries16 = std::max(16, roundUp16(entries));
            for (int32_t t = 0; t < entries; ++t) points[t] = ops.t.exp[n - list[t]];
            std::memset(points + entries, 0, static_cast<std::size_t>(entries16 - entries));
            kernels.vecLogNibbles(pointBlocks, points, entries16);
            for (int32_t g = 0; 16 * g < entries; ++g)
                evaluatePair(omegaValues + 16 * g, omega.coeffs, omega.degree + 1, psiValues + 16 * g,
                             psiDerivative.coeffs, psiDerivative.degree + 1, pointBlocks + 64 * g);
        }
    }

    // j = n - i for each i = 1..n with values[i] = 0, in ascending i, at most
    // limit of them. Eight bytes at a time; a word with a zero byte is then
    // looked at byte by byte.
    static int32_t collectRoots(const uint8_t* values, int32_t n, uint8_t* list, int32_t limit) {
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
};

// ---------------------------------------------------------------------------
template <KeySolver kSolver, class Rep>
Status decodeWith(const Rep& rep, const int32_t* erasures, int32_t e, uint8_t* codeword, const DecoderView& ctx,
                  uint8_t* workBuffer) {
    constexpr bool kEuclid = kSolver == KeySolver::Euclid;
    constexpr int32_t kUnit = Rep::kAreaUnit;
    const auto ops = rep.ops;  // a local copy, see GenericRep::syndromes
    const int32_t n = ctx.n;
    const int32_t d = n - ctx.k;
    const DecodeWorkAreas at = decodeWorkAreas(kSolver, n, ctx.k, e, kUnit);
    uint8_t* const base = kUnit > 1 ? alignUp16(workBuffer) : workBuffer;
    uint8_t* const received = base + at.received;
    uint8_t* const syn = base + at.syndrome;
    uint8_t* const eval = base + at.evaluator;
    uint8_t* const loc = base + at.locator;
    const FieldView f = viewField(ctx.field);
    // Erasure position p is the code locator X = alpha^(n-1-p) (gamma^(n-1-p)
    // in the composite field). The table pointer is a plain local so that
    // byte stores cannot force it to be reloaded.
    const uint8_t* const powers = ops.t.exp;
    auto locatorOf = [powers, n](int32_t position) { return powers[n - 1 - position]; };

    // 1-2. Received polynomial, lowest degree first.
    rep.receive(received, codeword, n);

    // 3. Syndromes; the positions above S_d that whole-block reads reach are
    // cleared.
    syn[0] = 1;
    rep.syndromes(syn + 1, received, n, d);
    fillBytes(syn + d + 1, 0, static_cast<std::size_t>(roundUpTo(d + 1, kUnit) - d - 1));
    WorkPoly s{syn, normalisedDegree(syn, d), at.syndromeCapacity};

    // 4. Every syndrome zero: a codeword.
    if (s.degree == 0) return STATUS_OK;

    // 5. Erasure factors (1 + X x). mulLinear is given the degree after the
    // factor and the bytes up to it are zero. The Euclidean decoder keeps
    // Xi = S Gamma mod x^(d+1), in the syndrome's area, which is zero above
    // deg S up to d.
    WorkPoly lambda{loc, 0, at.polyCapacity};
    if constexpr (!kEuclid) {
        loc[0] = 1;
        fillBytes(loc + 1, 0, static_cast<std::size_t>(roundUpTo(e + 1, kUnit) - 1));
        for (int32_t i = 0; i < e; ++i) {
            ops.mulLinear(loc, lambda.degree + 1, locatorOf(erasures[i]));
            ++lambda.degree;
        }
    } else {
        for (int32_t i = 0; i < e; ++i) {
            s.degree = std::min(s.degree + 1, d);
            ops.mulLinear(syn, s.degree, locatorOf(erasures[i]));
        }
        s.degree = normalisedDegree(syn, s.degree);
    }

    // 6. Key equation. The Berlekamp-Massey decoder keeps Gamma for step 7.
    WorkPoly omega{eval, 0, at.polyCapacity};
    uint8_t gamma[256];
    if constexpr (!kEuclid) {
        for (int32_t i = 1; i <= e; ++i) gamma[i] = loc[i];  // gamma[0] = 1 is not read
        SolveKeyEquationBM(lambda, omega, s, d, ops);
    } else {
        SolveKeyEquationEE(lambda, omega, s, e, d, ops);
    }

    // 7. Chien search over the locator of the unknown positions; the roots go
    // into the syndrome area. The Euclidean decoder's Lambda is that locator.
    // Every iterate of the Berlekamp-Massey decoder is a multiple of Gamma (it
    // starts from Lambda = Gamma and B = x Gamma and only adds scaled and
    // shifted copies of them), so its Psi is Gamma Q exactly, with
    // deg Q = deg Psi - e; as Gamma(0) = 1, Q is the power series Psi / Gamma
    // up to that degree. Psi has deg Psi distinct roots exactly when Q has
    // deg Q distinct roots, the erasures are distinct and no root of Q is an
    // erasure; the last two are multiple roots of Psi, where step 11 finds
    // Psi'(X^-1) = 0, as for the Euclidean decoder's erasures.
    uint8_t* const list = syn;
    const uint8_t* searched = loc;
    int32_t searchedDegree = lambda.degree;
    uint8_t quotient[256];
    if constexpr (!kEuclid) {
        if (e > 0) {
            searchedDegree = lambda.degree - e;
            for (int32_t i = 0; i <= searchedDegree; ++i) {
                uint8_t q = loc[i];
                for (int32_t l = 1; l <= std::min(i, e); ++l) q ^= ops.t.mul(gamma[l], quotient[i - l]);
                quotient[i] = q;
            }
            searched = quotient;
        }
    }
    const int32_t count = searchedDegree > 0 ? rep.findRoots(searched, searchedDegree, n, list) : 0;

    // 8. As many distinct roots as the degree.
    if (count != searchedDegree) return STATUS_DECODE_FAILURE;

    // 9. The erasures join the list; the Euclidean decoder forms
    // Psi = Lambda Gamma (whose degree never exceeds d).
    int32_t entries = count;
    if constexpr (!kEuclid) {
        for (int32_t i = 0; i < e; ++i) list[entries++] = static_cast<uint8_t>(n - 1 - erasures[i]);
    } else {
        const int32_t finalDegree = std::min(lambda.degree + e, d);
        const int32_t cleared = roundUpTo(finalDegree + 1, kUnit);
        fillBytes(loc + lambda.degree + 1, 0, static_cast<std::size_t>(cleared - lambda.degree - 1));
        for (int32_t i = 0; i < e; ++i) {
            list[entries++] = static_cast<uint8_t>(n - 1 - erasures[i]);
            lambda.degree = std::min(lambda.degree + 1, d);
            ops.mulLinear(loc, lambda.degree, locatorOf(erasures[i]));
        }
        lambda.degree = normalisedDegree(loc, lambda.degree);
    }

    // Completeness check (see the file comment).
    if (omega.degree > lambda.degree) return STATUS_DECODE_FAILURE;

    // 10. Psi'(x) in place.
    const WorkPoly psiDerivative{loc, deriveInto(loc, loc, lambda.degree), at.polyCapacity};

    // 11. Forney: v = X^(2-b) Z / Y with Z = Omega(X^-1), Y = Psi'(X^-1),
    // alpha^b the first root. The values are logarithms to alpha in both
    // representations (phi(alpha^j) = gamma^j), so the error value is taken
    // from the field's own table.
    uint8_t* const errorValues = base + at.errorValues;
    uint8_t* const zValues = base + at.omegaValues;
    uint8_t* const yValues = base + at.psiValues;
    rep.forneyValues(zValues, omega, yValues, psiDerivative, list, entries, n, base + at.pointBlocks,
                     base + at.points);
    // Exponents are reduced mod n = 2^m - 1 by folding, not by division.
    const int32_t m = __builtin_ctz(static_cast<uint32_t>(n) + 1);
    int32_t c = 2 - f.log[ctx.roots[0]];
    if (c < 0) c += n;
    for (int32_t t = 0; t < entries; ++t) {
        const uint8_t y = yValues[t], z = zValues[t];
        if (y == 0) return STATUS_DECODE_FAILURE;
        if (z == 0) {
            errorValues[t] = 0;
            continue;
        }
        const uint32_t l = ops.t.log[z] + (n - ops.t.log[y]) + foldModMersenne(static_cast<uint32_t>(list[t] * c), m);
        errorValues[t] = f.exp[foldModMersenne(l, m)];
    }

    // 12. Correction.
    for (int32_t t = 0; t < entries; ++t) codeword[n - 1 - list[t]] ^= errorValues[t];
    return STATUS_OK;
}

// Both solvers for one representation.
template <class Rep>
Status decodeWith(KeySolver solver, const Rep& rep, const int32_t* erasures, int32_t e, uint8_t* codeword,
                  const DecoderView& ctx, uint8_t* workBuffer) {
    return solver == KeySolver::Euclid
               ? decodeWith<KeySolver::Euclid>(rep, erasures, e, codeword, ctx, workBuffer)
               : decodeWith<KeySolver::BerlekampMassey>(rep, erasures, e, codeword, ctx, workBuffer);
}

}  // namespace keldi
