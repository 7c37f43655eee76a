// The byte-vector kernels written once over register traits (vec_registers.h),
// instantiated at 128 bits by vec_ssse3.h and at 256 bits by vec_avx2.h.
//
// Products come from 16-entry table shuffles indexed by nibbles; a zero
// factor is handled by the 0xC0 logarithm (a shuffle index with its top bit
// set yields 0), never by a branch. Every loop runs over whole 16-byte blocks
// with no scalar tail: a 256-bit step takes two blocks, and an odd last block
// takes one 128-bit step. vec_ref.h holds the same computations lane by lane.
//
// vecEvaluate16 is only declared here: its two widths use different
// algorithms, defined beside the other per-width code in vec_ssse3.h and
// vec_avx2.h. Those headers define the seven kernels of their namespace from
// the templates here with KELDI_SIMD_KERNEL.
//
// Internal linkage as in vec_registers.h. Nothing here keeps 256-bit values in
// arrays: they would be spilled to the stack, whose 32-byte alignment Windows
// x64 code cannot count on.
#pragma once

#include <cstdint>

#include "kernels/vec_registers.h"
#include "kernels/vec_tables.h"

namespace keldi::simd {
namespace {

// --- Helpers ----------------------------------------------------------------

// Row a of kMul16, "multiply by a" in GF(16), as a shuffle table.
template <class R>
inline typename R::Reg mulRow(uint8_t a) {
    return R::table16(kMul16.data() + 16 * a);
}

// exp16 of logarithm sums: sums with the top bit set (a zero factor) give 0
// through the shuffle; sums 16..28 are reduced by 15, which for the index's
// low four bits is the same as adding 1.
template <class R>
inline typename R::Reg exp16(typename R::Reg sum, typename R::Reg expTable, typename R::Reg fifteen) {
    return R::shuffle(expTable, R::sub8(sum, R::greater8(sum, fifteen)));
}

// "Multiply by c" as two shuffle tables: c*s = U[s_l] ^ V[s_h].
template <class R>
struct ScaleTables {
    typename R::Reg u;
    typename R::Reg v;
};

// In one 16-byte block, from kScaleTables; widen copies them to every block
// of a wider register.
inline ScaleTables<Ssse3Registers> makeScaleTables(uint8_t c) {
    using B = Ssse3Registers;
    const uint8_t* t = kScaleTables.data() + 32 * c;
    return ScaleTables<B>{B::loadA(t), B::loadA(t + 16)};
}

// Tables built in one block, in every block of a V register.
template <class V>
inline ScaleTables<V> widen(const ScaleTables<Ssse3Registers>& t) {
    return ScaleTables<V>{V::fromBlock(t.u), V::fromBlock(t.v)};
}

// The tables for a step at width R of a kernel at width V: the 16-byte ones as
// built for the 128-bit step of an odd last block, else their wide copies.
// Two separate values rather than one structure holding both, so that the
// compiler keeps them in registers (no 256-bit value on the stack) and makes
// the copies only where the wide loop runs.
template <class R, class V>
inline ScaleTables<R> tablesFor(const ScaleTables<Ssse3Registers>& block, const ScaleTables<V>& wide) {
    if constexpr (R::kBlocks == 1) {
        return block;
    } else {
        return wide;
    }
}

template <class R>
inline typename R::Reg scale(const ScaleTables<R>& t, typename R::Reg s, typename R::Reg mask) {
    const typename R::Reg low = R::bitAnd(s, mask);
    const typename R::Reg high = R::bitAnd(R::shiftRight16(s, 4), mask);
    return R::bitXor(R::shuffle(t.u, low), R::shuffle(t.v, high));
}

// The four rows of one NibbleLogBlock (see vec_tables.h) for 16 elements per
// block, or for its elements' nibbles already split apart.
template <class R>
struct LogRows {
    typename R::Reg low, high, high9, lowHigh;
};

template <class R>
inline LogRows<R> logRowsOfNibbles(typename R::Reg l, typename R::Reg h, typename R::Reg logTable,
                                   typename R::Reg mul9) {
    return LogRows<R>{R::shuffle(logTable, l), R::shuffle(logTable, h), R::shuffle(logTable, R::shuffle(mul9, h)),
                      R::shuffle(logTable, R::bitXor(l, h))};
}

template <class R>
inline LogRows<R> logRows(typename R::Reg s, typename R::Reg logTable, typename R::Reg mul9, typename R::Reg mask) {
    return logRowsOfNibbles<R>(R::bitAnd(s, mask), R::bitAnd(R::shiftRight16(s, 4), mask), logTable, mul9);
}

// An element per lane with its nibbles apart: the form Horner's rule keeps its
// accumulator in between steps.
template <class R>
struct Nibbles {
    typename R::Reg low, high;
};

// a * b lane by lane, with a given by the logarithms of its nibbles and b by
// its NibbleLogBlock rows: the four GF(16) products of the composite rule
// a_l b_l, a_l b_h, a_h 9 b_h and a_h (b_l + b_h), each one exp16 of a
// logarithm sum, so a zero nibble on either side gives 0.
template <class R>
inline Nibbles<R> mulLogs(typename R::Reg logLow, typename R::Reg logHigh, const LogRows<R>& b,
                          typename R::Reg expTable, typename R::Reg fifteen) {
    const typename R::Reg t0 = exp16<R>(R::add8(logLow, b.low), expTable, fifteen);       // a_l * b_l
    const typename R::Reg t1 = exp16<R>(R::add8(logLow, b.high), expTable, fifteen);      // a_l * b_h
    const typename R::Reg t2 = exp16<R>(R::add8(logHigh, b.high9), expTable, fifteen);    // a_h * 9 b_h
    const typename R::Reg t3 = exp16<R>(R::add8(logHigh, b.lowHigh), expTable, fifteen);  // a_h * (b_l + b_h)
    return Nibbles<R>{R::bitXor(t0, t2), R::bitXor(t1, t3)};
}

// One step of Horner's rule, a * b + c, on split nibbles.
template <class R>
inline Nibbles<R> mulAdd(const Nibbles<R>& a, const LogRows<R>& b, const Nibbles<R>& c, typename R::Reg logTable,
                         typename R::Reg expTable, typename R::Reg fifteen) {
    const Nibbles<R> p = mulLogs<R>(R::shuffle(logTable, a.low), R::shuffle(logTable, a.high), b, expTable, fifteen);
    return Nibbles<R>{R::bitXor(c.low, p.low), R::bitXor(c.high, p.high)};
}

template <class R>
inline Nibbles<R> split(typename R::Reg v, typename R::Reg mask) {
    return Nibbles<R>{R::bitAnd(v, mask), R::bitAnd(R::shiftRight16(v, 4), mask)};
}

template <class R>
inline typename R::Reg join(const Nibbles<R>& a) {
    return R::bitOr(R::shiftLeft16(a.high, 4), a.low);
}

// The block loop of a kernel at width V: the step at width V on each whole
// register of blocks, from block 0 on; at 256 bits an odd last block then
// takes the 128-bit step (Ssse3Registers). Values the kernel sets up at V's
// width reach the 128-bit step through R::narrow (their first block), scale
// tables through tablesFor.
template <class V, class Step>
inline void forEachStep(int32_t blocks, const Step& step) {
    int32_t b = 0;
    for (; b + V::kBlocks <= blocks; b += V::kBlocks) step.template operator()<V>(b);
    if constexpr (V::kBlocks > 1) {
        if (b < blocks) step.template operator()<Ssse3Registers>(b);
    }
}

// --- Kernels (contracts in kernels.h) ----------------------------------------

template <class V>
inline void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) {
    // Named rows rather than an array (see the top of this file).
    const typename V::Reg r0 = V::table16(matrix), r1 = V::table16(matrix + 16);
    const typename V::Reg r2 = V::table16(matrix + 32), r3 = V::table16(matrix + 48);
    const typename V::Reg r4 = V::table16(matrix + 64), r5 = V::table16(matrix + 80);
    const typename V::Reg r6 = V::table16(matrix + 96), r7 = V::table16(matrix + 112);
    forEachStep<V>(kernelBlocks(length), [&]<class R>(int32_t b) {
        // Shifting 16-bit lanes left by 7 - i brings bit i of every byte to
        // that byte's top bit (bits crossing from the low byte never get that
        // far); the signed compare turns the top bit into a byte mask.
        const typename R::Reg zero = R::zero();
        typename R::Reg s = R::loadA(src + 16 * b);
        typename R::Reg acc = R::bitAnd(R::greater8(zero, s), R::narrow(r7));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r6)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r5)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r4)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r3)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r2)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r1)));
        s = R::shiftLeft16(s, 1);
        acc = R::bitXor(acc, R::bitAnd(R::greater8(zero, s), R::narrow(r0)));
        R::storeA(dst + 16 * b, acc);
    });
}

