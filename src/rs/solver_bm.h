// SolveKeyEquationBM: the errors-and-erasures Berlekamp-Massey iteration and
// the errata evaluator, in either element representation (GenericOps or
// CompositeOps, see decode_pipeline_arith.h).
//
// On entry Lambda holds the erasure locator Gamma(x) (the constant 1 without
// erasures; its degree rho is the erasure count) and S the syndrome
// polynomial 1 + S_1 x + ... + S_d x^d, whose storage holds every S_j at
// position j, zeros included. On return Lambda is the errata locator (a
// multiple of Gamma, Lambda(0) = 1) and Omega = Lambda S mod x^(D + 1) with
// D = min(deg Lambda + deg S, d); both normalised.
//
// Storage: T(x) is formed in whichever of Lambda's and Omega's areas (at
// least d + 1 bytes each, D16 on the fast path) does not hold the current
// Lambda, and the two swap roles instead of copying T back; Lambda ends in its
// own area. B(x) lives in a local buffer and x B(x) moves its start down by
// one byte instead of moving its coefficients, so the buffer has 256 bytes of
// headroom below the 272 it needs above. On the fast path the evaluator is
// accumulated in the same local buffer by whole-block kernel writes that
// reach position D + 15 at most (D <= 254), hence 256 + 16 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rs/decode_pipeline_arith.h"
#include "poly/bytepoly.h"

namespace keldi {

// Room for a polynomial of degree up to 255 plus the 16 bytes that
// whole-block kernel writes may reach past it.
inline constexpr int32_t kSolverLocalSize = 272;

template <class Ops>
void SolveKeyEquationBM(WorkPoly& lambda, WorkPoly& omega, const WorkPoly& s, int32_t d, const Ops& ops) {
    constexpr int32_t kHeadroom = 256;
    alignas(16) uint8_t local[kHeadroom + kSolverLocalSize];
    if constexpr (Ops::kWholeBlocks) std::memset(local, 0, sizeof local);  // kernels read whole blocks
    const uint8_t* syndrome = s.coeffs;
    const int32_t rho = lambda.degree;
    uint8_t* lam = lambda.coeffs;   // the current Lambda
    uint8_t* spare = omega.coeffs;  // where the next T is formed
    int32_t degLam = lambda.degree;

    // B(x) = x Lambda(x), L = rho, m = -1.
    uint8_t* b = local + kHeadroom;
    b[0] = 0;
    for (int32_t u = 0; u <= rho; ++u) b[u + 1] = lam[u];
    int32_t degB = normalisedDegree(b, rho + 1);
    int32_t length = rho;
    int32_t m = -1;

    for (int32_t i = rho; i < d; ++i) {
        // Discrepancy: sum of Lambda_j S_(i+1-j), S_0 = 1.
        const int32_t top = std::min(degLam, i + 1);
        uint8_t delta = 0;
        for (int32_t j = 0; j <= top; ++j) delta ^= ops.t.mul(lam[j], syndrome[i + 1 - j]);

        if (delta != 0) {
            // T(x) = Lambda(x) + Delta B(x).
            uint8_t* t = spare;
            ops.scale(t, b, degB + 1, delta);
            const int32_t common = std::min(degLam, degB);
            for (int32_t u = 0; u <= common; ++u) t[u] ^= lam[u];
            for (int32_t u = common + 1; u <= degLam; ++u) t[u] = lam[u];
            const int32_t degT = normalisedDegree(t, std::max(degLam, degB));

            if (i - m > length) {
                // Length change: B(x) = Lambda(x) / Delta with Lambda before this step.
                ops.scale(b, lam, degLam + 1, ops.t.inv(delta));
                degB = degLam;
                const int32_t newLength = i - m;
                m = i - length;
                length = newLength;
            }
            spare = lam;
            lam = t;
            degLam = degT;
        }

        // B(x) = x B(x).
        --b;
        b[0] = 0;
        ++degB;
    }
    if (lam != lambda.coeffs)
        for (int32_t u = 0; u <= degLam; ++u) lambda.coeffs[u] = lam[u];
    lambda.degree = degLam;

    // Omega(x) = Lambda(x) S(x) mod x^(D+1): one scaled copy of S per nonzero
    // Lambda_j, each cut so that it ends at position D. Whole-block writes
    // add S's bytes past the cut only to positions above D.
    const int32_t bigD = std::min(lambda.degree + s.degree, d);
    uint8_t* acc = Ops::kWholeBlocks ? local : omega.coeffs;
    for (int32_t u = 0; u <= bigD; ++u) acc[u] = 0;
    int32_t len = std::min(d + 1, s.degree + 1);
    for (int32_t j = 0; j <= lambda.degree && j <= bigD; ++j) {
        len = std::min(len, bigD + 1 - j);
        if (lambda.coeffs[j] != 0) ops.scaleAdd(acc + j, syndrome, len, lambda.coeffs[j]);
    }
    omega.degree = normalisedDegree(acc, bigD);
    if (Ops::kWholeBlocks)
        for (int32_t u = 0; u <= omega.degree; ++u) omega.coeffs[u] = acc[u];
}

}  // namespace keldi
