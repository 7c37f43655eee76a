// Polynomial objects over GF(2^m): the internal view of a PolyGF_8u object
// and what the polynomial exports add to the byte-polynomial toolkit
// (bytepoly.h): element arithmetic on stored coefficients, the window long
// division and the remainder rule built on it, Euclid's algorithm on field
// polynomials, scratch blocks, and the implementation functions behind the
// exports.
//
// Layout of a PolyGF_8u (see poly_layout): tag, capacity, degree, 4 reserved
// bytes, field pointer, coefficient pointer, then capacity inline coefficient
// bytes. Objects may sit at any address, so the header is loaded once per call
// into a PolyView and the changed fields are stored back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "field/field.h"
#include "frame/layout.h"
#include "kelcore.h"
#include "keldi.h"
#include "poly/bytepoly.h"

namespace keldi {

// Largest maxDegree whose object size maxDegree + 33 still fits in 32 bits.
inline constexpr int32_t kMaxPolyDegree = INT32_MAX - static_cast<int32_t>(poly_layout::kHeaderSize) - 1;

struct PolyView {
    int32_t capacity;
    int32_t degree;
    const GFContext_8u* field;
    uint8_t* coeffs;
};

inline PolyView viewPoly(const void* polynomial) {
    using namespace poly_layout;
    return PolyView{loadAt<int32_t>(polynomial, kCapacity), loadAt<int32_t>(polynomial, kDegree),
                    loadAt<const GFContext_8u*>(polynomial, kField), loadAt<uint8_t*>(polynomial, kCoeffs)};
}

inline void storeDegree(void* polynomial, int32_t degree) {
    storeAt<int32_t>(polynomial, poly_layout::kDegree, degree);
}

inline void storeField(void* polynomial, const GFContext_8u* field) {
    storeAt<const GFContext_8u*>(polynomial, poly_layout::kField, field);
}

// Writes a fresh zero polynomial of the given capacity over field into buffer;
// only the first storage byte is touched.
inline void initPolyObject(void* buffer, const GFContext_8u* field, int32_t capacity) {
    using namespace poly_layout;
    uint8_t* storage = static_cast<uint8_t*>(buffer) + kHeaderSize;
    storeAt<uint32_t>(buffer, kTag, kTagPoly);
    storeAt<int32_t>(buffer, kCapacity, capacity);
    storeAt<int32_t>(buffer, kDegree, 0);
    storeAt<const GFContext_8u*>(buffer, kField, field);
    storeAt<uint8_t*>(buffer, kCoeffs, storage);
    storage[0] = 0;
}

// Element arithmetic on stored coefficients. A stored byte need not be below
// the field's order (SetCoeffs does not compare); only its low m bits take
// part in products and quotients, so no table is ever read outside its
// order entries. Sums stay plain exclusive-or of the stored bytes.
struct Arith {
    FieldView f;
    LogTables t;
    uint8_t mask;  // order - 1

