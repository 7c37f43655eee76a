// Helpers of the polynomial tests: a polynomial object in a guarded buffer at
// an odd address, driven through the exports, and slow reference arithmetic
// on coefficient vectors that shares nothing with the library (element
// products by the bit-serial oracle slowMul).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "keldi.h"
#include "support/test_support.h"

namespace keldi_test {

using Coeffs = std::vector<uint8_t>;

// A PolyGF_8u of the given largest degree, initialised over field, in a
// buffer with canaries on both sides and an odd offset (objects need no
// alignment).
class Poly {
public:
    Poly(const GFContext_8u* field, int32_t maxDegree, std::size_t offset = 3)
        : buf_(static_cast<std::size_t>(maxDegree) + 33, offset) {
        EXPECT_EQ(kelsPolyGFInit_8u(field, maxDegree, get()), STATUS_OK);
    }
    Poly(const GFContext_8u* field, const Coeffs& c, int32_t maxDegree = -1)
        : Poly(field, maxDegree < 0 ? static_cast<int32_t>(c.size()) - 1 : maxDegree) {
        set(c);
    }
    PolyGF_8u* get() { return reinterpret_cast<PolyGF_8u*>(buf_.data()); }
    const PolyGF_8u* get() const { return reinterpret_cast<const PolyGF_8u*>(buf_.data()); }
    operator PolyGF_8u*() { return get(); }

