// Root search: every nonzero element of the polynomial's field is tried in
// increasing order until as many roots as the stored degree are found.
#include "poly/poly.h"

using namespace keldi;

extern "C" {

Status polyRoots(const PolyGF_8u* polynomial, uint8_t* roots, int32_t* count) {
    if (roots == nullptr || count == nullptr || polynomial == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView p = viewPoly(polynomial);
    const Arith ar = arithOf(p.field);
    int32_t found = 0;
    for (int32_t x = 1; x < ar.f.order && found < p.degree; ++x) {
        const auto point = static_cast<uint8_t>(x);
        if (evaluate(ar, p.coeffs, p.degree, point) == 0) roots[found++] = point;
    }
    *count = found;
    return STATUS_OK;
}

}  // extern "C"
