// Byte polynomials: coefficient i of x^i at index i of a byte array, with a
// degree beside it. These are the building blocks that the polynomial
// exports, the encoder and the decoders share, each written once.
//
// Functions that multiply take the element arithmetic as a parameter A with
// a member mul(a, b): LogTables (a field's or the composite field's tables)
// or the polynomial objects' Arith, which also tolerates stored bytes that
// are not below the field's order (see poly.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "field/field.h"

namespace keldi {

// A polynomial an algorithm works on: an object's storage, an area of a work
// buffer, or a copy in a call's own storage. capacity is the number of bytes
// the area holds.
struct WorkPoly {
    uint8_t* coeffs;
    int32_t degree;
    int32_t capacity;
};

// Lowers d while d > 0 and coefficient d is 0.
inline int32_t normalisedDegree(const uint8_t* coeffs, int32_t d) {
    while (d > 0 && coeffs[d] == 0) --d;
    return d;
}

inline bool isZeroPoly(const WorkPoly& p) { return p.degree == 0 && p.coeffs[0] == 0; }

// Bulk copy: long runs between disjoint areas go through the runtime's copy;
// short or overlapping runs are byte loops in the direction that reads every
// byte before it is overwritten. The same array copies onto itself unchanged.
inline constexpr std::size_t kBulkThreshold = 96;

inline void copyBytes(uint8_t* dst, const uint8_t* src, std::size_t n) {
    if (dst == src || n == 0) return;
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const bool disjoint = d + n <= s || s + n <= d;
    if (n > kBulkThreshold && disjoint) {
        std::memcpy(dst, src, n);
    } else if (d < s) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        for (std::size_t i = n; i-- > 0;) dst[i] = src[i];
    }
}

inline void fillBytes(uint8_t* dst, uint8_t value, std::size_t n) {
    if (n > kBulkThreshold) {
        std::memset(dst, value, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = value;
    }
}

// out = a + b: exclusive-or over the common part, the longer operand's higher
// coefficients copied; returns the degree normalised from max(da, db). out may
// be either operand.
inline int32_t sumInto(const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* out) {
    const int32_t lo = da < db ? da : db;
    const int32_t hi = da < db ? db : da;
    const uint8_t* longer = da >= db ? a : b;
    for (int32_t i = 0; i <= lo; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
    // Left in place when out is the longer operand itself.
    copyBytes(out + lo + 1, longer + lo + 1, static_cast<std::size_t>(hi - lo));
    return normalisedDegree(out, hi);
}

// out = a * b, cleared to degree da + db first, then normalised; out distinct
// from a and b, with room for da + db + 1 coefficients.
template <class A>
int32_t productInto(const A& ar, const uint8_t* a, int32_t da, const uint8_t* b, int32_t db, uint8_t* out) {
    const int32_t dp = da + db;
    fillBytes(out, 0, static_cast<std::size_t>(dp) + 1);
    for (int32_t j = 0; j <= db; ++j) {
        const uint8_t bj = b[j];
        if (bj == 0) continue;
        for (int32_t i = 0; i <= da; ++i) out[i + j] ^= ar.mul(a[i], bj);
    }
    return normalisedDegree(out, dp);
}

// dst[i] = c * src[i] for i < length; dst may equal src.
template <class A>
void scaleInto(const A& ar, uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    for (int32_t i = 0; i < length; ++i) dst[i] = ar.mul(c, src[i]);
}

// dst[i] ^= c * src[i] for i < length.
template <class A>
void scaleAddInto(const A& ar, uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    if (c == 0) return;
    for (int32_t i = 0; i < length; ++i) dst[i] ^= ar.mul(c, src[i]);
}

// p(x) = (1 + c x) p(x) over positions 0..length, from the top down so that
// each position reads its neighbour before that is overwritten. Position
// length must hold 0 on entry for the exact product; otherwise the result is
// the product cut at x^length.
template <class A>
void mulLinearInPlace(const A& ar, uint8_t* p, int32_t length, uint8_t c) {
    for (int32_t i = length; i >= 1; --i) p[i] ^= ar.mul(c, p[i - 1]);
}

// The formal derivative of src (degree d) into dst, returning its normalised
// degree. In characteristic 2 the factor i + 1 is 1 for even i and 0 for odd
// i. dst may equal src: position i is written after position i + 1 is read.
inline int32_t deriveInto(uint8_t* dst, const uint8_t* src, int32_t d) {
    if (d == 0) {
        dst[0] = 0;
        return 0;
    }
    for (int32_t i = 0; i < d; ++i) dst[i] = (i & 1) ? 0 : src[i + 1];
    return normalisedDegree(dst, d - 1);
}

// Horner's rule from degree d: v = c[d], then v = c[i] + v * x.
template <class A>
uint8_t evaluate(const A& ar, const uint8_t* coeffs, int32_t d, uint8_t x) {
    uint8_t v = coeffs[d];
    for (int32_t i = d - 1; i >= 0; --i) v = static_cast<uint8_t>(coeffs[i] ^ ar.mul(v, x));
    return v;
}

// Horner's rule at the nonzero point whose logarithm is given (0 <= logPoint
// < t.n): one table look-up pair per step instead of a product.
inline uint8_t evaluateAtLog(const LogTables& t, const uint8_t* coeffs, int32_t d, int32_t logPoint) {
    uint8_t acc = coeffs[d];
    for (int32_t u = d - 1; u >= 0; --u) {
        if (acc != 0) {
            int32_t l = t.log[acc] + logPoint;
            if (l >= t.n) l -= t.n;
            acc = t.exp[l];
        }
        acc ^= coeffs[u];
    }
    return acc;
}

}  // namespace keldi
