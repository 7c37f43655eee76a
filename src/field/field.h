// Field contexts: element arithmetic through a context's exp/log tables, the
// built-in GF(2) context, and the implementations behind the field exports.
#pragma once

#include <cstdint>

#include "frame/layout.h"
#include "keldi.h"

namespace keldi {

// Product through the tables: exp[log a + log b, reduced once by order - 1];
// a zero factor gives 0 before any look-up.
inline uint8_t fieldMul(const FieldView& f, uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    const int32_t n = f.order - 1;
    int32_t s = f.log[a] + f.log[b];
    if (s > n) s -= n;
    return f.exp[s];
}

// Quotient a / b for b != 0; 0 / b = 0.
inline uint8_t fieldDiv(const FieldView& f, uint8_t a, uint8_t b) {
    if (a == 0) return 0;
    const int32_t n = f.order - 1;
    int32_t t = f.log[a] - f.log[b] + n;
    if (t > n) t -= n;
    return f.exp[t];
}

// Inverse of a != 0: exp[N - log a].
inline uint8_t fieldInv(const FieldView& f, uint8_t a) { return f.exp[f.order - 1 - f.log[a]]; }

// v mod N for N = 2^m - 1 without a division: 2^m = 1 mod N, so the high
// part folds onto the low part.
inline uint32_t foldModMersenne(uint32_t v, int32_t m) {
    const uint32_t n = (1u << m) - 1;
    while (v >= n) {
        const uint32_t u = v - n;
        v = (u & n) + (u >> m);
    }
    return v;
}

// The constant context of GF(2) (polynomial x + 1, tables {1, 1} and
// {255, 0}); never exported.
const GFContext_8u* gf2Context();

}  // namespace keldi

extern "C" {
Status gfGetSize(int32_t m, int32_t* size);
Status gfInit(int32_t m, const uint8_t* coefficients, GFContext_8u* context);
Status gfAdd(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
Status gfNeg(uint8_t a, uint8_t* result, const GFContext_8u* context);
Status gfMul(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
Status gfDiv(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context);
Status gfInv(uint8_t a, uint8_t* result, const GFContext_8u* context);
Status gfPow(uint8_t a, int32_t e, uint8_t* result, const GFContext_8u* context);
Status gfExpAlpha(uint8_t e, uint8_t* result, const GFContext_8u* context);
Status gfLogAlpha(uint8_t a, uint8_t* result, const GFContext_8u* context);
}
