// SolveKeyEquationEE: the extended Euclidean algorithm on x^(d+1) and the
// modified syndrome polynomial Xi(x) = S(x) Gamma(x) mod x^(d+1), stopped at
// the first remainder of degree at most T = floor((d + e) / 2). Yields the
// error locator Lambda = t_i and the evaluator Omega = r_i with
// Lambda Xi = Omega mod x^(d+1); neither is scaled (Lambda(0) is in general
// not 1). The locator's area holds each division's quotient meanwhile.
//
// Generic form (GenericOps): the caller passes the modulus x^(d+1) in an area
// of d + 2 bytes and T. Divisions keep a window of the running remainder in a
// third area; modulus, Xi's area and the evaluator's area rotate as dividend,
// divisor and window.
//
// Fast form (CompositeOps): builds x^(d+1) itself and works on two local
// remainder areas, dividing in place with one whole-block vecScaleAdd per
// quotient coefficient. Those writes reach position a + 15 for a dividend of
// degree a <= d + 1, so every local polynomial has 256 + 16 bytes. Xi is
// copied into the second remainder area first: dividing inside Xi's own area
// would let the block writes run past it into the evaluator's area.
//
// The t-sequence lives in three local polynomials (t_(i-1), t_i and a product
// area) that rotate. vecPolyMul needs its source zero from the degree up to
// the block end; the product area is zeroed block-wise by the kernel and every
// t has exactly the degree of its product term, so that holds throughout.
#pragma once

#include <cstdint>
#include <cstring>

#include "rs/decode_pipeline_arith.h"
#include "rs/decoder.h"
#include "rs/solver_bm.h"

namespace keldi {

namespace ee_detail {

// Long division of a by b (deg a > deg b >= 1) in place: the remainder is left
// in a's area, the quotient goes to q.
template <class Ops>
void divideInPlace(WorkPoly& a, const WorkPoly& b, WorkPoly& q, const Ops& ops) {
    const int32_t db = b.degree;
    const uint8_t logLead = ops.t.log[b.c[db]];
    q.degree = a.degree - db;
    for (int32_t s = q.degree; s >= 0; --s) {
        const uint8_t top = a.c[s + db];
        uint8_t qs = 0;
        if (top != 0) {
            int32_t l = ops.t.log[top] - logLead;
            if (l < 0) l += ops.t.n;
            qs = ops.t.exp[l];
            ops.scaleAdd(a.c + s, b.c, db + 1, qs);
        }
        q.c[s] = qs;
    }
    a.degree = normalisedFrom(a.c, db - 1);
}

// Long division of a by b keeping the running remainder in a window of deg b
// coefficients in area w, which holds the remainder afterwards.
template <class Ops>
void divideWindow(const WorkPoly& a, const WorkPoly& b, WorkPoly& w, WorkPoly& q, const Ops& ops) {
    const int32_t db = b.degree;
    q.degree = a.degree - db;
    for (int32_t u = 0; u < db; ++u) w.c[u] = a.c[q.degree + 1 + u];
    for (int32_t s = q.degree; s >= 0; --s) {
        const uint8_t qs = ops.t.div(w.c[db - 1], b.c[db]);
        for (int32_t u = db - 1; u >= 1; --u) w.c[u] = w.c[u - 1] ^ ops.t.mul(qs, b.c[u]);
        w.c[0] = a.c[s] ^ ops.t.mul(qs, b.c[0]);
        q.c[s] = qs;
    }
    w.degree = normalisedFrom(w.c, db - 1);
}

// prod = prev + q tCur.
template <class Ops>
void nextT(WorkPoly& prod, const WorkPoly& q, const WorkPoly& tCur, const WorkPoly& prev, const Ops& ops) {
    const int32_t degree = q.degree + tCur.degree;
    if constexpr (Ops::kWholeBlocks) {
        ops.polyMul(prod.c, tCur.c, tCur.degree + 1, q.c, q.degree + 1);
    } else {
        std::memset(prod.c, 0, static_cast<std::size_t>(degree) + 1);
        for (int32_t u = 0; u <= q.degree; ++u)
            if (q.c[u] != 0)
                for (int32_t w = 0; w <= tCur.degree; ++w) prod.c[u + w] ^= ops.t.mul(q.c[u], tCur.c[w]);
    }
    for (int32_t u = 0; u <= prev.degree; ++u) prod.c[u] ^= prev.c[u];
    prod.degree = normalisedFrom(prod.c, degree);
}

// The iteration on r_(-1) = rPrev, r_0 = rCur; spare is the window area of the
// generic form (unused by the fast form).
template <class Ops>
void euclid(WorkPoly& locator, WorkPoly& evaluator, WorkPoly rPrev, WorkPoly rCur, WorkPoly spare, int32_t threshold,
            const Ops& ops) {
    alignas(16) uint8_t tStore[3][kSolverLocalSize];
    WorkPoly tPrev{tStore[0], 0, kSolverLocalSize};
    WorkPoly tCur{tStore[1], 0, kSolverLocalSize};
    WorkPoly prod{tStore[2], 0, kSolverLocalSize};
    std::memset(tStore, 0, sizeof tStore);
    tCur.c[0] = 1;

    while (rCur.degree > threshold) {
        WorkPoly q{locator.c, 0, locator.capacity};
        WorkPoly remainder;
        if constexpr (Ops::kWholeBlocks) {
            divideInPlace(rPrev, rCur, q, ops);
            remainder = rPrev;
        } else {
            divideWindow(rPrev, rCur, spare, q, ops);
            remainder = spare;
            spare = rPrev;
        }
        rPrev = rCur;
        rCur = remainder;

        nextT(prod, q, tCur, tPrev, ops);
        const WorkPoly freed = tPrev;
        tPrev = tCur;
        tCur = prod;
        prod = freed;
    }

    std::memcpy(locator.c, tCur.c, static_cast<std::size_t>(tCur.degree) + 1);
    locator.degree = tCur.degree;
    if (evaluator.c != rCur.c) std::memcpy(evaluator.c, rCur.c, static_cast<std::size_t>(rCur.degree) + 1);
    evaluator.degree = rCur.degree;
}

}  // namespace ee_detail

// Generic form: modulus holds x^(d+1) (area of d + 2 bytes), threshold T.
inline void SolveKeyEquationEE(WorkPoly& locator, WorkPoly& evaluator, WorkPoly& xi, WorkPoly& modulus,
                               int32_t threshold, const GenericOps& ops) {
    ee_detail::euclid(locator, evaluator, modulus, xi, evaluator, threshold, ops);
}

// Fast form: e erasures, d = n - k.
template <class K>
void SolveKeyEquationEE(WorkPoly& locator, WorkPoly& evaluator, const WorkPoly& xi, int32_t e, int32_t d,
                        const CompositeOps<K>& ops) {
    alignas(16) uint8_t modulus[kSolverLocalSize];
    alignas(16) uint8_t xiCopy[kSolverLocalSize];
    std::memset(modulus, 0, sizeof modulus);
    std::memset(xiCopy, 0, sizeof xiCopy);
    modulus[d + 1] = 1;
    std::memcpy(xiCopy, xi.c, static_cast<std::size_t>(xi.degree) + 1);
    ee_detail::euclid(locator, evaluator, WorkPoly{modulus, d + 1, kSolverLocalSize},
                      WorkPoly{xiCopy, xi.degree, kSolverLocalSize}, WorkPoly{}, (d + e) / 2, ops);
}

}  // namespace keldi
