// Irreducibility test over GF(q), q = 2^m: f of degree d >= 2 is irreducible
// exactly when gcd(f, x^(q^i) - x) is a constant for i = 1..floor(d/2). The
// power u = x^(q^i) mod f is carried from step to step by m squarings.
//
// Scratch: four polynomials, each in its own kelMalloc block, for the stored
// degree w of f: A (largest degree w), B (w), C (2w - 2), D (w - 1).
#include "poly/poly.h"

using namespace keldi;

namespace {

inline void setX(WorkPoly& p) {
    p.coeffs[0] = 0;
    p.coeffs[1] = 1;
    p.degree = 1;
}

// The test proper; every scratch polynomial has its room.
int32_t irreducibleFlag(const PolyView& f, FieldPoly& A, FieldPoly& B, FieldPoly& C, FieldPoly& D) {
    const Arith ar = arithOf(f.field);
    const int32_t m = ar.f.fieldDegree;
    const int32_t d = normalisedDegree(f.coeffs, f.degree);
    setX(D);
    // Leading zeros above a constant or a linear part: such an f is
    // irreducible like every polynomial of degree 0 or 1.
    if (d < 2) return 1;
    for (int32_t i = 1; i <= d / 2; ++i) {
        // A fresh copy of f: the previous step's GCD has overwritten A.
        copyBytes(A.coeffs, f.coeffs, static_cast<std::size_t>(d) + 1);
        A.degree = d;
        const int32_t dA = divisorDegree(ar, A.coeffs, A.degree);
        // u = u^q mod f. D holds only w coefficients, so the remainder is
        // built by the window division directly in D.
        for (int32_t s = 0; s < m; ++s) {
            C.degree = productInto(ar, D.coeffs, D.degree, D.coeffs, D.degree, C.coeffs);
            D.degree = remainderInto(ar, C.coeffs, C.degree, A.coeffs, dA, D.coeffs);
        }
        // C = u - x, the zero polynomial when u = x.
        setX(B);
        C.degree = sumInto(D.coeffs, D.degree, B.coeffs, B.degree, C.coeffs);
        // gcd(C, A) with B as the target slot.
        const FieldPoly* g = euclid(&C, &A, &B);
        copyBytes(B.coeffs, g->coeffs, static_cast<std::size_t>(g->degree) + 1);
        B.degree = g->degree;
        // A nonconstant common factor with x^(q^i) - x; a nonzero constant
        // (not necessarily 1) lets the step pass.
        if (B.degree >= 1) return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

Status polyIrreducible(const PolyGF_8u* polynomial, int32_t* isIrreducible) {
    if (polynomial == nullptr || isIrreducible == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView f = viewPoly(polynomial);
    const int32_t w = f.degree;
    if (w < 2) {
        *isIrreducible = 1;
        return STATUS_OK;
    }

    // All four are requested before any is examined.
    Scratch blocks[4] = {{nullptr, w}, {nullptr, w}, {nullptr, 2 * int64_t{w} - 2}, {nullptr, w - 1}};
    if (!requestAllScratch(blocks)) return STATUS_NO_MEMORY;

    FieldPoly A = scratchPoly(blocks[0], f.field);
    FieldPoly B = scratchPoly(blocks[1], f.field);
    FieldPoly C = scratchPoly(blocks[2], f.field);
    FieldPoly D = scratchPoly(blocks[3], f.field);
    *isIrreducible = irreducibleFlag(f, A, B, C, D);
    for (Scratch& s : blocks) releaseScratch(s);
    return STATUS_OK;
}

}  // extern "C"
