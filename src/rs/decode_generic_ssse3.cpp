// The decoders' generic path with its syndromes, its Chien search and
// Forney's evaluations in SSSE3 for codes longer than 16 symbols, and the
// Chien search also for those of 15; shorter codes (where the scalar forms
// measure faster) and every other step are GenericRep's own. This unit is
// compiled with SSSE3 enabled and is only entered when the processor has it.
//
// Two kinds of product by a constant serve both steps:
//  - a constant c shared by all 16 lanes: the product is linear over GF(2), so
//    it is the sum of two shuffles, through the table of c times the 16 low
//    nibbles and the table of c times the high nibbles;
//  - a constant per lane, x_l in lane l: a x = sum over the bits b of a of
//    x x^b, so with the m vectors x x^b at hand (the field's own doubling,
//    from x) a product is m masks and exclusive-ors.
#include <tmmintrin.h>

#include <algorithm>

#include "rs/decode_generic.h"

namespace keldi {
namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The field's bits for a per-lane product in GF(2^M); M is a template
// parameter so that the loops over the bits unroll.
template <int M>
struct FieldBits {
    __m128i bit[M + 1];  // bit[b]: 2^b in every lane
    __m128i reduction;   // the field polynomial's low byte

    explicit FieldBits(uint32_t polynomial) : reduction(_mm_set1_epi8(static_cast<char>(polynomial & 0xFF))) {
        for (int b = 0; b <= M; ++b) bit[b] = _mm_set1_epi8(static_cast<char>(1 << b));
    }

    // a x in every lane (elements below 2^M <= 128, so the doubling stays in
    // its byte until it is reduced).
    __m128i timesX(__m128i a) const {
        const __m128i doubled = _mm_add_epi8(a, a);
        const __m128i carry = _mm_cmpeq_epi8(_mm_and_si128(doubled, bit[M]), bit[M]);
        return _mm_xor_si128(doubled, _mm_and_si128(carry, reduction));
    }
};

// The multipliers x x^b, b < M, of a per-lane product by x.
template <int M>
struct LaneMultiplier {
    __m128i power[M];

    LaneMultiplier(__m128i x, const FieldBits<M>& f) {
        power[0] = x;
        for (int b = 1; b < M; ++b) power[b] = f.timesX(power[b - 1]);
    }

    __m128i times(__m128i a, const FieldBits<M>& f) const {
        __m128i product = _mm_setzero_si128();
        for (int b = 0; b < M; ++b) {
            const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(a, f.bit[b]), f.bit[b]);
            product = _mm_xor_si128(product, _mm_and_si128(set, power[b]));
        }
        return product;
    }
};

// f<M>() for the field degree M of a code of length n = 2^M - 1 < 255.
template <class F>
auto withFieldDegree(int32_t n, F&& f) {
    switch (n) {
        case 3: return f.template operator()<2>();
        case 7: return f.template operator()<3>();
        case 15: return f.template operator()<4>();
        case 31: return f.template operator()<5>();
        case 63: return f.template operator()<6>();
        default: return f.template operator()<7>();
    }
}

// rows[j] lane r becomes rows[r] lane j: four rounds of interleaving row k
// with row k + 8 (each round moves one bit of the row index into the column
// index).
inline void transpose16(__m128i rows[16]) {
    for (int round = 0; round < 4; ++round) {
        __m128i next[16];
        for (int k = 0; k < 8; ++k) {
            next[2 * k] = _mm_unpacklo_epi8(rows[k], rows[k + 8]);
            next[2 * k + 1] = _mm_unpackhi_epi8(rows[k], rows[k + 8]);
        }
        for (int k = 0; k < 16; ++k) rows[k] = next[k];
    }
}

struct GenericSsse3Rep : GenericRep<ZeroLogTables> {
    const uint8_t* steps;  // syndromeSteps, or null
    uint32_t polynomial;

