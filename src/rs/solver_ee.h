// SolveKeyEquationEE: the extended Euclidean algorithm on x^(d+1) and the
// modified syndrome polynomial Xi(x) = S(x) Gamma(x) mod x^(d+1), stopped at
// the first remainder of degree at most T = floor((d + e) / 2). Yields the
// error locator Lambda = t_i and the evaluator Omega = r_i with
// Lambda Xi = Omega mod x^(d+1); neither is scaled (Lambda(0) is in general
// not 1). One algorithm for both representations (GenericOps or
// CompositeOps, see decode_pipeline_arith.h).
//
// In the general form the locator's area holds each division's quotient
// meanwhile, and the remainders live in two local areas: x^(d+1) and a copy
// of Xi. Each division works in place in the dividend's area, with one
// scaleAdd per quotient coefficient; on the fast path those whole-block
// writes reach position a + 15 for a dividend of degree a <= d + 1, so every
// local polynomial has 256 + 16 bytes. Xi is copied rather than divided in
// its own area because the block writes would run past that area into the
// evaluator's.
//
// The t-sequence lives in three local polynomials (t_(i-1), t_i and a product
// area) that rotate. vecPolyMul needs its source zero from the degree up to
// the block end; the product area is zeroed block-wise by the kernel and every
// t has exactly the degree of its product term, so that holds throughout.
//
// The iteration is written once (euclid) over a storage policy: AreaStore,
// the areas above, for any length and either representation; FixedStore<N>,
// short codes (d + 1 < N) over tables with a logarithm for 0 (ZeroLogTables),
// every polynomial in a local array of 2N bytes kept zero above its degree,
// the loops over a polynomial's coefficients running over all N of them. A
// division takes the divisor's logarithms once; each quotient coefficient
// then adds its multiple of the divisor with one look-up per coefficient
// (the divisor's zeros above its degree add zeros), and the quotient is kept
// by logarithms for the product q t_(i-1). N holds every polynomial: the
// remainders have degree at most d + 1, and deg t_i = d + 1 - deg r_(i-1)
// <= d. The multiples' writes reach position d + N - 1 <= 2N - 3 at most.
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

// The iteration, from r_(-1) = x^(d+1), r_0 = Xi, t_(-1) = 0, t_0 = 1.
template <class Store>
void euclid(Store& st, int32_t threshold) {
    while (st.remainderDegree() > threshold) {
        // r_(i-2) = q r_(i-1) + r_i: the remainder in the dividend's place.
        st.divide();
        // t_i = t_(i-2) + q t_(i-1).
        st.nextT();
        // (r_(i-1), r_i) and (t_(i-1), t_i) are the next step's pair.
        st.advance();
    }
    // Lambda = t_i, Omega = r_i.
    st.finish();
}

template <class Ops>
struct AreaStore {
    WorkPoly& locator;
    WorkPoly& evaluator;
    const Ops& ops;
    WorkPoly rPrev, rCur, tPrev, tCur, prod, q;

    // The five local polynomials, kSolverLocalSize bytes each and 16-aligned,
    // in the caller's area: x^(d+1), the copy of Xi, and the three t.
    AreaStore(WorkPoly& locator_, WorkPoly& evaluator_, const WorkPoly& xi, int32_t d, const Ops& ops_,
              uint8_t (*area)[kSolverLocalSize])
        : locator(locator_), evaluator(evaluator_), ops(ops_), rPrev{area[0], d + 1, kSolverLocalSize},
          rCur{area[1], xi.degree, kSolverLocalSize}, tPrev{area[2], 0, kSolverLocalSize},
          tCur{area[3], 0, kSolverLocalSize}, prod{area[4], 0, kSolverLocalSize},
          q{locator_.coeffs, 0, locator_.capacity} {
        uint8_t* const modulus = area[0];
        uint8_t* const xiCopy = area[1];
        if constexpr (Ops::kWholeBlocks) {
            // Whole-block reads and writes see zeros past the degrees.
            std::memset(area, 0, 5 * kSolverLocalSize);
        } else {
            std::memset(modulus, 0, static_cast<std::size_t>(d) + 1);
            // The product clears its own area; t_(-1) = 0 and t_0 = 1 are
            // read at their degree 0 only.
            tPrev.coeffs[0] = 0;
        }
        modulus[d + 1] = 1;
        std::memcpy(xiCopy, xi.coeffs, static_cast<std::size_t>(xi.degree) + 1);
        tCur.coeffs[0] = 1;
    }

    int32_t remainderDegree() const { return rCur.degree; }
    void divide() { divideInPlace(rPrev, rCur, q, ops); }
    void nextT() { ee_detail::nextT(prod, q, tCur, tPrev, ops); }
    void advance() {
        std::swap(rPrev, rCur);
        const WorkPoly freed = tPrev;
        tPrev = tCur;
        tCur = prod;
        prod = freed;
    }
    void finish() {
        std::memcpy(locator.coeffs, tCur.coeffs, static_cast<std::size_t>(tCur.degree) + 1);
        locator.degree = tCur.degree;
        std::memcpy(evaluator.coeffs, rCur.coeffs, static_cast<std::size_t>(rCur.degree) + 1);
        evaluator.degree = rCur.degree;
    }
};

// Logarithms are those of ZeroLogTables (log 0 = 2n - 1).
template <int32_t N>
struct FixedStore {
    WorkPoly& locator;
    WorkPoly& evaluator;
    const uint8_t* exp;
    const uint8_t* log;
    int32_t n;
    uint8_t rStore[2][2 * N];
    uint8_t tStore[3][2 * N];
    uint8_t* rPrev = rStore[0];
    uint8_t* rCur = rStore[1];
    uint8_t* tPrev = tStore[0];
    uint8_t* tCur = tStore[1];
    uint8_t* prod = tStore[2];
    int32_t degPrev, degCur, degTCur = 0;
    uint8_t qLog[N];  // the quotient, by logarithms
    int32_t degQ = 0;

