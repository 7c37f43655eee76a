// The two element representations of the decoders, as operation sets that
// the key-equation solvers and the pipeline are written against.
//
// GenericOps: the caller's field through its exponential and logarithm tables
// (group order n = 2^m - 1), one coefficient at a time, writing exactly the
// requested lengths.
//
// CompositeOps<K>: the composite field GF((2^4)^2) through a FastFieldTable
// entry's compositeExp / compositeLog (group order 255) and the byte-vector
// kernels K. The vector operations work on whole 16-byte blocks, so every
// area they touch is sized and padded accordingly (kWholeBlocks).
//
// K is a type with the seven kernels as callable members, e.g. a unit-local
// struct forwarding to the inline SSSE3 bodies, or KernelSetKernels below.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

namespace keldi {

// Products, quotients and inverses by logarithms in a cyclic group of order
// n: exp must have n + 1 entries with exp[n] = exp[0] = 1.
struct LogTables {
    const uint8_t* exp;
    const uint8_t* log;
    int32_t n;

    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        int32_t s = log[a] + log[b];
        if (s > n) s -= n;
        return exp[s];
    }
    // a / b for b != 0.
    uint8_t div(uint8_t a, uint8_t b) const {
        if (a == 0) return 0;
        int32_t s = log[a] - log[b];
        if (s < 0) s += n;
        return exp[s];
    }
    uint8_t inv(uint8_t a) const { return exp[n - log[a]]; }
};

struct GenericOps {
    static constexpr bool kWholeBlocks = false;
    LogTables t;

    void scale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        for (int32_t i = 0; i < length; ++i) dst[i] = t.mul(c, src[i]);
    }
    void scaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        if (c == 0) return;
        for (int32_t i = 0; i < length; ++i) dst[i] ^= t.mul(c, src[i]);
    }
};

template <class K>
struct CompositeOps {
    static constexpr bool kWholeBlocks = true;
    LogTables t;
    K k;

    void scale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const { k.vecScale(dst, src, length, c); }
    void scaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        k.vecScaleAdd(dst, src, length, c);
    }
    void polyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) const {
        k.vecPolyMul(dst, src, ls, q, nq);
    }
};

// Kernels reached through a KernelSet, for tests that run one algorithm on
// every kernel level.
struct KernelSetKernels {
    const KernelSet* set;
    void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) const {
        set->vecBitMatrix(dst, src, length, matrix);
    }
    void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) const { set->vecLogNibbles(dst, src, length); }
    void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) const {
        set->vecEvaluate16(dst, p, count, block);
    }
    void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        set->vecScale(dst, src, length, c);
    }
    void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) const {
        set->vecScaleAdd(dst, src, length, c);
    }
    void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) const {
        set->vecPolyMul(dst, src, ls, q, nq);
    }
    void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) const { set->vecMulLinear(buf, length, c); }
};

}  // namespace keldi
