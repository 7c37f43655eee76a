// Field contexts: element arithmetic through a context's exp/log tables, the
// built-in GF(2) context, and the implementations behind the field exports.
#pragma once

#include <cstdint>

#include "frame/layout.h"
#include "keldi.h"

namespace keldi {

// A field context's header read into registers once per call.
struct FieldView {
    int32_t fieldDegree;
    int32_t order;
    uint32_t polynomial;
    uint8_t primitiveElement;
    const uint8_t* exp;
    const uint8_t* log;
};

inline FieldView viewField(const void* context) {
    using namespace field_layout;
    return FieldView{loadAt<int32_t>(context, kFieldDegree), loadAt<int32_t>(context, kOrder),
                     loadAt<uint32_t>(context, kPolynomial), loadAt<uint8_t>(context, kPrimitiveElement),
                     loadAt<const uint8_t*>(context, kExpTable), loadAt<const uint8_t*>(context, kLogTable)};
}

// Products, quotients and inverses by logarithms in a cyclic group of order
// n: exp must have n + 1 entries with exp[n] = exp[0] = 1, so that a sum of
// two logarithms needs one conditional reduction and a difference none. The
// field contexts' tables are of this form (n = 2^m - 1), and so are the
// composite field's (n = 255).
struct LogTables {
    const uint8_t* exp;
    const uint8_t* log;
    int32_t n;

    // A zero factor gives 0 before any look-up.
    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        int32_t s = log[a] + log[b];
        if (s > n) s -= n;
        return exp[s];
    }
    // a / b for b != 0; 0 / b = 0.
    uint8_t div(uint8_t a, uint8_t b) const {
        if (a == 0) return 0;
        int32_t s = log[a] - log[b];
        if (s < 0) s += n;
        return exp[s];
    }
    // 1 / a for a != 0.
    uint8_t inv(uint8_t a) const { return exp[n - log[a]]; }
};

// A field context's tables as a LogTables.
inline LogTables logTablesOf(const FieldView& f) { return LogTables{f.exp, f.log, f.order - 1}; }

inline uint8_t fieldMul(const FieldView& f, uint8_t a, uint8_t b) { return logTablesOf(f).mul(a, b); }
inline uint8_t fieldDiv(const FieldView& f, uint8_t a, uint8_t b) { return logTablesOf(f).div(a, b); }
inline uint8_t fieldInv(const FieldView& f, uint8_t a) { return logTablesOf(f).inv(a); }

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
