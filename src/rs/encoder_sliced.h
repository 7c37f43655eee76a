// L message bytes per step: the remainder register moves on L positions at a
// time, and what the L bytes that leave it add comes from nibble tables of L
// rows built per call. Written once over a row register R (the vector
// registers of kernels/vec_registers.h, or a 64-bit word when the parity
// fits eight bytes) and the vector traits V that build the tables; see
// encoder_vec.h for where it is used.
//
// The remainder after a prefix of the message is P(x) = x^d A(x) mod g(x),
// d = n - k, held as P[0..d-1] with P[0] the coefficient of x^(d-1); the
// parity is P after the whole message (codeword[k + u] = P[u]). Taking in L
// bytes a_s..a_(s+L-1) gives
//   P'(x) = (x^L P(x) + x^d (a_s x^(L-1) + ... + a_(s+L-1))) mod g(x)
//         = (P moved on L positions) + sum_{j<L} t_j Row_j,
// where t_j = a_(s+j) + P[j] (P[j] = 0 for j >= d) are the bytes that leave
// and Row_j = x^(d+L-1-j) mod g, as d bytes in P's order. Row_(L-1) is
// x^d mod g = (G_1, ..., G_d), G_i = g_(d-i), and Row_(j-1) = x Row_j mod g:
// Row_j moved on one position plus its leaving byte times (G_1, ..., G_d).
// Leading zeros do not change the remainder, so a message whose length is
// not a multiple of L starts with a block that zeros fill at the front.
//
// Each product t_j Row_j is the XOR of two table entries, (t_j & 15) Row_j
// and (t_j & 0xF0) Row_j. The L rows lie one after another in a vector of
// L * S bytes (S = NC registers, at least d bytes; the bytes past d are
// zero), and the table holds its 32 nibble products (nibbleProducts), so the
// entry of nibble value x at position j is at (16 h + x) L S + j S: from a
// step's L bytes in a 64-bit word, each entry's offset is one shift and one
// AND. A step is then one move, 2L loads and a tree of XORs; the loads of
// the next step wait for this one's sum, which bounds the speed, so the
// tree keeps the chain short and L is 8 where the tables (32 L S bytes)
// fit their 8 KiB share of the local storage, 4 otherwise or when the
// message is short.
#pragma once

#include <utility>

#include "rs/encoder_vec_parts.h"

namespace keldi::rsvec {
namespace {

template <class V, class R, int NC, int L>
struct SlicedEncoder {
    using Reg = typename R::Reg;
    static constexpr int32_t W = R::kWidth;
    static constexpr int32_t S = NC * W;  // bytes per row
    static constexpr int32_t B = L * S;   // bytes of all rows: one block of the table
    static constexpr int32_t kLog2B = __builtin_ctz(B);
    static_assert((B & (B - 1)) == 0, "entry offsets are shifts of the step's bytes");
    static_assert(L == 4 || L == 8, "a step's bytes are read as one word");
    static_assert(32 * B <= 8192, "tables within their share of the local storage");

    alignas(32) uint8_t rows[B];
    alignas(32) uint8_t table[32 * B];
    alignas(32) uint8_t parity[S];

    // Row_(L-1) = (G_1, ..., G_d) and its nibble products first; each row
    // before it from the one after through those products.
    void prepareVectorRows(const EncoderView& e) {
        uint8_t* last = rows + (L - 1) * S;
        std::memset(last, 0, S);
        coefficientsFromTop(e, last, S);
        const uint8_t* times = table + (L - 1) * S;  // c * (G_1..G_d) for nibbles c
        Reg row[NC];
#pragma GCC unroll 4
        for (int i = 0; i < NC; ++i) row[i] = V::loadA(last + i * W);
        for (int32_t j = L - 1;; --j) {
            // Each row's products as soon as it is known, so that they
            // overlap the chain of rows.
            nibbleProducts<V>(rows, j * S, (j + 1) * S, B, table, e);
            if (j == 0) break;
            const uint32_t c = V::firstByte(row[0]);
            const uint8_t* low = times + (c & 15) * B;
            const uint8_t* high = times + (16 + (c >> 4)) * B;
#pragma GCC unroll 4
            for (int i = 0; i < NC; ++i) {
                const Reg moved = i + 1 < NC ? V::bytesFrom1(row[i], row[i + 1]) : V::shiftDown1(row[i]);
                row[i] = V::bitXor(moved, V::bitXor(V::loadA(low + i * W), V::loadA(high + i * W)));
                V::storeU(rows + (j - 1) * S + i * W, row[i]);
            }
        }
    }