template <class V>
inline void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) {
    const typename V::Reg logTable = V::table16(kLog16.data()), mul9 = mulRow<V>(kCompositeConstant);
    const typename V::Reg mask = V::table16(kNibbleMask.data());
    // storeInterleaved4 writes the four rows of a block in this order.
    static_assert(kRowLogLow == 0 && kRowLogHigh == 16 && kRowLogHigh9 == 32 && kRowLogLowHigh == 48);
    forEachStep<V>(kernelBlocks(length), [&]<class R>(int32_t b) {
        // The step's source blocks are in a register before their 64 bytes
        // each are written, which is what makes expansion in place (src =
        // dst + 3 * length) safe: a 256-bit step writes into source block
        // b + 2 only when that block is past the last one.
        const LogRows<R> r = logRows<R>(R::loadA(src + 16 * b), R::narrow(logTable), R::narrow(mul9), R::narrow(mask));
        R::storeInterleaved4(dst + kNibbleLogBlockSize * b, r.low, r.high, r.high9, r.lowHigh);
    });
}

template <class V>
inline void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block);

// The nibble mask is a constant the compiler builds in place at either width.
template <class V>
inline void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables<Ssse3Registers> block = makeScaleTables(c);
    const ScaleTables<V> wide = widen<V>(block);
    forEachStep<V>(kernelBlocks(length), [&]<class R>(int32_t b) {
        const typename R::Reg mask = R::table16(kNibbleMask.data());
        R::storeU(dst + 16 * b, scale<R>(tablesFor<R>(block, wide), R::loadU(src + 16 * b), mask));
    });
}

