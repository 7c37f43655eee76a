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
// Storage: Omega's area (at least d + 1 bytes, D16 on the fast path) doubles
// as T(x) during the iteration. B(x) lives in a local 272-byte buffer; on the
// fast path the evaluator is accumulated there too, by whole-block kernel
// writes that reach position D + 15 at most (D <= 254), hence 256 + 16 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rs/decode_pipeline_arith.h"
#include "rs/decoder.h"

namespace keldi {

inline constexpr int32_t kSolverLocalSize = 272;

inline int32_t normalisedFrom(const uint8_t* c, int32_t degree) {
    while (degree > 0 && c[degree] == 0) --degree;
    return degree;
}

template <class Ops>
void SolveKeyEquationBM(WorkPoly& lambda, WorkPoly& omega, const WorkPoly& s, int32_t d, const Ops& ops) {
    alignas(16) uint8_t b[kSolverLocalSize];
    std::memset(b, 0, sizeof b);
    const uint8_t* syndrome = s.c;
    const int32_t rho = lambda.degree;

    // B(x) = x Lambda(x), L = rho, m = -1.
    std::memcpy(b + 1, lambda.c, static_cast<std::size_t>(rho) + 1);
    int32_t degB = normalisedFrom(b, rho + 1);
    int32_t length = rho;
    int32_t m = -1;

    for (int32_t i = rho; i < d; ++i) {
        // Discrepancy: sum of Lambda_j S_(i+1-j), S_0 = 1.
        const int32_t top = std::min(lambda.degree, i + 1);
        uint8_t delta = 0;
        for (int32_t j = 0; j <= top; ++j) delta ^= ops.t.mul(lambda.c[j], syndrome[i + 1 - j]);

        if (delta != 0) {
            // T(x) = Lambda(x) + Delta B(x), in Omega's storage.
            uint8_t* t = omega.c;
            ops.scale(t, b, degB + 1, delta);
            for (int32_t u = 0; u <= lambda.degree; ++u) t[u] = u <= degB ? t[u] ^ lambda.c[u] : lambda.c[u];
            const int32_t degT = normalisedFrom(t, std::max(lambda.degree, degB));

            if (i - m > length) {
                // Length change: B(x) = Lambda(x) / Delta with Lambda before this step.
                ops.scale(b, lambda.c, lambda.degree + 1, ops.t.inv(delta));
                degB = normalisedFrom(b, lambda.degree);
                const int32_t newLength = i - m;
                m = i - length;
                length = newLength;
            }
            std::memcpy(lambda.c, t, static_cast<std::size_t>(degT) + 1);
            lambda.degree = degT;
        }

        // B(x) = x B(x).
        for (int32_t u = degB; u >= 0; --u) b[u + 1] = b[u];
        b[0] = 0;
        degB = normalisedFrom(b, degB + 1);
    }

    // Omega(x) = Lambda(x) S(x) mod x^(D+1): one scaled copy of S per nonzero
    // Lambda_j, each cut so that it ends at position D. Whole-block writes
    // add S's bytes past the cut only to positions above D.
    const int32_t bigD = std::min(lambda.degree + s.degree, d);
    uint8_t* acc = Ops::kWholeBlocks ? b : omega.c;
    std::memset(acc, 0, static_cast<std::size_t>(bigD) + 1);
    int32_t len = std::min(d + 1, s.degree + 1);
    for (int32_t j = 0; j <= lambda.degree && j <= bigD; ++j) {
        len = std::min(len, bigD + 1 - j);
        if (lambda.c[j] != 0) ops.scaleAdd(acc + j, syndrome, len, lambda.c[j]);
    }
    omega.degree = normalisedFrom(acc, bigD);
    if (Ops::kWholeBlocks) std::memcpy(omega.c, acc, static_cast<std::size_t>(omega.degree) + 1);
}

}  // namespace keldi
