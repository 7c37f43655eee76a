// The decoders' generic path with its syndromes in SSSE3 (this unit is
// compiled with SSSE3 enabled and is only entered when the processor has it).
// Every other step is GenericRep's own.
#include <tmmintrin.h>

#include "rs/decode_generic.h"

namespace keldi {
namespace {

// S_j = R(beta_j) through R(x) = sum_r x^r R_r(x^16), R_r(y) = sum_q
// R[16 q + r] y^q, as the fast path's SSSE3 syndromes do: the 16 values
// R_r(beta_j^16) take one Horner pass over the 16-byte blocks of R with the
// single multiplier beta_j^16, which is linear over GF(2), so a product is
// the sum of two shuffles through its tables of the low nibbles' and the high
// nibbles' products (the context's syndromeSteps). The lanes are then summed
// as sum_r R_r(beta_j^16) beta_j^r by logarithms. Codes shorter than two
// blocks gain nothing and keep the scalar form.
struct GenericSsse3Rep : GenericRep<ZeroLogTables> {
    const uint8_t* steps;  // syndromeSteps, or null

    GenericSsse3Rep(const DecoderView& ctx, const ZeroLogTables& tables) : GenericRep(ctx, tables), steps(nullptr) {
        const GenericTableAreas at = genericTableAreas(ctx.n, ctx.k);
        if (at.syndromeSteps >= 0) steps = ctx.roots + at.syndromeSteps;
    }

    void syndromes(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        if (n <= 16) {
            GenericRep::syndromes(dst, received, n, d);
            return;
        }
        const ZeroLogTables t = ops.t;
        const int32_t top = (n - 1) / 16;
        // The top block zero past the received polynomial's last coefficient.
        alignas(16) uint8_t last[16] = {};
        std::memcpy(last, received + 16 * top, static_cast<std::size_t>(n - 16 * top));
        const __m128i mask = _mm_set1_epi8(0x0F);
        alignas(16) uint8_t lanes[16];
        for (int32_t j = 0; j < d; ++j) {
            const int32_t logBeta = t.log[roots[j]];
            alignas(16) uint8_t own[kSyndromeStepSize];
            const uint8_t* row = steps != nullptr ? steps + kSyndromeStepSize * j : own;
            if (steps == nullptr) stepTables(own, logBeta, n);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 16));
            __m128i acc = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
            for (int32_t q = top - 1; q >= 0; --q) {
                const __m128i product = _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(acc, mask)),
                                                      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(acc, 4), mask)));
                acc = _mm_xor_si128(product,
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(received + 16 * q)));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
            uint8_t s = lanes[0];
            int32_t l = 0;
            for (int32_t r = 1; r < 16; ++r) {
                l += logBeta;
                if (l >= n) l -= n;
                s ^= t.exp[t.log[lanes[r]] + l];
            }
            dst[j] = s;
        }
    }

    // The Chien search at 16 consecutive points alpha^i0..alpha^(i0+15) at
    // once: Horner's rule in lanes, where the multiplier x (the lane's point)
    // is fixed for the whole pass, so a product a x is the sum over the bits
    // b of a of x alpha^b, and those 16 values alpha^(i0+b+lane) are 16
    // consecutive bytes of the zero-log exponential table (which runs to
    // 2n - 2 >= i0 + 21 for the codes longer than 16 that come here). The
    // roots are listed as GenericRep::findRoots lists them.
    int32_t findRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        if (n <= 16) return GenericRep::findRoots(locator, degree, n, list);
        const uint8_t* exp = ops.t.exp;
        const int32_t m = __builtin_ctz(static_cast<uint32_t>(n) + 1);
        __m128i bit[7];
        for (int32_t b = 0; b < m; ++b) bit[b] = _mm_set1_epi8(static_cast<char>(1 << b));
        int32_t count = 0;
        for (int32_t i0 = 1; i0 <= n && count < degree; i0 += 16) {
            __m128i x[7];
            for (int32_t b = 0; b < m; ++b) x[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(exp + i0 + b));
            __m128i acc = _mm_set1_epi8(static_cast<char>(locator[degree]));
            for (int32_t u = degree - 1; u >= 0; --u) {
                __m128i product = _mm_set1_epi8(static_cast<char>(locator[u]));
                for (int32_t b = 0; b < m; ++b) {
                    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(acc, bit[b]), bit[b]);
                    product = _mm_xor_si128(product, _mm_and_si128(set, x[b]));
                }
                acc = product;
            }
            uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())));
            if (n - i0 < 15) zeros &= (1u << (n - i0 + 1)) - 1;
            for (; zeros != 0 && count < degree; zeros &= zeros - 1)
                list[count++] = static_cast<uint8_t>(n - i0 - __builtin_ctz(zeros));
        }
        return count;
    }

    // One syndromeSteps row (see decoder.h) for beta = alpha^logBeta.
    void stepTables(uint8_t* row, int32_t logBeta, int32_t n) const {
        const int32_t logStep = (16 * logBeta) % n;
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