template <class V>
inline void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables<Ssse3Registers> block = makeScaleTables(c);
    const ScaleTables<V> wide = widen<V>(block);
    forEachStep<V>(kernelBlocks(length), [&]<class R>(int32_t b) {
        const typename R::Reg mask = R::table16(kNibbleMask.data());
        R::storeU(dst + 16 * b,
                  R::bitXor(R::loadU(dst + 16 * b), scale<R>(tablesFor<R>(block, wide), R::loadU(src + 16 * b), mask)));
    });
}

template <class V>
inline void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) {
    forEachStep<V>(kernelBlocks(int64_t{ls} + nq - 1), [&]<class R>(int32_t b) { R::storeU(dst + 16 * b, R::zero()); });
    // Whole source blocks land at offset t: the caller keeps src zero from ls
    // to the block end, so those bytes add nothing inside the result.
    for (int32_t t = 0; t < nq; ++t)
        if (q[t] != 0) vecScaleAdd<V>(dst + t, src, ls, q[t]);
}

// One step of vecMulLinear on the blocks at p: each byte gains c times the
// byte before it, which for the first is the last byte of previous, the
// register of blocks before p as it was before its own step. Returns the
// step's blocks as they were.
template <class R>
inline typename R::Reg mulLinearStep(uint8_t* p, typename R::Reg previous, const ScaleTables<R>& t,
                                     typename R::Reg mask) {
    const typename R::Reg current = R::loadA(p);
    R::storeA(p, R::bitXor(current, scale<R>(t, R::bytesFromLast(previous, current), mask)));
    return current;
}

// Not through forEachStep: each step hands its old blocks to the next.
template <class V>
inline void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) {
    using B = Ssse3Registers;
    const ScaleTables<B> block = makeScaleTables(c);
    const ScaleTables<V> wide = widen<V>(block);
    const int32_t blocks = kernelBlocks(int64_t{length} + 1);
    typename V::Reg previous = V::zero();
    int32_t b = 0;
    for (; b + V::kBlocks <= blocks; b += V::kBlocks)
        previous = mulLinearStep<V>(buf + 16 * b, previous, wide, V::table16(kNibbleMask.data()));
    if constexpr (V::kBlocks > 1) {
        if (b < blocks) mulLinearStep<B>(buf + 16 * b, B::lastBlock(previous), block, B::table16(kNibbleMask.data()));
    }
}

}  // namespace
}  // namespace keldi::simd

// For KELDI_KERNEL_LIST (kernels.h): defines a kernel in the enclosing
// namespace as its template above for the traits type that the namespace
// calls Registers.
#define KELDI_SIMD_KERNEL(name, parameters, arguments) \
    inline void name parameters { simd::name<Registers> arguments; }