    uint8_t low(uint8_t v) const { return static_cast<uint8_t>(v & mask); }
    uint8_t mul(uint8_t a, uint8_t b) const { return t.mul(low(a), low(b)); }
    // b must have nonzero low bits.
    uint8_t div(uint8_t a, uint8_t b) const { return t.div(low(a), low(b)); }
    uint8_t inv(uint8_t a) const { return t.inv(low(a)); }
};

inline Arith arithOf(const GFContext_8u* field) {
    const FieldView f = viewField(field);
    return Arith{f, logTablesOf(f), static_cast<uint8_t>(f.order - 1)};
}

// The divisor's degree as the division sees it: coefficients whose low m bits
// are 0 are dropped from the top like leading zeros.
inline int32_t divisorDegree(const Arith& ar, const uint8_t* b, int32_t db) {
    while (db > 0 && ar.low(b[db]) == 0) --db;
    return db;
}

// The window long division, for da >= db >= 1 and a divisor whose coefficient
// db has nonzero low bits. Keeps the top db coefficients of the running
// remainder in r (db bytes, distinct from a and b), writes quotient
// coefficient i - db to q[i - db] for i = da..db when q is not null, and
// returns the remainder's degree normalised from db - 1.
int32_t windowDivide(const Arith& ar, const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* r,
                     uint8_t* q);

// r = a mod b, with db already the divisor's degree from divisorDegree: a
// constant divisor (zero included) gives the zero polynomial, da < db a copy
// of a with its degree da as stored, otherwise the window division. r needs
// room for max(db, da + 1 when da < db, 1) coefficients. Returns r's degree.
int32_t remainderInto(const Arith& ar, const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* r);

// A polynomial together with the field it names. Euclid's algorithm below
// divides in the field of whichever slot currently holds the dividend, so the
// field travels with the slot.
struct FieldPoly : WorkPoly {
    const GFContext_8u* field;
};

// Euclid's algorithm on three slots (dividend p, divisor q, target t): while
// q is not zero, t = p mod q in p's field, then the slots rotate. Returns the
// slot holding the last nonzero remainder, its degree normalised. Every slot
// must have room for every remainder written into it.
FieldPoly* euclid(FieldPoly* p, FieldPoly* q, FieldPoly* t);

// Scratch polynomials of the two polynomial tests: one block from kelMalloc
// per object, sized for a largest degree like kelsPolyGFGetSize_8u. A size
// that does not fit the allocator's signed 32-bit argument cannot be
// requested and counts as a request that found no memory.
struct Scratch {
    uint8_t* block;
    int64_t largestDegree;
};

inline void requestScratch(Scratch& s) {
    s.block = nullptr;
    if (s.largestDegree < 0 || s.largestDegree > kMaxPolyDegree) return;
    const int32_t size = static_cast<int32_t>(s.largestDegree) + static_cast<int32_t>(poly_layout::kHeaderSize) + 1;
    s.block = static_cast<uint8_t*>(kelMalloc(size));
}

inline void releaseScratch(Scratch& s) {
    if (s.block != nullptr) kelFree(s.block);
    s.block = nullptr;
}

// Requests every block before looking at any answer, so the allocator sees
// the same sequence whichever request fails; on a failure every block that
// was obtained goes back and the result is false.
template <std::size_t N>
inline bool requestAllScratch(Scratch (&blocks)[N]) {
    for (Scratch& s : blocks) requestScratch(s);
    bool complete = true;
    for (const Scratch& s : blocks) complete = complete && s.block != nullptr;
    if (!complete) {
        for (Scratch& s : blocks) releaseScratch(s);
    }
    return complete;
}

// Initialises an obtained block as a zero polynomial over the built-in GF(2)
// context and returns a working view whose arithmetic is that of field.
inline FieldPoly scratchPoly(const Scratch& s, const GFContext_8u* field) {
    const auto capacity = static_cast<int32_t>(s.largestDegree + 1);
    initPolyObject(s.block, gf2Context(), capacity);
    return FieldPoly{{s.block + poly_layout::kHeaderSize, 0, capacity}, field};
}

}  // namespace keldi

extern "C" {
Status polyGetSize(int32_t maxDegree, int32_t* size);
Status polyInit(const GFContext_8u* field, int32_t maxDegree, PolyGF_8u* polynomial);
Status polySetCoeffs(const uint8_t* coefficients, int32_t degree, PolyGF_8u* polynomial);
Status polySetDegree(int32_t degree, PolyGF_8u* polynomial);
Status polyGetRef(uint8_t** coefficients, int32_t* degree, const GFContext_8u** field, PolyGF_8u* polynomial);
Status polyCopy(const PolyGF_8u* source, PolyGF_8u* destination);
Status polyAdd(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* destination);
Status polyShlC(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination);
Status polyShrC(const PolyGF_8u* source, int32_t n, PolyGF_8u* destination);
Status polyDerive(const PolyGF_8u* source, PolyGF_8u* destination);
Status polyValue(const PolyGF_8u* polynomial, uint8_t x, uint8_t* value);
Status polyMul(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* product);
Status polyDiv(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* quotient, PolyGF_8u* remainder);
Status polyMod(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* remainder);
Status polyGcd(const PolyGF_8u* a, const PolyGF_8u* b, PolyGF_8u* g);
Status polyRoots(const PolyGF_8u* polynomial, uint8_t* roots, int32_t* count);
Status polyIrreducible(const PolyGF_8u* polynomial, int32_t* isIrreducible);
Status polyPrimitive(const PolyGF_8u* polynomial, int32_t assumeIrreducible, int32_t* isPrimitive);
}