    GenericSsse3Rep(const DecoderView& ctx, const ZeroLogTables& tables)
        : GenericRep(ctx, tables), steps(nullptr), polynomial(viewField(ctx.field).polynomial) {
        const GenericTableAreas at = genericTableAreas(ctx.n, ctx.k);
        if (at.syndromeSteps >= 0) steps = ctx.roots + at.syndromeSteps;
    }

    // S_j = R(beta_j) through R(x) = sum_r x^r R_r(x^16), R_r(y) =
    // sum_q R[16 q + r] y^q, 16 syndromes at a time. For each beta_j the 16
    // values R_r(beta_j^16) take one Horner pass over the 16-byte blocks of R
    // with the shared multiplier beta_j^16 (the context's syndromeSteps). The
    // 16 rows so made are transposed, so that lane j holds syndrome j's 16
    // values, and sum_r R_r(beta_j^16) beta_j^r is one more Horner pass, over
    // r, with the per-lane multiplier beta_j.
    void syndromes(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        if (n <= 16) {
            GenericRep::syndromes(dst, received, n, d);
            return;
        }
        withFieldDegree(n, [&]<int M>() { vectorSyndromes<M>(dst, received, n, d); });
    }

    template <int M>
    void vectorSyndromes(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        const FieldBits<M> f(polynomial);
        const int32_t top = (n - 1) / 16;
        // The top block zero past the received polynomial's last coefficient.
        alignas(16) uint8_t last[16] = {};
        std::memcpy(last, received + 16 * top, static_cast<std::size_t>(n - 16 * top));
        const __m128i nibbles = _mm_set1_epi8(0x0F);
        for (int32_t j0 = 0; j0 < d; j0 += 16) {
            __m128i rows[16];
            for (int32_t j = 0; j < 16; ++j) {
                if (j0 + j >= d) {
                    rows[j] = _mm_setzero_si128();
                    continue;
                }
                alignas(16) uint8_t own[32];
                const uint8_t* row = steps != nullptr ? steps + kSyndromeStepSize * (j0 + j) : own;
                if (steps == nullptr) stepTables(own, roots[j0 + j], n);
                const __m128i low = load(row);
                const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 16));
                __m128i acc = load(last);
                for (int32_t q = top - 1; q >= 0; --q) {
                    const __m128i product =
                        _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(acc, nibbles)),
                                      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(acc, 4), nibbles)));
                    acc = _mm_xor_si128(product, load(received + 16 * q));
                }
                rows[j] = acc;
            }
            transpose16(rows);
            // roots has R16 bytes, zero past beta_(d-1).
            const LaneMultiplier<M> beta(load(roots + j0), f);
            __m128i s = rows[15];
            for (int32_t r = 14; r >= 0; --r) s = _mm_xor_si128(beta.times(s, f), rows[r]);
            alignas(16) uint8_t values[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(values), s);
            for (int32_t j = j0; j < d && j < j0 + 16; ++j) dst[j] = values[j - j0];
        }
    }

    // The Chien search at 16 consecutive points alpha^i0..alpha^(i0+15) at
    // once: Horner's rule in lanes with the per-lane multiplier alpha^(i0+l),
    // 16 consecutive bytes of the zero-log exponential table, which runs to
    // 2n - 2 >= i0 + 15 for every block of a code longer than 16 (for n = 15
    // the single block's last lane, past n, is not looked at). The roots are
    // listed as GenericRep::findRoots lists them.
    int32_t findRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        if (n < 15) return GenericRep::findRoots(locator, degree, n, list);
        return withFieldDegree(n, [&]<int M>() { return vectorRoots<M>(locator, degree, n, list); });
    }

    template <int M>
    int32_t vectorRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        const FieldBits<M> f(polynomial);
        int32_t count = 0;
        for (int32_t i0 = 1; i0 <= n && count < degree; i0 += 16) {
            const LaneMultiplier<M> x(load(ops.t.exp + i0), f);
            __m128i acc = _mm_set1_epi8(static_cast<char>(locator[degree]));
            for (int32_t u = degree - 1; u >= 0; --u)
                acc = _mm_xor_si128(x.times(acc, f), _mm_set1_epi8(static_cast<char>(locator[u])));
            uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())));
            if (n - i0 < 15) zeros &= (1u << (n - i0 + 1)) - 1;
            for (; zeros != 0 && count < degree; zeros &= zeros - 1)
                list[count++] = static_cast<uint8_t>(n - i0 - __builtin_ctz(zeros));
        }
        return count;
    }

    // Omega and Psi' at X^-1 = alpha^(n-j) for 16 listed j at a time, one
    // lane each: Horner's rule with the per-lane multiplier X^-1.
    void forneyValues(uint8_t* omegaValues, const WorkPoly& omega, uint8_t* psiValues, const WorkPoly& psiDerivative,
                      const uint8_t* list, int32_t entries, int32_t n, uint8_t* pointBlocks, uint8_t* points) const {
        if (n <= 16) {
            GenericRep::forneyValues(omegaValues, omega, psiValues, psiDerivative, list, entries, n, pointBlocks,
                                     points);
            return;
        }
        withFieldDegree(n, [&]<int M>() { vectorForney<M>(omegaValues, omega, psiValues, psiDerivative, list, entries, n); });
    }

    template <int M>
    void vectorForney(uint8_t* omegaValues, const WorkPoly& omega, uint8_t* psiValues, const WorkPoly& psiDerivative,
                      const uint8_t* list, int32_t entries, int32_t n) const {
        const FieldBits<M> f(polynomial);
        auto broadcast = [](uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); };
        for (int32_t t0 = 0; t0 < entries; t0 += 16) {
            const int32_t lanes = std::min(16, entries - t0);
            alignas(16) uint8_t inverse[16] = {};
            // alpha^(n - j), j < n: the table holds alpha^n = 1.
            for (int32_t t = 0; t < lanes; ++t) inverse[t] = ops.t.exp[n - list[t0 + t]];
            const LaneMultiplier<M> x(load(inverse), f);
            __m128i z = broadcast(omega.coeffs[omega.degree]);
            for (int32_t u = omega.degree - 1; u >= 0; --u)
                z = _mm_xor_si128(x.times(z, f), broadcast(omega.coeffs[u]));
            __m128i y = broadcast(psiDerivative.coeffs[psiDerivative.degree]);
            for (int32_t u = psiDerivative.degree - 1; u >= 0; --u)
                y = _mm_xor_si128(x.times(y, f), broadcast(psiDerivative.coeffs[u]));
            alignas(16) uint8_t zs[16], ys[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(zs), z);
            _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
            for (int32_t t = 0; t < lanes; ++t) {
                omegaValues[t0 + t] = zs[t];
                psiValues[t0 + t] = ys[t];
            }
        }
    }

    // One syndromeSteps row (see decoder.h) for beta.
    void stepTables(uint8_t* row, uint8_t beta, int32_t n) const {
        const int32_t logStep = (16 * ops.t.log[beta]) % n;
        for (int32_t x = 0; x < 16; ++x) row[x] = x <= n ? mulByLog(ops.t, static_cast<uint8_t>(x), logStep) : 0;
        for (int32_t h = 0; h < 8; ++h)
            row[16 + h] = 16 * h <= n ? mulByLog(ops.t, static_cast<uint8_t>(16 * h), logStep) : 0;
    }
};

}  // namespace

Status decodeGenericSsse3(KeySolver solver, const int32_t* erasures, int32_t e, uint8_t* codeword,
                          const DecoderView& ctx, uint8_t* workBuffer) {
    const GenericSsse3Rep rep(ctx, zeroLogTablesOf(ctx));
    return decodeWith(solver, rep, erasures, e, codeword, ctx, workBuffer);
}

}  // namespace keldi
