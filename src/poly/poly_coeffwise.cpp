// Coefficient-wise polynomial operations: sum and difference, shifts by
// powers of x, the formal derivative and evaluation at a point. Capacity
// checks use the operands' stored degrees, taken in 64 bits where a sum could
// overflow; every destination may be the same object as its source.
#include "poly/poly.h"

using namespace keldi;

extern "C" {

Status polyAdd(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* destination) {
    if (a == nullptr || b == nullptr || destination == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(a, kTagPoly) || !hasTag(b, kTagPoly) || !hasTag(destination, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView va = viewPoly(a);
    const PolyView vb = viewPoly(b);
    const PolyView vd = viewPoly(destination);
    const int32_t hi = va.degree < vb.degree ? vb.degree : va.degree;
    if (hi >= vd.capacity) return STATUS_DEST_TOO_SMALL;
    storeDegree(destination, sumInto(va.coeffs, va.degree, vb.coeffs, vb.degree, vd.coeffs));
    return STATUS_OK;
}

Status polyShlC(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination) {
    if (source == nullptr || destination == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(source, kTagPoly) || !hasTag(destination, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    if (n < 0) return STATUS_NEGATIVE_SHIFT;
    const PolyView s = viewPoly(source);
    const PolyView d = viewPoly(destination);
    if (int64_t{s.degree} + n >= d.capacity) return STATUS_DEST_TOO_SMALL;
    // Moved from the top down when source and destination are one object.
    copyBytes(d.coeffs + n, s.coeffs, static_cast<std::size_t>(s.degree) + 1);
    fillBytes(d.coeffs, 0, static_cast<std::size_t>(n));
    storeDegree(destination, normalisedDegree(d.coeffs, s.degree + n));
    return STATUS_OK;
}

Status polyShrC(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination) {
    if (source == nullptr || destination == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(source, kTagPoly) || !hasTag(destination, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    if (n < 0) return STATUS_NEGATIVE_SHIFT;
    const PolyView s = viewPoly(source);
    const PolyView d = viewPoly(destination);
    if (int64_t{s.degree} - n >= d.capacity) return STATUS_DEST_TOO_SMALL;
    if (n > s.degree) {
        d.coeffs[0] = 0;
        storeDegree(destination, 0);
        return STATUS_OK;
    }
    // Moved from the bottom up when source and destination are one object.
    copyBytes(d.coeffs, s.coeffs + n, static_cast<std::size_t>(s.degree - n) + 1);
    storeDegree(destination, normalisedDegree(d.coeffs, s.degree - n));
    return STATUS_OK;
}

Status polyDerive(const PolyGF_8u* source, PolyGF_8u* destination) {
    if (source == nullptr || destination == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(source, kTagPoly) || !hasTag(destination, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView s = viewPoly(source);
    const PolyView d = viewPoly(destination);
    if (s.degree > d.capacity) return STATUS_DEST_TOO_SMALL;
    storeDegree(destination, deriveInto(d.coeffs, s.coeffs, s.degree));
    return STATUS_OK;
}

Status polyValue(const PolyGF_8u* polynomial, uint8_t x, uint8_t* value) {
    if (polynomial == nullptr || value == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView p = viewPoly(polynomial);
    *value = evaluate(arithOf(p.field), p.coeffs, p.degree, x);
    return STATUS_OK;
}

}  // extern "C"
