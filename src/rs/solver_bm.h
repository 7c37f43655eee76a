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
// The iteration is written once (berlekampMassey) over a storage policy that
// says how Lambda, T and B are held and how each step is done on them:
//
// AreaStore, any length and either representation. T(x) is formed in
// whichever of Lambda's and Omega's areas (at least d + 1 bytes each, D16 on
// the fast path) does not hold the current Lambda, and the two swap roles
// instead of copying T back; Lambda ends in its own area. B(x) lives in a
// local buffer and x B(x) moves its start down by one byte instead of moving
// its coefficients, so the buffer has 256 bytes of headroom below the 272 it
// needs above. On the fast path the evaluator is accumulated in the same local
// buffer by whole-block kernel writes that reach position D + 15 at most
// (D <= 254), hence 256 + 16 bytes.
//
// FixedStore<N>, short codes (d < N) over tables with a logarithm for 0
// (ZeroLogTables): every polynomial in a local array of N coefficients, every
// loop over all N so that the compiler knows it whole, and no degree kept
// until the end. Lambda is held with its coefficients' logarithms beside them
// (the discrepancy is a sum of table look-ups by a sum of logarithms), and B
// as logarithms only, unscaled, with the logarithm of its factor beside them:
// B = Lambda / Delta keeps Lambda's logarithms and -log Delta, and Delta B
// is then one look-up per coefficient. N coefficients hold everything the
// iteration uses: while step i runs, deg Lambda <= L and deg B <= i - m (both
// hold at the start, B = x Gamma with m = -1; a step keeps them, as T has
// degree at most max(L, i - m) and a length change sets L = i - m and B =
// Lambda / Delta with m = i - L_old; m only grows), and i - m <= i + 1 <= d.
// The shift at the end of the last step may push B's top coefficient out;
// that B is not used. The discrepancy takes the terms j <= L only (the others
// are zero products, deg Lambda <= L), and as L <= i they never reach below
// S_1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rs/decode_pipeline_arith.h"
#include "poly/bytepoly.h"

namespace keldi {

// Room for a polynomial of degree up to 255 plus the 16 bytes that
// whole-block kernel writes may reach past it.
inline constexpr int32_t kSolverLocalSize = 272;

namespace bm_detail {

// The iteration over a storage policy; rho = deg Gamma.
template <class Store>
void berlekampMassey(Store& st, int32_t rho, int32_t d) {
    // B(x) = x Lambda(x), L = rho, m = -1.
    st.startB();
    int32_t length = rho;
    int32_t m = -1;

    for (int32_t i = rho; i < d; ++i) {
        // Discrepancy: sum of Lambda_j S_(i+1-j), S_0 = 1, over j <= deg
        // Lambda <= L.
        const auto delta = st.discrepancy(i, length);

        if (st.nonzero(delta)) {
            // T(x) = Lambda(x) + Delta B(x).
            st.formT(delta);

            if (i - m > length) {
                // Length change: B(x) = Lambda(x) / Delta with Lambda before this step.
                st.bFromLambda(delta);
                const int32_t newLength = i - m;
                m = i - length;
                length = newLength;
            }
            // Lambda(x) = T(x).
            st.takeT();
        }

        // B(x) = x B(x).
        st.shiftB();
    }
    // Lambda into its area, then Omega(x) = Lambda(x) S(x) mod x^(D+1).
    st.finish(d);
}

template <class Ops>
struct AreaStore {
    static constexpr int32_t kHeadroom = 256;
    WorkPoly& lambda;
    WorkPoly& omega;
    const WorkPoly& s;
    const Ops& ops;
    uint8_t* local;  // the caller's kHeadroom + kSolverLocalSize bytes, 16-aligned
    const uint8_t* syndrome;
    uint8_t* lam;    // the current Lambda
    uint8_t* spare;  // where the next T is formed
    uint8_t* b;
    int32_t degLam, degB, degT = 0;

    AreaStore(WorkPoly& lambda_, WorkPoly& omega_, const WorkPoly& s_, const Ops& ops_, uint8_t* local_)
        : lambda(lambda_), omega(omega_), s(s_), ops(ops_), local(local_), syndrome(s_.coeffs), lam(lambda_.coeffs),
          spare(omega_.coeffs), b(local_ + kHeadroom), degLam(lambda_.degree), degB(0) {
        // Kernels read whole blocks.
        if constexpr (Ops::kWholeBlocks) std::memset(local, 0, kHeadroom + kSolverLocalSize);
    }