    // Stores c with degree c.size() - 1, leading zeros kept.
    void set(const Coeffs& c) {
        ASSERT_EQ(kelsPolyGFSetCoeffs_8u(c.data(), static_cast<int32_t>(c.size()) - 1, get()), STATUS_OK);
    }
    int32_t degree() const { return readAt<int32_t>(buf_.data(), 8); }
    int32_t capacity() const { return readAt<int32_t>(buf_.data(), 4); }
    const GFContext_8u* field() const { return readAt<const GFContext_8u*>(buf_.data(), 16); }
    // Coefficients 0..degree as stored.
    Coeffs coeffs() const {
        const uint8_t* c = buf_.data() + 32;
        return Coeffs(c, c + degree() + 1);
    }
    uint8_t* storage() { return buf_.data() + 32; }
    // Every byte of the object, for checks that a failing call wrote nothing.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(buf_.data(), buf_.data() + buf_.size()); }
    bool intact() const { return buf_.intact(); }

private:
    Guarded buf_;
};

// Reference arithmetic over GF(2)[z]/(poly), poly of degree m.
struct SlowField {
    int m;
    uint32_t poly;
    int order() const { return 1 << m; }
    uint8_t mul(uint8_t a, uint8_t b) const { return slowMul(a, b, poly, m); }
    uint8_t inv(uint8_t a) const {
        for (int b = 1; b < order(); ++b)
            if (mul(a, static_cast<uint8_t>(b)) == 1) return static_cast<uint8_t>(b);
        return 0;
    }
};

// Drops leading zeros, keeping at least the constant term.
inline Coeffs trim(Coeffs c) {
    while (c.size() > 1 && c.back() == 0) c.pop_back();
    if (c.empty()) c.push_back(0);
    return c;
}

inline bool isZero(const Coeffs& c) { return trim(c) == Coeffs{0}; }

inline Coeffs slowAdd(const Coeffs& a, const Coeffs& b) {
    Coeffs r(a.size() > b.size() ? a.size() : b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) r[i] ^= a[i];
    for (std::size_t i = 0; i < b.size(); ++i) r[i] ^= b[i];
    return trim(r);
}

inline Coeffs slowMulPoly(const SlowField& f, const Coeffs& a, const Coeffs& b) {
    Coeffs r(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) r[i + j] ^= f.mul(a[i], b[j]);
    return trim(r);
}

// a = q * b + r with deg r < deg b, for b not zero.
inline void slowDivMod(const SlowField& f, Coeffs a, Coeffs b, Coeffs& q, Coeffs& r) {
    a = trim(a);
    b = trim(b);
    const std::size_t db = b.size() - 1;
    const uint8_t leadInv = f.inv(b[db]);
    q.assign(a.size() > db ? a.size() - db : 1, 0);
    for (std::size_t i = a.size(); i-- > db;) {
        const uint8_t e = f.mul(a[i], leadInv);
        q[i - db] = e;
        for (std::size_t k = 0; k <= db; ++k) a[i - db + k] ^= f.mul(e, b[k]);
    }
    a.resize(db == 0 ? 1 : db);
    r = trim(a);
    q = trim(q);
}

inline Coeffs slowMod(const SlowField& f, const Coeffs& a, const Coeffs& b) {
    Coeffs q, r;
    slowDivMod(f, a, b, q, r);
    return r;
}

inline uint8_t slowEval(const SlowField& f, const Coeffs& c, uint8_t x) {
    uint8_t v = 0;
    for (std::size_t i = c.size(); i-- > 0;) v = static_cast<uint8_t>(c[i] ^ f.mul(v, x));
    return v;
}

// Irreducible over GF(2^m) by trial division with every monic polynomial of
// degree 1..d/2 (only for small q^(d/2)).
inline bool slowIrreducible(const SlowField& f, const Coeffs& poly) {
    const Coeffs p = trim(poly);
    const int d = static_cast<int>(p.size()) - 1;
    if (d < 2) return true;
    const int q = f.order();
    for (int k = 1; k <= d / 2; ++k) {
        uint64_t count = 1;
        for (int i = 0; i < k; ++i) count *= static_cast<uint64_t>(q);
        for (uint64_t n = 0; n < count; ++n) {
            Coeffs div(static_cast<std::size_t>(k) + 1, 0);
            uint64_t v = n;
            for (int i = 0; i < k; ++i, v /= static_cast<uint64_t>(q))
                div[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v % static_cast<uint64_t>(q));
            div[static_cast<std::size_t>(k)] = 1;
            if (isZero(slowMod(f, p, div))) return false;
        }
    }
    return true;
}

// Multiplicative order of x modulo poly (degree d >= 1), by repeated
// multiplication by x in place; 0 when x is not invertible or the order
// exceeds limit.
inline uint64_t slowOrderOfX(const SlowField& f, const Coeffs& poly, uint64_t limit) {
    const Coeffs p = trim(poly);
    const std::size_t d = p.size() - 1;
    const uint8_t leadInv = f.inv(p[d]);
    Coeffs monic(d + 1);
    for (std::size_t i = 0; i <= d; ++i) monic[i] = f.mul(p[i], leadInv);
    // v = x mod p, d coefficients.
    Coeffs v(d, 0);
    if (d >= 2)
        v[1] = 1;
    else
        v[0] = monic[0];  // x = -p0 = p0 modulo x + p0
    const Coeffs one = [&] {
        Coeffs o(d, 0);
        o[0] = 1;
        return o;
    }();
    const Coeffs zero(d, 0);
    for (uint64_t k = 1; k <= limit; ++k) {
        if (v == one) return k;
        if (v == zero) return 0;
        // v = v * x mod p: shift up, then cancel the x^d term.
        const uint8_t top = v[d - 1];
        for (std::size_t i = d - 1; i > 0; --i) v[i] = static_cast<uint8_t>(v[i - 1] ^ f.mul(top, monic[i]));
        v[0] = f.mul(top, monic[0]);
    }
    return 0;
}

inline Coeffs randomPoly(std::mt19937_64& rng, int order, int degree, bool nonzeroLead = true) {
    Coeffs c = randomSymbols(rng, static_cast<std::size_t>(degree) + 1, order);
    if (nonzeroLead) c.back() = static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(order - 1));
    return c;
}

// A field context built by the shipped library in a buffer of exactly its
// size, so a read past its tables is caught by the sanitizers.
class LibField {
public:
    LibField(int m, uint32_t poly) : bytes_(fieldContextSize(m)) {
        const Coeffs c = bitsToCoeffs(poly, m);
        EXPECT_EQ(kelsGFInit_8u(m, c.data(), ctx()), STATUS_OK);
        slow_ = SlowField{m, poly};
    }
    LibField(const LibField&) = delete;
    LibField& operator=(const LibField&) = delete;
    GFContext_8u* ctx() { return reinterpret_cast<GFContext_8u*>(bytes_.data()); }
    const SlowField& slow() const { return slow_; }
    int order() const { return slow_.order(); }

private:
    std::vector<uint8_t> bytes_;
    SlowField slow_{};
};

}  // namespace keldi_test
