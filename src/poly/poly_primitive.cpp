// Primitivity test: f of degree d over GF(q), q = 2^m, is primitive when it is
// irreducible and x has multiplicative order exactly q^d - 1 modulo f. The
// order is established with the prime factors of 2^(m*d) - 1 from the factor
// table, so m * d <= 32 is covered; larger products are refused. Over GF(2)
// this is the classic test of a binary polynomial.
//
// Scratch: three polynomials, each in its own kelMalloc block, for the stored
// degree w of f: P (largest degree w), X (w), S (2w).
#include "field/bitpoly.h"
#include "poly/poly.h"

using namespace keldi;

namespace {

// x^G modulo f by square-and-multiply, for odd G >= 1, with the product rule
// and the window division. True when the power is 1.
class Powering {
public:
    Powering(const Arith& ar, const PolyView& f, int32_t modulusDegree, WorkPoly& P, WorkPoly& X, WorkPoly& S)
        : ar_(ar), f_(f), dm_(modulusDegree), P_(P), X_(X), S_(S) {}

    bool powerOfXIsOne(uint32_t G) {
        X_.coeffs[0] = 0;
        X_.coeffs[1] = 1;
        X_.degree = 1;
        // P = x reduced: for a modulus of degree 1, x itself is not.
        P_.degree = reduce(X_);
        for (int32_t bit = 30 - leadingZeros(G); bit >= 0; --bit) {
            S_.degree = productInto(ar_, P_.coeffs, P_.degree, P_.coeffs, P_.degree, S_.coeffs);
            P_.degree = reduce(S_);
            if ((G >> bit) & 1u) {
                S_.degree = productInto(ar_, P_.coeffs, P_.degree, X_.coeffs, X_.degree, S_.coeffs);
                P_.degree = reduce(S_);
            }
        }
        return P_.degree == 0 && P_.coeffs[0] == 1;
    }

private:
    int32_t reduce(const WorkPoly& a) { return remainderInto(ar_, a.coeffs, a.degree, f_.coeffs, dm_, P_.coeffs); }

    const Arith& ar_;
    const PolyView& f_;
    int32_t dm_;
    WorkPoly& P_;
    WorkPoly& X_;
    WorkPoly& S_;
};

// The order test proper, for 0 <= d and m * d <= 32.
int32_t primitiveFlag(const PolyView& f, int32_t m, int32_t d, WorkPoly& P, WorkPoly& X, WorkPoly& S) {
    // Degree 0: no group order to reach and no factor list; reported
    // primitive, as the procedure leaves it.
    if (d == 0) return 1;
    // Over GF(2) with the built-in context's arithmetic; otherwise with the
    // polynomial's own field.
    const Arith ar = arithOf(m == 1 ? gf2Context() : f.field);
    const int32_t n = m * d;
    const auto groupOrder = static_cast<uint32_t>((uint64_t{1} << n) - 1);
    Powering power(ar, f, divisorDegree(ar, f.coeffs, d), P, X, S);

    // First stage: x^N must be 1 at all.
    if (!power.powerOfXIsOne(groupOrder)) return 0;
    // Second stage: no proper divisor N / p of N may already give 1.
    const MersenneFactors factors = mersenneFactors(n);
    for (int32_t k = 1; k < factors.length; ++k) {
        const uint32_t G = groupOrder / factors.list[k];
        // x^G with 1 <= G < d is a monomial of degree G, never 1.
        if (int64_t{G} < d) continue;
        if (power.powerOfXIsOne(G)) return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

Status polyPrimitive(const PolyGF_8u* polynomial, int32_t assumeIrreducible, int32_t* isPrimitive) {
    if (polynomial == nullptr || isPrimitive == nullptr) return STATUS_NULL_POINTER;
    if (!hasTag(polynomial, kTagPoly)) return STATUS_CONTEXT_MISMATCH;
    const PolyView f = viewPoly(polynomial);
    const int32_t m = viewField(f.field).fieldDegree;
    const int32_t d = normalisedDegree(f.coeffs, f.degree);
    // q^d - 1 = 2^(m*d) - 1 must fit 32 bits and have a factor list.
    if (int64_t{m} * d > 32) return STATUS_OUT_OF_RANGE;

    if (assumeIrreducible == 1) {
        *isPrimitive = 1;
    } else {
        const Status s = polyIrreducible(polynomial, isPrimitive);
        if (s != STATUS_OK) return s;
        if (*isPrimitive == 0) return STATUS_OK;  // reducible, so not primitive
    }

    // All three are requested before any is examined; on failure the flag
    // keeps the 1 written above.
    const int32_t w = f.degree;
    Scratch blocks[3] = {{nullptr, w}, {nullptr, w}, {nullptr, 2 * int64_t{w}}};
    if (!requestAllScratch(blocks)) return STATUS_NO_MEMORY;

    FieldPoly P = scratchPoly(blocks[0], f.field);
    FieldPoly X = scratchPoly(blocks[1], f.field);
    FieldPoly S = scratchPoly(blocks[2], f.field);
    *isPrimitive = primitiveFlag(f, m, d, P, X, S);
    for (Scratch& s : blocks) releaseScratch(s);
    return STATUS_OK;
}

}  // extern "C"
