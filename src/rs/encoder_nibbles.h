// Fields of at most 16 elements (m <= 4, so n <= 15 and d = n - k <= 14):
// the remainder register as d nibbles of one 64-bit word, one message
// symbol per step; see encoder_vec.h for where it is used. In codes this
// short the set-up is most of the time, and here it is a 16-entry table.
//
// P holds P[u], the coefficient of x^(d-1-u) of the remainder so far, in
// nibble u. Taking in a_s: f = a_s + P[0], and P moves on one nibble and
// takes in f * (G_1, ..., G_d) (G_i = g_(d-i)), read from the table of the
// products of the packed coefficients with every element, which are XORs of
// their doublings in Gray-code order.
#pragma once

#include "rs/encoder_vec_parts.h"

namespace keldi::rsvec {
namespace {

// Out of line: inlined, it would give every caller its large frame.
[[gnu::noinline]] inline void encodeNibbles(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    const int32_t k = e.dataLength;
    const int32_t d = e.codeLength - k;
    const int32_t m = e.field.fieldDegree;
    const uint32_t order = static_cast<uint32_t>(e.field.order);
    // Nibble u = G_(u+1) = g_(d-1-u): g_(d-1) ends lowest.
    uint64_t doubling[4] = {};
    for (int32_t i = 0; i < d; ++i) doubling[0] = (doubling[0] << 4) | e.generator[i];
    // Unrolled, so that the doublings stay in registers.
#pragma GCC unroll 4
    for (int32_t b = 1; b < 4; ++b) doubling[b] = xtimeLanes(doubling[b - 1], 4, m, e.field.polynomial);
    uint64_t times[16];
    times[0] = 0;
    uint64_t acc = 0;
#pragma GCC unroll 16
    for (uint32_t x = 1; x < 16; ++x) {
        if (x >= order) break;
        acc ^= doubling[__builtin_ctz(x)];
        times[x ^ (x >> 1)] = acc;
    }
    uint64_t p = 0;
    for (int32_t s = 0; s < k; ++s) p = (p >> 4) ^ times[(p ^ message[s]) & 15];
    // Nibble u to byte u, eight at a time.
    auto spread = [](uint64_t v) {
        v = (v | (v << 16)) & 0x0000FFFF0000FFFFu;
        v = (v | (v << 8)) & 0x00FF00FF00FF00FFu;
        return (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Fu;
    };
    uint8_t parity[16];
    WordRegisters::storeU(parity, spread(p & 0xFFFFFFFFu));
    WordRegisters::storeU(parity + 8, spread(p >> 32));
    writeCodeword(message, codeword, parity, e);
}

}  // namespace
}  // namespace keldi::rsvec