    void startB() {
        b[0] = 0;
        for (int32_t u = 0; u <= degLam; ++u) b[u + 1] = lam[u];
        degB = normalisedDegree(b, degLam + 1);
    }
    uint8_t discrepancy(int32_t i, int32_t /*length*/) const {
        const int32_t top = std::min(degLam, i + 1);
        uint8_t delta = 0;
        for (int32_t j = 0; j <= top; ++j) delta ^= ops.t.mul(lam[j], syndrome[i + 1 - j]);
        return delta;
    }
    static bool nonzero(uint8_t delta) { return delta != 0; }
    void formT(uint8_t delta) {
        uint8_t* t = spare;
        ops.scale(t, b, degB + 1, delta);
        const int32_t common = std::min(degLam, degB);
        for (int32_t u = 0; u <= common; ++u) t[u] ^= lam[u];
        for (int32_t u = common + 1; u <= degLam; ++u) t[u] = lam[u];
        degT = normalisedDegree(t, std::max(degLam, degB));
    }
    void bFromLambda(uint8_t delta) {
        ops.scale(b, lam, degLam + 1, ops.t.inv(delta));
        degB = degLam;
    }
    void takeT() {
        std::swap(spare, lam);
        degLam = degT;
    }
    void shiftB() {
        --b;
        b[0] = 0;
        ++degB;
    }

    void finish(int32_t d) {
        if (lam != lambda.coeffs)
            for (int32_t u = 0; u <= degLam; ++u) lambda.coeffs[u] = lam[u];
        lambda.degree = degLam;

        // One scaled copy of S per nonzero Lambda_j, each cut so that it ends
        // at position D. Whole-block writes add S's bytes past the cut only to
        // positions above D.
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
};

// Logarithms are those of ZeroLogTables: log 0 = 2n - 1, and a table
// look-up exp[l1 + l2] of two of them is the product. Lambda's position 0
// never changes: B(0) = 0 whenever T is formed (B is then x times a
// polynomial), so T(0) = Lambda(0).
template <int32_t N>
struct FixedStore {
    WorkPoly& lambda;
    WorkPoly& omega;
    const WorkPoly& s;
    const uint8_t* exp;
    const uint8_t* log;
    int32_t n;
    int32_t zeroLog;
    // log S_j at N - 1 + j, and log 0 around them (S_j for j < 0 and
    // j > d), 2N bytes of the caller's.
    const uint8_t* sLog;
    int32_t lam[N], lamLog[N];  // Lambda and its logarithms
    int32_t tNext[N];           // T
    int32_t bLog[N];            // B / beta, by logarithms
    int32_t bScale = 0;         // log beta

    FixedStore(WorkPoly& lambda_, WorkPoly& omega_, const WorkPoly& s_, const ZeroLogTables& t, int32_t d,
               uint8_t* sLogArea)
        : lambda(lambda_), omega(omega_), s(s_), exp(t.exp), log(t.log), n(t.n), zeroLog(2 * t.n - 1),
          sLog(sLogArea) {
        std::memset(sLogArea, zeroLog, 2 * N);
        const uint8_t* const syndrome = s.coeffs;
        for (int32_t j = 0; j < N; ++j)
            if (j <= d) sLogArea[N - 1 + j] = log[syndrome[j]];
        const uint8_t* const gamma = lambda.coeffs;
        const int32_t rho = lambda.degree;
        for (int32_t u = 0; u < N; ++u) {
            lam[u] = u <= rho ? gamma[u] : 0;
            lamLog[u] = log[lam[u]];
        }
        tNext[0] = lam[0];
    }

