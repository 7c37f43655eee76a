// The vector body of the matrix-row products (mul_acc.h), written once over
// the register traits of kernels/vec_registers.h and instantiated per width
// by mul_acc_ssse3.cpp and mul_acc_avx2.cpp. Internal linkage, so each unit
// keeps its own copy built with its own flags.
//
// Per register of columns x (kWidth columns of one input row i):
//     lo = x & 15, hi = (x >> 4) & 15
//     acc[q] ^= shuffle(low table of M[r+q][i], lo) ^ shuffle(high table, hi)
// for P outputs r..r+P-1 and C registers of columns at once; the C x P
// accumulators live in registers across all the inputs and are stored once.
// The two 16-byte halves of a constant's table are each broadcast to every
// block straight from memory, a load and no shuffle.
//
// Columns go in tiles small enough that a tile of every input row stays in
// the cache while each group of outputs passes over it. A width that is
// not a whole number of registers ends with one register placed against the
// end, overlapping the one before: it writes those columns again with the
// same values, and nothing outside [begin, end).
//
// Include only from units compiled with SSSE3 enabled.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/vec_registers.h"
#include "mul_acc.h"

namespace keldi::rows {
namespace {

// Outputs per pass (P) and registers of columns per pass (C): C * P
// accumulators, the nibble mask, 2 C nibble registers and two table
// registers fit the 16 vector registers. Each table load serves C registers
// of columns and each input load P outputs; with C = 2 a group's tables
// (inputs x P x 32 bytes, 28 KiB for 223 inputs) stay in the first-level
// cache. Measured against P = 8, C = 1 (bench/batch_bench.cpp): about 10%
// faster at 4 KiB rows, 20% at 64 KiB.
constexpr int32_t kGroup = 4;
constexpr int kColumns = 2;
// Bytes of input, all rows together, per tile of columns: a tile of every
// input row stays in the second-level cache while the groups pass over it.
// Without tiles, 64 KiB rows run a quarter slower; 16 KiB to 256 KiB tiles
// measure alike.
constexpr std::size_t kTileBytes = 64 * 1024;

// Outputs out[0..P) at the C registers of columns from c, tables of output 0
// at t.
template <class V, int P, int C>
inline void groupAt(const uint8_t* t, std::size_t stride, int32_t inputs, const uint8_t* const* in,
                    uint8_t* const* out, std::size_t c) {
    using Reg = typename V::Reg;
    constexpr std::size_t W = V::kWidth;
    const Reg mask = V::broadcast(0x0F);
    Reg acc[C][P];
#pragma GCC unroll 16
    for (int v = 0; v < C * P; ++v) acc[v / P][v % P] = V::zero();
    for (int32_t i = 0; i < inputs; ++i, t += stride) {
        Reg lo[C], hi[C];
#pragma GCC unroll 4
        for (int v = 0; v < C; ++v) {
            const Reg x = V::loadU(in[i] + c + W * v);
            lo[v] = V::bitAnd(x, mask);
            hi[v] = V::bitAnd(V::shiftRight16(x, 4), mask);
        }
#pragma GCC unroll 8
        for (int q = 0; q < P; ++q) {
            const Reg low = V::table16(t + MatrixTables::kTableBytes * q);
            const Reg high = V::table16(t + MatrixTables::kTableBytes * q + 16);
#pragma GCC unroll 4
            for (int v = 0; v < C; ++v)
                acc[v][q] = V::bitXor(acc[v][q], V::bitXor(V::shuffle(low, lo[v]), V::shuffle(high, hi[v])));
        }
    }
#pragma GCC unroll 16
    for (int v = 0; v < C * P; ++v) V::storeU(out[v % P] + c + W * (v / P), acc[v / P][v % P]);
}

// Outputs out[0..P) over the tile [t0, t1) of [begin, end): C registers at a
// time while they fit, then single ones, the last placed against the end.
template <class V, int P>
void groupTile(const uint8_t* t, std::size_t stride, int32_t inputs, const uint8_t* const* in, uint8_t* const* out,
               std::size_t t0, std::size_t t1, std::size_t end) {
    constexpr std::size_t W = V::kWidth;
    std::size_t c = t0;
    if constexpr (kColumns > 1)
        for (; c + kColumns * W <= t1; c += kColumns * W) groupAt<V, P, kColumns>(t, stride, inputs, in, out, c);
    for (; c < t1; c += W) groupAt<V, P, 1>(t, stride, inputs, in, out, std::min(c, end - W));
}

// The contract of mul_acc.h for end - begin >= V::kWidth.
template <class V>
void mulAccVector(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                  std::size_t end) {
    constexpr std::size_t W = V::kWidth;
    const int32_t inputs = m.inputs(), outputs = m.outputs();
    const std::size_t stride = static_cast<std::size_t>(outputs) * MatrixTables::kTableBytes;
    const std::size_t step = kColumns * W;
    const std::size_t tile = std::max(step, kTileBytes / static_cast<std::size_t>(inputs) / step * step);
    for (std::size_t t0 = begin; t0 < end; t0 += tile) {
        const std::size_t t1 = std::min(t0 + tile, end);
        for (int32_t r = 0; r < outputs; r += kGroup) {
            const uint8_t* t = m.table(0, r);
            uint8_t* const* o = out + r;
            switch (std::min(kGroup, outputs - r)) {
                case 1: groupTile<V, 1>(t, stride, inputs, in, o, t0, t1, end); break;
                case 2: groupTile<V, 2>(t, stride, inputs, in, o, t0, t1, end); break;
                case 3: groupTile<V, 3>(t, stride, inputs, in, o, t0, t1, end); break;
                default: groupTile<V, kGroup>(t, stride, inputs, in, o, t0, t1, end); break;
            }
        }
    }
}

}  // namespace
}  // namespace keldi::rows
