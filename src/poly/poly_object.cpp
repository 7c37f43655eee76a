// The polynomial object: size, initialisation, setting coefficients and the
// degree, references into the object, and the normalising copy.
#include "poly/poly.h"

using namespace keldi;

namespace {

// maxDegree + 33 must fit the signed 32-bit size; larger values are refused
// like negative ones.
inline bool validMaxDegree(int32_t maxDegree) { return maxDegree >= 0 && maxDegree <= kMaxPolyDegree; }

}  // namespace

extern "C" {

// The size counts the header plus maxDegree + 1 coefficient bytes, since a polynomial of degree d
// has d + 1 coefficients: maxDegree 10 needs 43 bytes. On a refused argument, *size is left
// unwritten.
Status polyGetSize(int32_t maxDegree, int32_t* size) {
    if (size == nullptr) return STATUS_NULL_POINTER;
    if (!validMaxDegree(maxDegree)) return STATUS_BAD_ARGUMENT;
    *size = maxDegree + static_cast<int32_t>(poly_layout::kHeaderSize) + 1;
    return STATUS_OK;
}

Status polyInit(const GFContext_8u* field, int32_t maxDegree, PolyGF_8u* polynomial) {
    if (field == nullptr || polynomial == nullptr) return STATUS_NULL_POINTER;
    // The degree is judged before the field is looked at.
    if (!validMaxDegree(maxDegree)) return STATUS_BAD_ARGUMENT;
    if (!hasTag(field, kTagField)) return STATUS_CONTEXT_MISMATCH;
    // The object records a coefficient count, not a degree, which is why the setters below refuse
    // degree >= capacity.
    initPolyObject(polynomial, field, maxDegree + 1);
    return STATUS_OK;
}

Status polySetCoeffs(const uint8_t* coefficients, int32_t degree, PolyGF_8u* polynomial) {
    if (coefficients == nullptr || polynomial == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView p = viewPoly(polynomial);
    if (degree < 0 || degree >= p.capacity) return STATUS_BAD_ARGUMENT;
    // The caller's array may be (or overlap) the object's own storage.
    copyBytes(p.coeffs, coefficients, static_cast<std::size_t>(degree) + 1);
    // The degree is stored as given, even when the top coefficients are zero, so a stored degree
    // is only an upper bound on the true one.
    storeDegree(polynomial, degree);
    return STATUS_OK;
}

Status polySetDegree(int32_t degree, PolyGF_8u* polynomial) {
    if (polynomial == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView p = viewPoly(polynomial);
    if (degree < 0 || degree >= p.capacity) return STATUS_BAD_ARGUMENT;
    // Raising the degree exposes bytes that may hold old values, so they are cleared first: from 2
    // to 5, indexes 3 to 5 become zero. Lowering it leaves the bytes above in place.
    if (degree > p.degree) fillBytes(p.coeffs + p.degree + 1, 0, static_cast<std::size_t>(degree - p.degree));
    storeDegree(polynomial, degree);
    return STATUS_OK;
}

// Each output is optional and skipped when null. The coefficient pointer leads into the object
// itself, so writes through it change the polynomial but not its stored degree.
Status polyGetRef(uint8_t** coefficients, int32_t* degree, const GFContext_8u** field, PolyGF_8u* polynomial) {
    if (polynomial == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView p = viewPoly(polynomial);
    if (coefficients != nullptr) *coefficients = p.coeffs;
    if (degree != nullptr) *degree = p.degree;
    if (field != nullptr) *field = p.field;
    return STATUS_OK;
}

Status polyCopy(const PolyGF_8u* source, PolyGF_8u* destination) {
    if (source == nullptr || destination == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(source, kTagPoly) || !hasTag(destination, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView s = viewPoly(source);
    const PolyView d = viewPoly(destination);
    // Normalising before the capacity check lets a source stored with degree 5 but true degree 2
    // fit a destination of capacity 3.
    const int32_t degree = normalisedDegree(s.coeffs, s.degree);
    if (degree >= d.capacity) return STATUS_DEST_TOO_SMALL;
    copyBytes(d.coeffs, s.coeffs, static_cast<std::size_t>(degree) + 1);
    storeDegree(destination, degree);
    // The coefficients only have meaning in the source's field, so the destination gives up its
    // own; its capacity stays.
    storeField(destination, s.field);
    return STATUS_OK;
}

}  // extern "C"
