// Fused steps of the decoders' fast path, written once over the register
// traits of vec_registers.h and used by the SSSE3 and AVX2 units
// (decode_pipeline_ssse3.cpp, decode_pipeline_avx2.cpp) as their kernel
// type's receive, syndromes and findRoots (see CompositeRep). Each computes
// field values only, so its results equal those of the plain kernels that
// CompositeRep uses without it:
//   receiveMapped   reverse the word and map it by phi in one pass, phi
//                   applied through two nibble tables (phi is GF(2)-linear, so
//                   phi(b) = phi(b_l) + phi(16 b_h)) instead of the bit matrix;
//   syndromesOf     S_1..S_d by the split R(x) = sum_r x^r R_r(x^16), one point
//                   per 16-byte block of a register;
//   findRootsOf     the Chien search at gamma^0..gamma^255, a register of
//                   points per Horner chain and four chains side by side, the
//                   zero values picked from byte masks;
//   FusedSteps      the three as a unit's kernel type takes them.
//
// Include only from units compiled with SSSE3 or AVX2 enabled; internal
// linkage as in vec_simd.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/vec_simd.h"
#include "rs/decode_pipeline.h"
#include "rs/decoder.h"

namespace keldi::simd {
namespace {

// The constants of the log-domain products, at width R.
template <class R>
struct LogConstants {
    typename R::Reg logTable, expTable, mask, fifteen, mul9;
    LogConstants()
        : logTable(R::table16(kLog16.data())),
          expTable(R::table16(kExp16.data())),
          mask(R::table16(kNibbleMask.data())),
          fifteen(R::broadcast(15)),
          mul9(mulRow<R>(kCompositeConstant)) {}
};

// a * b lane by lane, b given by its NibbleLogBlock rows.
template <class R>
inline typename R::Reg mulLanes(typename R::Reg a, const LogRows<R>& b, const LogConstants<R>& c) {
    const Nibbles<R> n = split<R>(a, c.mask);
    return join<R>(
        mulLogs<R>(R::shuffle(c.logTable, n.low), R::shuffle(c.logTable, n.high), b, c.expTable, c.fifteen));
}

// v mod 255 for 0 <= v < 510.
inline int32_t reduce255(int32_t v) { return v >= 255 ? v - 255 : v; }

// Exclusive-or of the 16 lanes of each block, in the block's byte 0.
template <class R>
inline typename R::Reg sumBlockLanes(typename R::Reg v) {
    v = R::bitXor(v, R::template shiftBlocksDown<8>(v));
    v = R::bitXor(v, R::template shiftBlocksDown<4>(v));
    v = R::bitXor(v, R::template shiftBlocksDown<2>(v));
    return R::bitXor(v, R::template shiftBlocksDown<1>(v));
}

// received[i] = phi(codeword[n - 1 - i]) for i < n, zero from n to the next
// multiple of 16; received 16-aligned, n >= R::kWidth. Whole registers are
// read from the word's end downwards; the last one is placed against the
// word's start, overlapping the one before it (same values).
template <class V>
inline void receiveMapped(uint8_t* received, const uint8_t* codeword, int32_t n, const uint8_t* toComposite) {
    using B = Ssse3Registers;
    using Reg = typename V::Reg;
    // The tables phi(v) and phi(16 v) for v = 0..15: the bit matrix applied
    // to those bytes (row i of the matrix is phi(x^i) in every lane).
    const B::Reg index = B::byteIndex();
    B::Reg low = B::zero(), high = B::zero();
    for (int i = 0; i < 4; ++i) {
        const B::Reg bit = B::broadcast(static_cast<uint8_t>(1 << i));
        const B::Reg has = B::equal8(B::bitAnd(index, bit), bit);
        low = B::bitXor(low, B::bitAnd(has, B::loadA(toComposite + 16 * i)));
        high = B::bitXor(high, B::bitAnd(has, B::loadA(toComposite + 16 * (i + 4))));
    }
    const Reg lowTable = V::fromBlock(low), highTable = V::fromBlock(high);
    const Reg mask = V::table16(kNibbleMask.data());
    auto map = [&](Reg s) {
        return V::bitXor(V::shuffle(lowTable, V::bitAnd(s, mask)),
                         V::shuffle(highTable, V::bitAnd(V::shiftRight16(s, 4), mask)));
    };
    constexpr int32_t W = V::kWidth;
    int32_t i = 0;
    for (; i + W <= n; i += W) V::storeU(received + i, map(V::reversed(V::loadU(codeword + n - W - i))));
    if (i < n) V::storeU(received + n - W, map(V::reversed(V::loadU(codeword))));
    for (int32_t j = n; j < roundUp16(n); ++j) received[j] = 0;
}

// S_1..S_d of the 256-byte received polynomial (composite values, byte 255
// zero), beta_j = gamma^t with t = firstLog + j - 1. For one point the 16
// values R_r(beta^16) take one Horner pass over the 16 blocks of R with the
// single multiplier beta^16 (two shuffle tables, as in vecScale); lane r is
// then multiplied by beta^r and the lanes are summed. A register holds
// V::kBlocks points, one per block, each with its own tables; the powers
// beta^r of the next register's points are those of this one's times
// gamma^(kBlocks r). About a third of the work of the lane-wise evaluation.
template <class V>
inline void syndromesOf(uint8_t* dst, const uint8_t* received, int32_t d, int32_t firstLog,
                        const uint8_t* compositeExp) {
    using Reg = typename V::Reg;
    constexpr int32_t P = V::kBlocks;  // points per register
    const LogConstants<V> c;
    // The powers beta_0^r of the first point, its exponents t r kept reduced
    // step by step (no division); each further block's are the previous
    // block's times gamma^r, lane by lane.
    using B = Ssse3Registers;
    const LogConstants<B> h;
    alignas(16) uint8_t first[16];
    for (int32_t r = 0, l = 0, t = reduce255(firstLog); r < 16; ++r, l = reduce255(l + t)) first[r] = compositeExp[l];
    // Left in memory for the vector load below: compilers otherwise gather
    // the 16 bytes into general registers with a shift and a mask each.
    asm volatile("" : : "r"(first) : "memory");
    const B::Reg gammaPowers = B::loadA(compositeExp);  // gamma^0..gamma^15
    const LogRows<B> gammaRows = logRows<B>(gammaPowers, h.logTable, h.mul9, h.mask);
    // The next register's points: the powers times gamma^(P r).
    Reg powers;
    LogRows<V> stepRows;
    if constexpr (P == 1) {
        powers = B::loadA(first);
        stepRows = gammaRows;
    } else {
        static_assert(P == 2);
        const B::Reg p0 = B::loadA(first);
        powers = V::fromBlocks(p0, mulLanes<B>(p0, gammaRows, h));
        // gamma^(2r): the even entries of compositeExp[0..31].
        const B::Reg evens = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
        const B::Reg squares = _mm_unpacklo_epi64(B::shuffle(gammaPowers, evens),
                                                  B::shuffle(B::loadA(compositeExp + 16), evens));
        const LogRows<B> square = logRows<B>(squares, h.logTable, h.mul9, h.mask);
        stepRows = LogRows<V>{V::fromBlock(square.low), V::fromBlock(square.high), V::fromBlock(square.high9),
                              V::fromBlock(square.lowHigh)};
    }
    // The Horner multiplier beta_j^16 = gamma^(16 t) of point j, as 16 t mod
    // 255 advanced point by point.
    int32_t multiplierLog = (16 * firstLog) % 255;
    auto nextTables = [&] {
        const ScaleTables<Ssse3Registers> t = makeScaleTables(compositeExp[multiplierLog]);
        multiplierLog = reduce255(multiplierLog + 16);
        return t;
    };
    // A pass over R for kRegs registers of points from j0 on, their Horner
    // chains side by side; then each register's lanes are weighted by the
    // powers and summed.
    auto pass = [&]<int32_t kRegs>(int32_t j0) {
        ScaleTables<V> tables[kRegs];
        Reg acc[kRegs];
        for (int32_t i = 0; i < kRegs; ++i) {
            if constexpr (P == 1) {
                tables[i] = nextTables();
            } else {
                const ScaleTables<Ssse3Registers> a = nextTables();
                const ScaleTables<Ssse3Registers> b = nextTables();
                tables[i] = ScaleTables<V>{V::fromBlocks(a.u, b.u), V::fromBlocks(a.v, b.v)};
            }
            acc[i] = V::table16(received + 240);
        }
        for (int32_t q = 14; q >= 0; --q) {
            const Reg block = V::table16(received + 16 * q);
            for (int32_t i = 0; i < kRegs; ++i) acc[i] = V::bitXor(scale<V>(tables[i], acc[i], c.mask), block);
        }
        for (int32_t i = 0; i < kRegs; ++i) {
            const Reg sums = sumBlockLanes<V>(mulLanes<V>(acc[i], logRows<V>(powers, c.logTable, c.mul9, c.mask), c));
            const uint32_t bytes = V::blockFirstBytes(sums);
            for (int32_t b = 0; b < P && j0 + P * i + b < d; ++b)
                dst[j0 + P * i + b] = static_cast<uint8_t>(bytes >> 8 * b);
            if (j0 + P * (i + 1) < d) powers = mulLanes<V>(powers, stepRows, c);
        }
    };
    // Four registers per pass; the last pass takes the registers that still
    // hold points.
    int32_t j0 = 0;
    for (; j0 < d && d - j0 > 3 * P; j0 += 4 * P) pass.template operator()<4>(j0);
    const int32_t left = (d - j0 + P - 1) / P;
    if (left == 3) pass.template operator()<3>(j0);
    if (left == 2) pass.template operator()<2>(j0);
    if (left == 1) pass.template operator()<1>(j0);
}

// The Chien search: j = n - i for each i = 1..n with Lambda(gamma^i) = 0, in
// ascending i, at most `degree` of them; locator holds degree + 1
// coefficients. pointLogNibbles: the decoder context's 16 NibbleLogBlocks of
// gamma^0..gamma^255. A register of V::kWidth points per chain (at 256 bits
// its rows gathered from two blocks).
template <class V>
inline int32_t findRootsOf(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list,
                           const uint8_t* pointLogNibbles) {
    constexpr int32_t W = V::kWidth;
    constexpr int32_t kRegisters = 256 / W;
    const LogConstants<V> c;
    // Register g's points are those of blocks kBlocks g on; their rows are
    // read once per pass and held (or spilled) by the compiler.
    auto rowsOf = [&](int32_t g) {
        LogRows<V> r;
        V::loadInterleaved4(pointLogNibbles + kNibbleLogBlockSize * V::kBlocks * g, r.low, r.high, r.high9, r.lowHigh);
        return r;
    };
    auto coefficient = [&](int32_t i) { return split<V>(V::broadcast(locator[i]), c.mask); };
    auto step = [&](const Nibbles<V>& a, const LogRows<V>& b, const Nibbles<V>& k) {
        return mulAdd<V>(a, b, k, c.logTable, c.expTable, c.fifteen);
    };
    int32_t count = 0;
    auto collect = [&](const Nibbles<V>& acc, int32_t g) {
        const int32_t base = W * g;
        uint64_t zeros = V::zeroBytes(join<V>(acc));
        if (base == 0) zeros &= ~uint64_t{1};  // gamma^0 is not searched
        if (base > n) zeros = 0;
        else if (base + W > n + 1) zeros &= (uint64_t{1} << (n + 1 - base)) - 1;
        for (; zeros != 0 && count < degree; zeros &= zeros - 1)
            list[count++] = static_cast<uint8_t>(n - (base + __builtin_ctzll(zeros)));
    };
    // Four chains side by side, as named values (arrays of registers are
    // poorly kept in registers by the compilers); the search ends with the
    // pass that finds the last root the degree allows.
    for (int32_t g = 0; g < kRegisters && count < degree; g += 4) {
        const LogRows<V> r0 = rowsOf(g), r1 = rowsOf(g + 1), r2 = rowsOf(g + 2), r3 = rowsOf(g + 3);
        Nibbles<V> a0 = coefficient(degree), a1 = a0, a2 = a0, a3 = a0;
        for (int32_t i = degree - 1; i >= 0; --i) {
            const Nibbles<V> k = coefficient(i);
            a0 = step(a0, r0, k);
            a1 = step(a1, r1, k);
            a2 = step(a2, r2, k);
            a3 = step(a3, r3, k);
        }
        collect(a0, g);
        collect(a1, g + 1);
        collect(a2, g + 2);
        collect(a3, g + 3);
    }
    return count;
}

// The three fused steps as a vector unit's kernel type takes them: at width
// V, with the level's bit-matrix kernel for words shorter than a register.
using BitMatrixKernel = void (*)(uint8_t*, const uint8_t*, int32_t, const uint8_t*);

template <class V, BitMatrixKernel kBitMatrix>
struct FusedSteps {
    static void receive(uint8_t* received, const uint8_t* codeword, int32_t n, const uint8_t* toComposite) {
        if (n >= V::kWidth) {
            receiveMapped<V>(received, codeword, n, toComposite);
        } else {
            reverseBytes(received, codeword, n);
            std::memset(received + n, 0, static_cast<std::size_t>(roundUp16(n) - n));
            kBitMatrix(received, received, n, toComposite);
        }
    }

    static void syndromes(uint8_t* dst, const uint8_t* received, int32_t d, int32_t firstLog,
                          const uint8_t* compositeExp) {
        syndromesOf<V>(dst, received, d, firstLog, compositeExp);
    }

    static int32_t findRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list,
                             const uint8_t* pointLogNibbles) {
        return findRootsOf<V>(locator, degree, n, list, pointLogNibbles);
    }
};

}  // namespace
}  // namespace keldi::simd
