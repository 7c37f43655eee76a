// SolveKeyEquationEE: the extended Euclidean algorithm on x^(d+1) and the
// modified syndrome polynomial Xi(x) = S(x) Gamma(x) mod x^(d+1), stopped at
// the first remainder of degree at most T = floor((d + e) / 2). Yields the
// error locator Lambda = t_i and the evaluator Omega = r_i with
// Lambda Xi = Omega mod x^(d+1); neither is scaled (Lambda(0) is in general
// not 1). The locator's area holds each division's quotient meanwhile. One
// algorithm for both representations (GenericOps or CompositeOps, see
// decode_pipeline_arith.h).
//
// The remainders live in two local areas: x^(d+1) and a copy of Xi. Each
// division works in place in the dividend's area, with one scaleAdd per
// quotient coefficient; on the fast path those whole-block writes reach
// position a + 15 for a dividend of degree a <= d + 1, so every local
// polynomial has 256 + 16 bytes. Xi is copied rather than divided in its own
// area because the block writes would run past that area into the
// evaluator's.
//
// The t-sequence lives in three local polynomials (t_(i-1), t_i and a product
// area) that rotate. vecPolyMul needs its source zero from the degree up to
// the block end; the product area is zeroed block-wise by the kernel and every
// t has exactly the degree of its product term, so that holds throughout.
#pragma once

#include <cstdint>
#include <cstring>

#include "rs/decode_pipeline_arith.h"
#include "poly/bytepoly.h"
#include "rs/solver_bm.h"

namespace keldi {

namespace ee_detail {

// Long division of a by b (deg a > deg b >= 1) in place: the remainder is left
// in a's area, the quotient goes to q.
template <class Ops>
void divideInPlace(WorkPoly& a, const WorkPoly& b, WorkPoly& q, const Ops& ops) {
    const int32_t db = b.degree;
    const uint8_t logLead = ops.t.log[b.coeffs[db]];
    q.degree = a.degree - db;
    for (int32_t s = q.degree; s >= 0; --s) {
        const uint8_t top = a.coeffs[s + db];
        uint8_t qs = 0;
        if (top != 0) {
            int32_t l = ops.t.log[top] - logLead;
            if (l < 0) l += ops.t.n;
            qs = ops.t.exp[l];
            ops.scaleAdd(a.coeffs + s, b.coeffs, db + 1, qs);
        }
        q.coeffs[s] = qs;
    }
    a.degree = normalisedDegree(a.coeffs, db - 1);
}

// prod = prev + q tCur.
template <class Ops>
void nextT(WorkPoly& prod, const WorkPoly& q, const WorkPoly& tCur, const WorkPoly& prev, const Ops& ops) {
    const int32_t degree = q.degree + tCur.degree;
    ops.polyMul(prod.coeffs, tCur.coeffs, tCur.degree + 1, q.coeffs, q.degree + 1);
    for (int32_t u = 0; u <= prev.degree; ++u) prod.coeffs[u] ^= prev.coeffs[u];
    prod.degree = normalisedDegree(prod.coeffs, degree);
}

// The iteration on r_(-1) = rPrev, r_0 = rCur, both in local areas.
template <class Ops>
void euclid(WorkPoly& locator, WorkPoly& evaluator, WorkPoly rPrev, WorkPoly rCur, int32_t threshold, const Ops& ops) {
    alignas(16) uint8_t tStore[3][kSolverLocalSize];
    WorkPoly tPrev{tStore[0], 0, kSolverLocalSize};
    WorkPoly tCur{tStore[1], 0, kSolverLocalSize};
    WorkPoly prod{tStore[2], 0, kSolverLocalSize};
    if constexpr (Ops::kWholeBlocks) {
        std::memset(tStore, 0, sizeof tStore);
    } else {
        // The product clears its own area; t_(-1) = 0 and t_0 = 1 are read
        // at their degree 0 only.
        tPrev.coeffs[0] = 0;
    }
    tCur.coeffs[0] = 1;

    while (rCur.degree > threshold) {
        WorkPoly q{locator.coeffs, 0, locator.capacity};
        divideInPlace(rPrev, rCur, q, ops);
        const WorkPoly remainder = rPrev;
        rPrev = rCur;
        rCur = remainder;

        nextT(prod, q, tCur, tPrev, ops);
        const WorkPoly freed = tPrev;
        tPrev = tCur;
        tCur = prod;
        prod = freed;
    }

    copyBytes(locator.coeffs, tCur.coeffs, static_cast<std::size_t>(tCur.degree) + 1);
    locator.degree = tCur.degree;
    copyBytes(evaluator.coeffs, rCur.coeffs, static_cast<std::size_t>(rCur.degree) + 1);
    evaluator.degree = rCur.degree;
}

}  // namespace ee_detail

// e erasures, d = n - k; xi as the pipeline leaves it (normalised, degree at
// most d).
template <class Ops>
void SolveKeyEquationEE(WorkPoly& locator, WorkPoly& evaluator, const WorkPoly& xi, int32_t e, int32_t d,
                        const Ops& ops) {
    alignas(16) uint8_t modulus[kSolverLocalSize];
    alignas(16) uint8_t xiCopy[kSolverLocalSize];
    if constexpr (Ops::kWholeBlocks) {
        // Whole-block reads and writes see zeros past the degrees.
        std::memset(modulus, 0, sizeof modulus);
        std::memset(xiCopy, 0, sizeof xiCopy);
    } else {
        fillBytes(modulus, 0, static_cast<std::size_t>(d) + 1);
    }
    modulus[d + 1] = 1;
    copyBytes(xiCopy, xi.coeffs, static_cast<std::size_t>(xi.degree) + 1);
    ee_detail::euclid(locator, evaluator, WorkPoly{modulus, d + 1, kSolverLocalSize},
                      WorkPoly{xiCopy, xi.degree, kSolverLocalSize}, (d + e) / 2, ops);
}

}  // namespace keldi
