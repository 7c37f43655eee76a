// Polynomial product, quotient and remainder. The window long division here
// serves the polynomial exports: Div, Mod, the greatest common divisor and
// both polynomial tests reduce through it. (The Euclidean decoder divides in
// place instead, see its solver, because its areas are sized for whole-block
// kernel writes.)
#include "poly/poly.h"

using namespace keldi;

namespace keldi {

int32_t windowDivide(const Arith& ar, const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* r,
                     uint8_t* q) {
    const uint8_t lead = ar.low(b[db]);
    // r[db - 1] is the highest coefficient of the running remainder.
    copyBytes(r, a + (da - db + 1), static_cast<std::size_t>(db));
    for (int32_t i = da; i >= db; --i) {
        const uint8_t e = ar.div(r[db - 1], lead);  // 0 when the window's top is 0
        for (int32_t k = db - 1; k >= 1; --k) r[k] = static_cast<uint8_t>(r[k - 1] ^ ar.mul(e, b[k]));
        r[0] = static_cast<uint8_t>(a[i - db] ^ ar.mul(e, b[0]));
        if (q != nullptr) q[i - db] = e;
    }
    return normalisedDegree(r, db - 1);
}

int32_t remainderInto(const Arith& ar, const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* r) {
    if (db == 0) {
        r[0] = 0;
        return 0;
    }
    if (da < db) {
        // Stored degrees are never negative; saying so keeps the copy's
        // length visibly bounded when this is inlined far from its callers.
        if (da < 0) __builtin_unreachable();
        copyBytes(r, a, static_cast<std::size_t>(da) + 1);
        return da;
    }
    return windowDivide(ar, a, da, b, db, r, nullptr);
}

}  // namespace keldi

namespace {

inline void setZero(PolyGF_8u* polynomial, const PolyView& view) {
    view.coeffs[0] = 0;
    storeDegree(polynomial, 0);
}

}  // namespace

extern "C" {

Status polyMul(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* product) {
    if (a == nullptr || b == nullptr || product == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(a, kTagPoly) || !hasTag(b, kTagPoly) || !hasTag(product, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView va = viewPoly(a);
    const PolyView vb = viewPoly(b);
    const PolyView vp = viewPoly(product);
    if (int64_t{va.degree} + vb.degree >= vp.capacity) return STATUS_DEST_TOO_SMALL;
    storeDegree(product, productInto(arithOf(va.field), va.coeffs, va.degree, vb.coeffs, vb.degree, vp.coeffs));
    return STATUS_OK;
}

Status polyDiv(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* quotient, PolyGF_8u* remainder) {
    if (a == nullptr || b == nullptr || quotient == nullptr || remainder == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(a, kTagPoly) || !hasTag(b, kTagPoly) || !hasTag(quotient, kTagPoly) || !hasTag(remainder, kTagPoly))
        return STATUS_CONTEXT_MISMATCH;
    const PolyView va = viewPoly(a);
    const PolyView vb = viewPoly(b);
    const PolyView vq = viewPoly(quotient);
    const PolyView vr = viewPoly(remainder);
    if (int64_t{va.degree} - vb.degree >= vq.capacity) return STATUS_DEST_TOO_SMALL;
    if (vb.degree >= vr.capacity) return STATUS_DEST_TOO_SMALL;

    const Arith ar = arithOf(va.field);
    // A divisor stored with leading zeros divides as its normalised form; the
    // remainder then needs less room than checked, the quotient may need more.
    const int32_t db = divisorDegree(ar, vb.coeffs, vb.degree);
    const int32_t da = va.degree;
    if (db == 0) {
        const uint8_t c = ar.low(vb.coeffs[0]);
        if (c == 0) {  // division by the zero polynomial
            setZero(quotient, vq);
            setZero(remainder, vr);
            return STATUS_OK;
        }
        if (da >= vq.capacity) return STATUS_DEST_TOO_SMALL;
        scaleInto(ar, vq.coeffs, va.coeffs, da + 1, ar.inv(c));
        storeDegree(quotient, normalisedDegree(vq.coeffs, da));
        setZero(remainder, vr);
        return STATUS_OK;
    }
    if (da < db) {
        setZero(quotient, vq);
        copyBytes(vr.coeffs, va.coeffs, static_cast<std::size_t>(da) + 1);
        storeDegree(remainder, da);
        return STATUS_OK;
    }
    if (int64_t{da} - db >= vq.capacity) return STATUS_DEST_TOO_SMALL;
    storeDegree(remainder, windowDivide(ar, va.coeffs, da, vb.coeffs, db, vr.coeffs, vq.coeffs));
    // Not normalised: the leading coefficient is nonzero whenever the
    // dividend's is.
    storeDegree(quotient, da - db);
    return STATUS_OK;
}

Status polyMod(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* remainder) {
    if (a == nullptr || b == nullptr || remainder == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(a, kTagPoly) || !hasTag(b, kTagPoly) || !hasTag(remainder, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView va = viewPoly(a);
    const PolyView vb = viewPoly(b);
    const PolyView vr = viewPoly(remainder);
    if (vb.degree >= vr.capacity) return STATUS_DEST_TOO_SMALL;
    const Arith ar = arithOf(va.field);
    const int32_t db = divisorDegree(ar, vb.coeffs, vb.degree);
    storeDegree(remainder, remainderInto(ar, va.coeffs, va.degree, vb.coeffs, db, vr.coeffs));
    return STATUS_OK;
}

}  // extern "C"