    void startB() {
        bLog[0] = zeroLog;
        for (int32_t u = 1; u < N; ++u) bLog[u] = lamLog[u - 1];
    }
    // The discrepancy's logarithm.
    int32_t discrepancy(int32_t i, int32_t length) const {
        const uint8_t* sAt = sLog + N + i;  // S_(i+1) at sAt[0]
        int32_t delta = exp[lamLog[0] + sAt[0]];
        for (int32_t j = 1; j < N; ++j)
            if (j <= length) delta ^= exp[lamLog[j] + sAt[-j]];
        return log[delta];
    }
    bool nonzero(int32_t logDelta) const { return logDelta != zeroLog; }
    void formT(int32_t logDelta) {
        int32_t k = logDelta + bScale;
        if (k >= n) k -= n;
        const uint8_t* scaled = exp + k;
        for (int32_t u = 1; u < N; ++u) tNext[u] = lam[u] ^ scaled[bLog[u]];
    }
    void bFromLambda(int32_t logDelta) {
        for (int32_t u = 0; u < N; ++u) bLog[u] = lamLog[u];
        bScale = logDelta == 0 ? 0 : n - logDelta;
    }
    void takeT() {
        for (int32_t u = 1; u < N; ++u) {
            lam[u] = tNext[u];
            lamLog[u] = log[tNext[u]];
        }
    }
    void shiftB() {
        for (int32_t u = N - 1; u >= 1; --u) bLog[u] = bLog[u - 1];
        bLog[0] = zeroLog;
    }

    void finish(int32_t d) {
        int32_t degLam = N - 1;
        while (degLam > 0 && lam[degLam] == 0) --degLam;
        uint8_t* const lamOut = lambda.coeffs;
        for (int32_t u = 0; u < N; ++u)
            if (u <= degLam) lamOut[u] = static_cast<uint8_t>(lam[u]);
        lambda.degree = degLam;
        // Every coefficient of Lambda S up to x^(N-1), of which those up to
        // D are Omega's (the ones between D and d are zero).
        const int32_t bigD = std::min(degLam + s.degree, d);
        uint8_t product[N];
        for (int32_t u = 0; u < N; ++u) {
            int32_t v = 0;
            for (int32_t j = 0; j <= u; ++j) v ^= exp[lamLog[j] + sLog[N - 1 + u - j]];
            product[u] = static_cast<uint8_t>(v);
        }
        uint8_t* const omegaOut = omega.coeffs;
        for (int32_t u = 0; u < N; ++u)
            if (u <= bigD) omegaOut[u] = product[u];
        omega.degree = normalisedDegree(product, bigD);
    }
};

template <class Ops>
inline constexpr bool kHasZeroLog = std::is_same_v<Ops, GenericOpsOver<ZeroLogTables>>;

}  // namespace bm_detail

// The general form, any d and representation.
template <class Ops>
void SolveKeyEquationBMInAreas(WorkPoly& lambda, WorkPoly& omega, const WorkPoly& s, int32_t d, const Ops& ops) {
    alignas(16) uint8_t local[bm_detail::AreaStore<Ops>::kHeadroom + kSolverLocalSize];
    bm_detail::AreaStore<Ops> st(lambda, omega, s, ops, local);
    bm_detail::berlekampMassey(st, lambda.degree, d);
}

// The short-code form with N coefficients, d < N.
template <int32_t N>
[[gnu::flatten, gnu::noinline]] void SolveKeyEquationBMFixed(WorkPoly& lambda, WorkPoly& omega, const WorkPoly& s, int32_t d,
                             const GenericOpsOver<ZeroLogTables>& ops) {
    uint8_t sLog[2 * N];
    bm_detail::FixedStore<N> st(lambda, omega, s, ops.t, d, sLog);
    bm_detail::berlekampMassey(st, lambda.degree, d);
}

// The fixed form's lengths: the smallest that holds d.
inline constexpr int32_t kBMFixedMaxD = 16;

template <class Ops>
void SolveKeyEquationBM(WorkPoly& lambda, WorkPoly& omega, const WorkPoly& s, int32_t d, const Ops& ops) {
    if constexpr (bm_detail::kHasZeroLog<Ops>) {
        if (d <= 4) return SolveKeyEquationBMFixed<5>(lambda, omega, s, d, ops);
        if (d <= 8) return SolveKeyEquationBMFixed<9>(lambda, omega, s, d, ops);
        if (d <= kBMFixedMaxD) return SolveKeyEquationBMFixed<kBMFixedMaxD + 1>(lambda, omega, s, d, ops);
    }
    SolveKeyEquationBMInAreas(lambda, omega, s, d, ops);
}

}  // namespace keldi