    FixedStore(WorkPoly& locator_, WorkPoly& evaluator_, const WorkPoly& xi, int32_t d, const ZeroLogTables& t)
        : locator(locator_), evaluator(evaluator_), exp(t.exp), log(t.log), n(t.n), degPrev(d + 1),
          degCur(xi.degree) {
        std::memset(rStore, 0, sizeof rStore);
        std::memset(tStore, 0, sizeof tStore);
        rPrev[d + 1] = 1;
        const uint8_t* const src = xi.coeffs;
        for (int32_t u = 0; u < N; ++u)
            if (u <= degCur) rCur[u] = src[u];
        tCur[0] = 1;
    }

    int32_t remainderDegree() const { return degCur; }
    // The tables and areas as locals: byte stores could otherwise alias the
    // members, which would then be reloaded after each.
    void divide() {
        const uint8_t* const exp_ = exp;
        const uint8_t* const log_ = log;
        const int32_t n_ = n;
        const uint8_t* const b = rCur;
        uint8_t* const dividend = rPrev;
        const int32_t zeroLog = 2 * n_ - 1;
        uint8_t bLog[N];
        for (int32_t u = 0; u < N; ++u) bLog[u] = log_[b[u]];
        const int32_t db = degCur;
        const int32_t logLead = bLog[db];
        uint8_t quotient[N];
        const int32_t dq = degPrev - db;
        for (int32_t s = dq; s >= 0; --s) {
            uint8_t* a = dividend + s;
            const uint8_t top = a[db];
            if (top == 0) {
                quotient[s] = static_cast<uint8_t>(zeroLog);
                continue;
            }
            int32_t l = log_[top] - logLead;
            if (l < 0) l += n_;
            quotient[s] = static_cast<uint8_t>(l);
            const uint8_t* scaled = exp_ + l;
            for (int32_t u = 0; u < N; ++u) a[u] ^= scaled[bLog[u]];
        }
        std::memcpy(qLog, quotient, sizeof quotient);
        degQ = dq;
        int32_t r = db - 1;
        while (r > 0 && dividend[r] == 0) --r;
        degPrev = r;
    }
    void nextT() {
        const uint8_t* const exp_ = exp;
        const uint8_t* const log_ = log;
        uint8_t* const p0 = prod;
        const uint8_t* const t = tCur;
        std::memcpy(p0, tPrev, 2 * N);
        uint8_t tLog[N];
        for (int32_t u = 0; u < N; ++u) tLog[u] = log_[t[u]];
        const int32_t dq = degQ;
        for (int32_t s = 0; s <= dq; ++s) {
            const uint8_t* scaled = exp_ + qLog[s];
            uint8_t* p = p0 + s;
            for (int32_t u = 0; u < N; ++u) p[u] ^= scaled[tLog[u]];
        }
        int32_t degree = dq + degTCur;
        while (degree > 0 && p0[degree] == 0) --degree;
        degTCur = degree;
    }
    void advance() {
        std::swap(rPrev, rCur);
        std::swap(degPrev, degCur);
        uint8_t* const freed = tPrev;
        tPrev = tCur;
        tCur = prod;
        prod = freed;
    }
    void finish() {
        uint8_t* const lambdaOut = locator.coeffs;
        for (int32_t u = 0; u < N; ++u)
            if (u <= degTCur) lambdaOut[u] = tCur[u];
        locator.degree = degTCur;
        uint8_t* const omegaOut = evaluator.coeffs;
        for (int32_t u = 0; u < N; ++u)
            if (u <= degCur) omegaOut[u] = rCur[u];
        evaluator.degree = degCur;
    }
};

}  // namespace ee_detail

// The general form, any d and representation; e erasures, d = n - k; xi as
// the pipeline leaves it (normalised, degree at most d).
template <class Ops>
void SolveKeyEquationEEInAreas(WorkPoly& locator, WorkPoly& evaluator, const WorkPoly& xi, int32_t e, int32_t d,
                               const Ops& ops) {
    alignas(16) uint8_t area[5][kSolverLocalSize];
    ee_detail::AreaStore<Ops> st(locator, evaluator, xi, d, ops, area);
    ee_detail::euclid(st, (d + e) / 2);
}

// The short-code form with 2N-byte polynomials, d + 1 < N.
template <int32_t N>
[[gnu::flatten, gnu::noinline]] void SolveKeyEquationEEFixed(WorkPoly& locator, WorkPoly& evaluator, const WorkPoly& xi, int32_t e,
                                              int32_t d, const GenericOpsOver<ZeroLogTables>& ops) {
    ee_detail::FixedStore<N> st(locator, evaluator, xi, d, ops.t);
    ee_detail::euclid(st, (d + e) / 2);
}

template <class Ops>
void SolveKeyEquationEE(WorkPoly& locator, WorkPoly& evaluator, const WorkPoly& xi, int32_t e, int32_t d,
                        const Ops& ops) {
    if constexpr (bm_detail::kHasZeroLog<Ops>) {
        if (d <= 4) return SolveKeyEquationEEFixed<6>(locator, evaluator, xi, e, d, ops);
        if (d <= 8) return SolveKeyEquationEEFixed<10>(locator, evaluator, xi, e, d, ops);
        if (d <= kBMFixedMaxD) return SolveKeyEquationEEFixed<kBMFixedMaxD + 2>(locator, evaluator, xi, e, d, ops);
    }
    SolveKeyEquationEEInAreas(locator, evaluator, xi, e, d, ops);
}

}  // namespace keldi