    // The same rows in 64-bit words, byte u of a word the lane of P[u]:
    // each row before the last from the one after, through the nibble
    // products of (G_1..G_d) alone, in a table of their own.
    void prepareWordRows(const EncoderView& e) {
        using Narrow = simd::Ssse3Registers;
        alignas(16) uint8_t G[16] = {};
        coefficientsFromTop(e, G, 8);
        alignas(16) uint8_t times[32 * 16];
        nibbleProducts<Narrow>(G, 0, 16, 16, times, e);
        uint64_t row = WordRegisters::loadU(G);
        WordRegisters::storeU(rows + (L - 1) * S, row);
        for (int32_t j = L - 1; j > 0; --j) {
            const uint64_t c = row & 0xFF;
            row = (row >> 8) ^ WordRegisters::loadU(times + (c & 15) * 16) ^ WordRegisters::loadU(times + (16 + (c >> 4)) * 16);
            WordRegisters::storeU(rows + (j - 1) * S, row);
        }
        nibbleProducts<V>(rows, 0, B, B, table, e);
    }

    // The sum of N registers as a balanced tree, so that its depth, not N,
    // adds to the step's latency.
    // The empty asm keeps the compiler from rewriting the tree as a chain.
    template <int N>
    static Reg xorTree(const Reg* term) {
        if constexpr (N == 1) {
            return term[0];
        } else {
            Reg sum = R::bitXor(xorTree<N / 2>(term), xorTree<N - N / 2>(term + N / 2));
            if constexpr (W == 8) {
                __asm__("" : "+r"(sum));
            } else {
                __asm__("" : "+x"(sum));
            }
            return sum;
        }
    }

    // Register i of t_J Row_J: the entries of t_J's two nibbles.
    template <int J>
    static Reg rowTerm(const uint8_t* table, uint64_t t, int i) {
        const uint64_t low = shiftRight<8 * J - kLog2B>(t) & (uint64_t{15} << kLog2B);
        const uint64_t high = shiftRight<8 * J + 4 - kLog2B>(t) & (uint64_t{15} << kLog2B);
        const uint8_t* at = table + J * S + i * W;
        return R::bitXor(R::loadA(at + low), R::loadA(at + 16 * B + high));
    }

    // P = (P moved on L positions) + sum_j t_j Row_j, and the next block
    // (entering) added to its first L bytes: t is then P's first L bytes,
    // and the message is added away from the chain from one step to the
    // next.
    template <std::size_t... J>
    static void step(Reg* p, uint64_t t, Reg entering, const uint8_t* table, std::index_sequence<J...>) {
        Reg next[NC];
#pragma GCC unroll 4
        for (int i = 0; i < NC; ++i) {
            const Reg term[L] = {rowTerm<J>(table, t, i)...};
            Reg moved = i + 1 < NC ? bytesFrom<L>(p[i], p[i + 1]) : shiftDownBytes<L>(p[i]);
            if (i == 0) moved = R::bitXor(moved, entering);
            next[i] = R::bitXor(moved, xorTree<L>(term));
        }
#pragma GCC unroll 4
        for (int i = 0; i < NC; ++i) p[i] = next[i];
    }

    // The L bytes at a, byte j in bits 8j.. (the lane order of P).
    static uint64_t block(const uint8_t* a) {
        if constexpr (L == 8) {
            return WordRegisters::loadU(a);
        } else {
            uint32_t v;
            std::memcpy(&v, a, 4);
            return v;
        }
    }

    // The division, with the message copied to the codeword a block at a
    // time as it is read (when codeword is the message, the same bytes go
    // back where they were), then the parity after it.
    void divide(const uint8_t* message, uint8_t* codeword, int32_t k, int32_t d) {
        Reg p[NC];
#pragma GCC unroll 4
        for (int i = 1; i < NC; ++i) p[i] = R::zero();
        constexpr auto positions = std::make_index_sequence<L>();
        // The first block; a short one has its bytes at its end (P is
        // zero, so P after it is the block itself).
        const int32_t head = k % L;
        if (head != 0) {
            p[0] = fromLow64<Reg>(loadFew(message, head) << (8 * (L - head)));
            copyFew(codeword, message, head);
        } else {
            p[0] = fromLow64<Reg>(block(message));
            std::memcpy(codeword, message, L);
        }
        constexpr uint64_t leaving = L == 4 ? 0xFFFFFFFFu : ~uint64_t{0};
        for (int32_t s = head != 0 ? head : L;; s += L) {
            const bool more = s < k;
            const uint64_t next = more ? block(message + s) : 0;
            step(p, low64(p[0]) & leaving, fromLow64<Reg>(next), table, positions);
            if (!more) break;
            std::memcpy(codeword + s, &next, L);
        }
        if (d == S) {
            // Whole registers of parity: straight into the codeword.
#pragma GCC unroll 4
            for (int i = 0; i < NC; ++i) R::storeU(codeword + k + i * W, p[i]);
        } else {
#pragma GCC unroll 4
            for (int i = 0; i < NC; ++i) R::storeU(parity + i * W, p[i]);
            if (d <= 16) {
                copyFew(codeword + k, parity, d);
            } else {
                std::memcpy(codeword + k, parity, static_cast<std::size_t>(d));
            }
        }
    }

    static void encode(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
        SlicedEncoder encoder;
        if constexpr (W == 8) {
            encoder.prepareWordRows(e);
        } else {
            encoder.prepareVectorRows(e);
        }
        encoder.divide(message, codeword, e.dataLength, e.codeLength - e.dataLength);
    }
};

}  // namespace
}  // namespace keldi::rsvec
