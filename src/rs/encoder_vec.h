// The encoders of the vector levels, and which one a code gets. Include only
// from units compiled with SSSE3 enabled (encoder_ssse3.cpp with 16-byte
// registers, encoder_avx2.cpp with 32-byte ones); everything here has
// internal linkage, so each unit keeps its own copy built with its own flags.
// They compute the codeword of the plain long division (rsEncodeReference)
// in local storage, never touch a work buffer, and take codeword == message.
//
// By the code's shape, the time of each is a set-up that grows with
// d = n - k (and with the bytes taken per step) plus a chain of steps over
// the message:
// - fields of at most 16 elements (n <= 15): encoder_nibbles.h, the
//   remainder in nibbles of one word and a 16-entry table, one symbol a step;
// - d <= 8: encoder_sliced.h with the remainder in one 64-bit word, eight
//   message bytes a step (four for messages under 64 bytes, which do not
//   repay the tables of eight rows);
// - d up to two vector registers: encoder_sliced.h with vector rows, eight
//   message bytes a step (four for short messages, and for two 32-byte
//   registers, whose eight rows would not fit the local storage);
// - longer parity: encoder_serial.h, one quotient byte a step, whose chain
//   of one load and one XOR is short beside the work of moving that many
//   registers.
#pragma once

#include "rs/encoder_nibbles.h"
#include "rs/encoder_serial.h"
#include "rs/encoder_sliced.h"

namespace keldi::rsvec {
namespace {

template <class V>
void encodeVector(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    using Narrow = simd::Ssse3Registers;
    const int32_t d = e.codeLength - e.dataLength;
    if (e.field.order <= 16) return encodeNibbles(message, codeword, e);
    // A short message does not repay the tables of eight rows.
    const bool shortMessage = e.dataLength < 64;
    if (d <= 8) {
        if (shortMessage) return SlicedEncoder<V, WordRegisters, 1, 4>::encode(message, codeword, e);
        return SlicedEncoder<V, WordRegisters, 1, 8>::encode(message, codeword, e);
    }
    if (d <= 16) {
        if (shortMessage) return SlicedEncoder<Narrow, Narrow, 1, 4>::encode(message, codeword, e);
        return SlicedEncoder<Narrow, Narrow, 1, 8>::encode(message, codeword, e);
    }
    if (d <= V::kWidth) return SlicedEncoder<V, V, 1, 8>::encode(message, codeword, e);
    if (d <= 2 * V::kWidth) return SlicedEncoder<V, V, 2, V::kWidth == 16 ? 8 : 4>::encode(message, codeword, e);
    encodeSerial<V>(message, codeword, e);
}

}  // namespace
}  // namespace keldi::rsvec
