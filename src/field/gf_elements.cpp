// Field context size and the nine element operations. Every operation checks
// its pointers, the context tag and its element ranges before it writes the
// result; products and quotients go through the context's own tables.
#include "field/field.h"

using namespace keldi;

namespace {

// Common checks of the element operations: pointers, tag, then the element
// arguments (a first, then b) against the order.
inline Status checkElements(const uint8_t* result, const GFContext_8u* context, FieldView& f, int count,
                            uint8_t a, uint8_t b = 0) {
    if (result == nullptr || context == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(context, kTagField)) return STATUS_CONTEXT_MISMATCH;
    f = viewField(context);
    if (a >= f.order) return STATUS_OUT_OF_RANGE;
    if (count > 1 && b >= f.order) return STATUS_OUT_OF_RANGE;
    return STATUS_OK;
}

}  // namespace

extern "C" {

Status gfGetSize(int32_t m, int32_t* size) {
    if (size == nullptr) return STATUS_NULL_POINTER;
    if (m <= 0 || m > 8) return STATUS_OUT_OF_RANGE;
    *size = 2 * (1 << m) + static_cast<int32_t>(field_layout::kHeaderSize);
    return STATUS_OK;
}

Status gfAdd(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 2, a, b); s != STATUS_OK) return s;
    *result = static_cast<uint8_t>(a ^ b);
    return STATUS_OK;
}

Status gfNeg(uint8_t a, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 1, a); s != STATUS_OK) return s;
    *result = a;
    return STATUS_OK;
}

Status gfMul(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 2, a, b); s != STATUS_OK) return s;
    *result = fieldMul(f, a, b);
    return STATUS_OK;
}

Status gfDiv(uint8_t a, uint8_t b, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 2, a, b); s != STATUS_OK) return s;
    if (b == 0) return STATUS_DIVIDE_BY_ZERO;
    *result = fieldDiv(f, a, b);
    return STATUS_OK;
}

Status gfInv(uint8_t a, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 1, a); s != STATUS_OK) return s;
    if (a == 0) return STATUS_DIVIDE_BY_ZERO;
    *result = fieldInv(f, a);
    return STATUS_OK;
}

Status gfPow(uint8_t a, int32_t e, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 1, a); s != STATUS_OK) return s;
    if (a == 0) {
        *result = 0;
        return STATUS_OK;
    }
    const int32_t m = f.fieldDegree;
    const uint32_t n = static_cast<uint32_t>(f.order - 1);
    // Least non-negative residue of e modulo N. A negative e is the negation
    // of its magnitude's residue (the magnitude of INT32_MIN fits in 32 bits).
    uint32_t r;
    if (e >= 0) {
        r = foldModMersenne(static_cast<uint32_t>(e), m);
    } else {
        const uint32_t magnitude = foldModMersenne(0u - static_cast<uint32_t>(e), m);
        r = magnitude == 0 ? 0 : n - magnitude;
    }
    if (r == 0) {
        *result = 1;
        return STATUS_OK;
    }
    const uint32_t t = foldModMersenne(static_cast<uint32_t>(f.log[a]) * r, m);
    *result = f.exp[t];
    return STATUS_OK;
}

Status gfExpAlpha(uint8_t e, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 1, e); s != STATUS_OK) return s;
    *result = f.exp[e];
    return STATUS_OK;
}

Status gfLogAlpha(uint8_t a, uint8_t* result, const GFContext_8u* context) {
    FieldView f;
    if (Status s = checkElements(result, context, f, 1, a); s != STATUS_OK) return s;
    if (a == 0) return STATUS_BAD_ARGUMENT;
    *result = f.log[a];
    return STATUS_OK;
}

}  // extern "C"
