// Greatest common divisor by Euclid's algorithm. The result is the last
// nonzero remainder as the divisions leave it, not scaled to be monic.
#include "poly/poly.h"

using namespace keldi;

namespace keldi {

FieldPoly* euclid(FieldPoly* p, FieldPoly* q, FieldPoly* t) {
    while (!isZeroPoly(*q)) {
        const Arith ar = arithOf(p->field);
        const int32_t db = divisorDegree(ar, q->coeffs, q->degree);
        t->degree = remainderInto(ar, p->coeffs, p->degree, q->coeffs, db, t->coeffs);
        // The slots rotate by reference; no polynomial is copied.
        FieldPoly* const oldDividend = p;
        p = q;
        q = t;
        t = oldDividend;
    }
    p->degree = normalisedDegree(p->coeffs, p->degree);
    return p;
}

}  // namespace keldi

namespace {

// Capacity of each working copy in the call's own storage.
constexpr int32_t kWorkCapacity = 256;

}  // namespace

extern "C" {

Status polyGcd(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* g) {
    if (a == nullptr || b == nullptr || g == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(a, kTagPoly) || !hasTag(b, kTagPoly) || !hasTag(g, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView va = viewPoly(a);
    const PolyView vb = viewPoly(b);
    const PolyView vg = viewPoly(g);
    if ((va.degree < vb.degree ? va.degree : vb.degree) >= vg.capacity) return STATUS_DEST_TOO_SMALL;

    // With both operands nonzero every remainder, and so the result, has a
    // degree at most the smaller normalised degree, which the check above
    // bounds. The two cases it does not cover are refused here: an operand
    // too long for a working copy, and a zero operand beside one too long
    // for g (the result is then that operand).
    //
    // The copy of b is the first divisor, and it becomes the result when the
    // first remainder is zero. It is therefore normalised as that division
    // sees it, in a's field: a top coefficient whose low m bits are 0 counts
    // as a leading zero. Its degree is then the one the first division
    // bounded, so a result found there fits g whatever bytes b carries and
    // whichever field it names; every later remainder is shorter still.
    const int32_t na = normalisedDegree(va.coeffs, va.degree);
    const int32_t nb = divisorDegree(arithOf(va.field), vb.coeffs, vb.degree);
    if (na >= kWorkCapacity || nb >= kWorkCapacity) return STATUS_DEST_TOO_SMALL;
    const bool aZero = na == 0 && va.coeffs[0] == 0;
    const bool bZero = nb == 0 && vb.coeffs[0] == 0;
    if ((aZero && nb >= vg.capacity) || (bZero && na >= vg.capacity)) return STATUS_DEST_TOO_SMALL;

    // The operands are read only here, before g is first written, so g may be
    // either of them.
    uint8_t first[kWorkCapacity];
    uint8_t second[kWorkCapacity];
    copyBytes(first, va.coeffs, static_cast<std::size_t>(na) + 1);
    copyBytes(second, vb.coeffs, static_cast<std::size_t>(nb) + 1);
    FieldPoly p{{first, na, kWorkCapacity}, va.field};
    FieldPoly q{{second, nb, kWorkCapacity}, vb.field};
    FieldPoly t{{vg.coeffs, vg.degree, vg.capacity}, vg.field};

    const FieldPoly* result = euclid(&p, &q, &t);
    copyBytes(vg.coeffs, result->coeffs, static_cast<std::size_t>(result->degree) + 1);
    storeDegree(g, result->degree);
    storeField(g, result->field);
    return STATUS_OK;
}

}  // extern "C"
