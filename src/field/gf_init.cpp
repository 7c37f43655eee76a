// Field initialisation: proves the caller's bit polynomial irreducible with
// the polynomial irreducibility test, asks the primitivity test whether x
// generates the multiplicative group, picks the primitive element and fills
// the exponential and logarithm tables. Nothing is written to the caller's
// buffer until every check and both tests have passed.
#include "field/bitpoly.h"
#include "field/field.h"
#include "poly/poly.h"

using namespace keldi;

extern "C" {

Status gfInit(int32_t m, const uint8_t* coefficients, GFContext_8u* context) {
    if (context == nullptr || coefficients == nullptr) return STATUS_NULL_POINTER;
    if (m <= 0 || m > 8) return STATUS_OUT_OF_RANGE;
    if (coefficients[m] != 1) return STATUS_BAD_ARGUMENT;
    for (int32_t i = m - 1; i >= 0; --i)
        if (coefficients[i] >= 2) return STATUS_BAD_ARGUMENT;

    // The test polynomial over GF(2): a header in local storage whose
    // coefficients are the caller's array itself (the tests only read it).
    uint8_t testPoly[poly_layout::kHeaderSize] = {};
    storeAt<uint32_t>(testPoly, poly_layout::kTag, kTagPoly);
    storeAt<int32_t>(testPoly, poly_layout::kCapacity, m + 1);
    storeAt<int32_t>(testPoly, poly_layout::kDegree, m);
    storeAt<const GFContext_8u*>(testPoly, poly_layout::kField, gf2Context());
    storeAt<const uint8_t*>(testPoly, poly_layout::kCoeffs, coefficients);
    const auto* f = reinterpret_cast<const PolyGF_8u*>(testPoly);

    int32_t irreducible = 0;
    if (Status s = polyIrreducible(f, &irreducible); s != STATUS_OK) return s;
    if (irreducible != 1) return STATUS_BAD_ARGUMENT;
    int32_t xIsPrimitive = 0;
    if (Status s = polyPrimitive(f, 1, &xIsPrimitive); s != STATUS_OK) return s;

    const uint32_t p = bitsFromCoefficients(coefficients, m);
    const uint32_t order = 1u << m;
    // x itself when it generates the group; otherwise the smallest element
    // that does. For m = 1 no element passes and the search ends at 2, the
    // bit pattern of x.
    uint32_t alpha = 2;
    if (xIsPrimitive != 1) {
        alpha = 1;
        while (alpha < order && isPrimitiveElement(alpha, p, m) != 1) ++alpha;
    }

    using namespace field_layout;
    uint8_t* base = reinterpret_cast<uint8_t*>(context);
    uint8_t* exp = base + kHeaderSize;
    uint8_t* log = exp + order;
    storeAt<uint32_t>(base, kTag, kTagField);
    storeAt<int32_t>(base, kFieldDegree, m);
    storeAt<int32_t>(base, kOrder, static_cast<int32_t>(order));
    storeAt<uint32_t>(base, kPolynomial, p);
    storeAt<uint8_t>(base, kPrimitiveElement, static_cast<uint8_t>(alpha));  // bytes 17-23 left alone
    storeAt<uint8_t*>(base, kExpTable, exp);
    storeAt<uint8_t*>(base, kLogTable, log);
    if (m == 1) {
        // GF(2): the element 1 is its own generator, whichever of x and
        // x + 1 the polynomial is.
        exp[0] = 1;
        exp[1] = 1;
    } else {
        uint32_t v = 1;
        for (uint32_t j = 0; j < order; ++j) {
            log[v] = static_cast<uint8_t>(j);
            exp[j] = static_cast<uint8_t>(v);
            v = mulModBits(v, alpha, p, m);
        }
    }
    // The walk came back to 1 at j = order - 1; log[1] is 0, not order - 1.
    log[0] = 255;
    log[1] = 0;
    return STATUS_OK;
}

}  // extern "C"
