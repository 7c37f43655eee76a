// The two element representations of the decoders, as the operation sets
// that the key-equation solvers and the pipeline are written against.
//
// GenericOps: the caller's field through its exponential and logarithm tables
// (group order n = 2^m - 1), one coefficient at a time, writing exactly the
// requested lengths; GenericOpsOver<ZeroLogTables> the same through the
// decoder context's tables with a logarithm for 0 (decode_generic.h).
//
// CompositeOps<K>: the composite field GF((2^4)^2) through a FastFieldTable
// entry's compositeExp / compositeLog (group order 255) and the byte-vector
// kernels K. The vector operations work on whole 16-byte blocks, so every
// area they touch is sized and padded accordingly (kWholeBlocks).
//
// Both offer, besides their LogTables t:
//   scale(dst, src, length, c)        dst = c * src
//   scaleAdd(dst, src, length, c)     dst += c * src
//   polyMul(dst, src, ls, q, nq)      dst[0..ls+nq-2] = src * q
//   mulLinear(buf, length, c)         buf = (1 + c x) buf over 0..length
// with the kernels' contracts (kernels.h); the generic forms write exactly the
// bytes of the result.
//
// K is a type with the seven kernels as callable members: KernelSetKernels
// below for a level's constant kernel set, or a unit's own type that inlines
// the kernels of its instruction set (decode_pipeline_ssse3.cpp).
#pragma once

#include <cstdint>

#include "field/field.h"
#include "kernels/kernels.h"
#include "poly/bytepoly.h"

namespace keldi {

// Logarithms in a cyclic group of order n (n <= 127) with log[0] = 2n - 1:
// a sum of two true logarithms is at most 2n - 2, a sum with log[0] at least
// 2n - 1, and exp holds alpha^(i mod n) below 2n - 1 and 0 from there up to
// 4n - 2, so exp[log a + log b] is the product for every a and b.
struct ZeroLogTables {
    const uint8_t* exp;  // 4n - 1 entries
    const uint8_t* log;  // 2^m entries
    int32_t n;

    uint8_t mul(uint8_t a, uint8_t b) const { return exp[log[a] + log[b]]; }
    // a / b for b != 0: the index is at least n + 1 when a = 0.
    uint8_t div(uint8_t a, uint8_t b) const { return exp[log[a] + n - log[b]]; }
    uint8_t inv(uint8_t a) const { return exp[n - log[a]]; }
};

// a * alpha^l for 0 <= l < n.
inline uint8_t mulByLog(const ZeroLogTables& t, uint8_t a, int32_t l) { return t.exp[t.log[a] + l]; }
inline uint8_t mulByLog(const LogTables& t, uint8_t a, int32_t l) {
    if (a == 0) return 0;
    int32_t s = t.log[a] + l;
    if (s >= t.n) s -= t.n;
    return t.exp[s];
}

// T is LogTables or ZeroLogTables: any type with mul, div, inv and the
// exp / log / n of a cyclic group's tables. The scalings look up the
// constant's logarithm once (the table loads could not be hoisted by the
// compiler, as byte stores may alias the tables).
template <class T>
struct GenericOpsOver {
    static constexpr bool kWholeBlocks = false;
    T t;

    void scale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        if (c == 0) {
            for (int32_t i = 0; i < length; ++i) dst[i] = 0;
            return;
        }
        const int32_t l = t.log[c];
        for (int32_t i = 0; i < length; ++i) dst[i] = mulByLog(t, src[i], l);
    }
    void scaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        if (c == 0) return;
        const int32_t l = t.log[c];
        for (int32_t i = 0; i < length; ++i) dst[i] ^= mulByLog(t, src[i], l);
    }
    void polyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) const {
        productInto(t, src, ls - 1, q, nq - 1, dst);
    }
    // From the top down, as mulLinearInPlace.
    void mulLinear(uint8_t* buf, int32_t length, uint8_t c) const {
        if (c == 0) return;
        const int32_t l = t.log[c];
        for (int32_t i = length; i >= 1; --i) buf[i] ^= mulByLog(t, buf[i - 1], l);
    }
};
using GenericOps = GenericOpsOver<LogTables>;

template <class K>
struct CompositeOps {
    static constexpr bool kWholeBlocks = true;
    LogTables t;
    K kernels;

    void scale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        kernels.vecScale(dst, src, length, c);
    }
    void scaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        kernels.vecScaleAdd(dst, src, length, c);
    }
    void polyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) const {
        kernels.vecPolyMul(dst, src, ls, q, nq);
    }
    void mulLinear(uint8_t* buf, int32_t length, uint8_t c) const { kernels.vecMulLinear(buf, length, c); }
};

// The kernels of one level's constant KernelSet, called through its function
// pointers: the decoders' fast path on processors without SSSE3 (with the
// reference kernels), and any level in the tests.
struct KernelSetKernels {
    const KernelSet* set;
#define KELDI_FORWARD_KERNEL(name, params, args) \
    void name params const { set->name args; }
    KELDI_KERNEL_LIST(KELDI_FORWARD_KERNEL)
#undef KELDI_FORWARD_KERNEL
};

}  // namespace keldi
