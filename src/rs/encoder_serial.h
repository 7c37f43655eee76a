// One quotient byte per step, for the longest parity (more than two
// registers of it), written once over the register traits of
// kernels/vec_registers.h; see encoder_vec.h for where it is used.
//
// The division x^d M(x) / g(x), d = n - k, as a recurrence on the quotient.
// Write g with its coefficients from the top, G_i = g_(d-i) (G_0 = 1), and
// let a_s = message[s]. The quotient bytes, from the highest, are
//   q_s = a_s + sum_{i=1..d} G_i q_(s-i)            (s = 0..k-1),
// and the parity byte u (codeword[k + u]) is
//   r_u = sum_{i=u+1..d} G_i q_(k+u-i).
// The sum over i is a register P of d bytes that holds, for the positions
// ahead, what earlier quotient bytes have added so far: each q_s adds the row
// q_s * (G_1, ..., G_d) one position on, and P moves on by one byte per step.
//
// Only the product with the newest quotient byte is on the critical path, so
// G_1 q_(s-1) and G_2 q_(s-2) come from two 256-byte product tables and P
// takes in q_(s-2)'s row two steps late (G_3 onwards): from one quotient byte
// to the next there is one table load and one XOR. A row q * (G_1..G_t) is
// the XOR of a low-nibble row and a high-nibble row, 16 + 16 rows of d bytes
// built per call from doublings of the coefficient vector.
//
// Local storage: the 32 rows of at most 288 bytes, the two product tables and
// the parity: about 10 KiB, no heap and nothing kept between calls.
#pragma once

#include "rs/encoder_vec_parts.h"

namespace keldi::rsvec {
namespace {

inline constexpr int32_t kMaxParity = 254;

// One doubling in the field: v * x reduced by the field polynomial.
inline uint32_t xtimeScalar(uint32_t v, uint32_t polynomial, uint32_t order) {
    v <<= 1;
    return (v & order) != 0 ? v ^ polynomial : v;
}

// The 16-entry product table c * {0, .., 15} of a field constant c, from its
// doublings c * 2^b (b = first .. first + 3): entry j is the XOR of those
// whose bit b - first is set in j.
inline __m128i nibbleTable(const uint32_t* doublings) {
    using R = simd::Ssse3Registers;
    const __m128i index = R::byteIndex();
    __m128i table = R::zero();
    for (int b = 0; b < 4; ++b) {
        const __m128i bit = R::broadcast(static_cast<uint8_t>(1 << b));
        const __m128i has = R::equal8(R::bitAnd(index, bit), bit);
        table = R::bitXor(table, R::bitAnd(has, R::broadcast(static_cast<uint8_t>(doublings[b]))));
    }
    return table;
}

// product[v] = c * v for v below max(16, order).
inline void productTable(uint8_t c, uint32_t polynomial, uint32_t order, uint8_t* product) {
    uint32_t doublings[8];
    uint32_t v = c;
    for (int b = 0; b < 8; ++b) {
        doublings[b] = v;
        v = xtimeScalar(v, polynomial, order);
    }
    const __m128i low = nibbleTable(doublings);
    const __m128i high = nibbleTable(doublings + 4);
    const uint32_t highRows = order > 16 ? order / 16 : 1;
    for (uint32_t h = 0; h < highRows; ++h) {
        using R = simd::Ssse3Registers;
        const __m128i top = R::shuffle(high, R::broadcast(static_cast<uint8_t>(h)));
        R::storeU(product + 16 * h, R::bitXor(low, top));
    }
}

template <class V, int NC>
struct SerialEncoder {
    using Reg = typename V::Reg;
    static constexpr int32_t W = V::kWidth;
    // A row spans NC registers plus one of zeros, so that loads two bytes on
    // still see zeros past G_t.
    static constexpr int32_t kStride = (NC + 1) * W;

    // Rows are placed two bytes before a register boundary: the loads of the
    // main loop, two bytes into a row, are aligned.
    alignas(32) uint8_t lowRows[W + 16 * kStride];
    alignas(32) uint8_t highRows[W + 16 * kStride];
    alignas(32) uint8_t product1[256];
    alignas(32) uint8_t product2[256];
    alignas(32) uint8_t parity[NC * W];

    const uint8_t* lowRow(uint32_t x) const { return lowRows + W - 2 + x * kStride; }
    const uint8_t* highRow(uint32_t x) const { return highRows + W - 2 + x * kStride; }

    // P += q * (G_(1+offset), ..., G_d): the two half rows of q's nibbles.
    static void addRow(Reg* p, const uint8_t* low, const uint8_t* high, int32_t offset) {
#pragma GCC unroll 16
        for (int i = 0; i < NC; ++i)
            p[i] = V::bitXor(p[i], V::bitXor(V::loadU(low + offset + i * W), V::loadU(high + offset + i * W)));
    }

    // P moves on by one position: byte 0 leaves, a zero enters at the top.
    static void advance(Reg* p) {
#pragma GCC unroll 16
        for (int i = 0; i + 1 < NC; ++i) p[i] = V::bytesFrom1(p[i], p[i + 1]);
        p[NC - 1] = V::shiftDown1(p[NC - 1]);
    }

    void prepare(const EncoderView& e) {
        const uint32_t polynomial = e.field.polynomial;
        const uint32_t order = static_cast<uint32_t>(e.field.order);
        // The coefficient vector (G_1, ..., G_t) and its doublings 2^b G.
        alignas(32) uint8_t coefficients[(NC + 1) * W] = {};
        coefficientsFromTop(e, coefficients, NC * W);
        // The product tables first: the vector loads of the coefficients
        // below wait until the byte stores above have reached the cache.
        productTable(coefficients[0], polynomial, order, product1);
        productTable(coefficients[1], polynomial, order, product2);
        const Reg top = V::broadcast(static_cast<uint8_t>(order >> 1));
        const Reg reduce = V::broadcast(static_cast<uint8_t>(polynomial & 0xFF));
        const uint32_t highCount = order > 16 ? order / 16 : 1;
        // One register column at a time: the doublings 2^b G of that column,
        // then the rows x * G in Gray-code order, each one XOR from the last.
        for (int i = 0; i < NC; ++i) {
            Reg doubling[8];
            Reg v = V::loadU(coefficients + i * W);
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b) {
                doubling[b] = v;
                v = xtime<V>(v, top, reduce);
            }
            uint8_t* low = lowRows + W - 2 + i * W;
            uint8_t* high = highRows + W - 2 + i * W;
            V::storeU(low, V::zero());
            V::storeU(high, V::zero());
            // Unrolled, so that every doubling stays in a register.
            Reg row = V::zero();
#pragma GCC unroll 16
            for (uint32_t x = 1; x < 16; ++x) {
                row = V::bitXor(row, doubling[__builtin_ctz(x)]);
                V::storeU(low + (x ^ (x >> 1)) * kStride, row);
            }
            row = V::zero();
#pragma GCC unroll 16
            for (uint32_t x = 1; x < 16; ++x) {
                if (x >= highCount) break;
                row = V::bitXor(row, doubling[4 + __builtin_ctz(x)]);
                V::storeU(high + (x ^ (x >> 1)) * kStride, row);
            }
        }
        // The column past G_t stays zero, so loads that start inside a row
        // and run past its end see zeros.
        for (uint32_t x = 0; x < 16; ++x) V::storeU(lowRows + W - 2 + NC * W + x * kStride, V::zero());
        for (uint32_t x = 0; x < highCount; ++x) V::storeU(highRows + W - 2 + NC * W + x * kStride, V::zero());
    }

    void divide(const uint8_t* message, int32_t k) {
        Reg p[NC];
#pragma GCC unroll 16
        for (int i = 0; i < NC; ++i) p[i] = V::zero();
        uint32_t q1 = 0;  // q_(s-1)
        uint32_t q2 = 0;  // q_(s-2)
        for (int32_t s = 0; s < k; ++s) {
            // P holds the rows of q_0 .. q_(s-3); the two newest come from
            // the product tables. Only q_(s-1) is late: everything else is
            // summed first, and the empty asm keeps the compiler from
            // folding q_(s-1)'s product in earlier (which lengthens the
            // chain from one quotient byte to the next).
            uint32_t early = message[s] ^ V::firstByte(p[0]) ^ product2[q2];
            __asm__("" : "+r"(early));
            const uint32_t q = early ^ product1[q1];
            advance(p);
            addRow(p, lowRow(q2 & 15), highRow(q2 >> 4), 2);
            q2 = q1;
            q1 = q;
        }
        // The last two quotient bytes still owe their rows to the parity.
        addRow(p, lowRow(q2 & 15), highRow(q2 >> 4), 1);
        addRow(p, lowRow(q1 & 15), highRow(q1 >> 4), 0);
#pragma GCC unroll 16
        for (int i = 0; i < NC; ++i) V::storeU(parity + i * W, p[i]);
    }

    static void encode(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
        SerialEncoder encoder;
        encoder.prepare(e);
        encoder.divide(message, e.dataLength);
        writeCodeword(message, codeword, encoder.parity, e);
    }
};

template <class V, int NC>
void encodeWithRegisters(int32_t registers, const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    if constexpr (NC * V::kWidth < kMaxParity) {
        if (registers > NC) return encodeWithRegisters<V, NC + 1>(registers, message, codeword, e);
    }
    SerialEncoder<V, NC>::encode(message, codeword, e);
}

// The serial encoder with as many registers as n - k parity bytes need.
template <class V>
void encodeSerial(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    const int32_t d = e.codeLength - e.dataLength;
    encodeWithRegisters<V, 1>((d + V::kWidth - 1) / V::kWidth, message, codeword, e);
}

}  // namespace
}  // namespace keldi::rsvec
