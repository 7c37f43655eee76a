// The systematic Reed-Solomon encoder: its context, the plain long division
// through the field's tables, and the vector encoders that give the same
// codewords without a table look-up per product.
//
// RSEncodeContext_8u (see encoder_layout): tag, n, k, 4 reserved bytes, field
// pointer, generator pointer, then the generator g(x) as a PolyGF_8u of
// maxDegree d = n - k at byte 32. Messages and codewords are highest degree
// first; the codeword is the message followed by the d parity bytes of
// x^d M(x) mod g(x).
#pragma once

#include <cstdint>

#include "field/field.h"
#include "frame/layout.h"
#include "keldi.h"
#include "kernels/cpu.h"

namespace keldi {

// What one encoding call needs, read from the context once.
struct EncoderView {
    int32_t codeLength;        // n
    int32_t dataLength;        // k
    FieldView field;           // the field's header and tables
    const uint8_t* generator;  // g_0 .. g_d, lowest degree first; g_d = 1
};

EncoderView viewEncoder(const void* coder);

// The long division step by step through the field's exp/log tables, with the
// caller's work buffer of 2n - k bytes as the codeword polynomial and the
// remainder register. message, codeword and work may share a start.
void rsEncodeReference(const uint8_t* message, uint8_t* codeword, const EncoderView& e, uint8_t* work);

// Vector encoders (one unit each, built for their instruction set; which
// algorithm a code gets is in encoder_vec.h). They compute the same codeword
// in local storage and do not touch a work buffer; codeword may equal
// message. Message bytes must be field elements.
void rsEncodeSsse3(const uint8_t* message, uint8_t* codeword, const EncoderView& e);
void rsEncodeAvx2(const uint8_t* message, uint8_t* codeword, const EncoderView& e);

// The encoder for a level: Scalar is the reference division.
void rsEncodeAtLevel(CpuLevel level, const uint8_t* message, uint8_t* codeword, const EncoderView& e, uint8_t* work);

}  // namespace keldi

extern "C" {
Status rsEncodeGetSize(int32_t n, int32_t k, int32_t* size);
Status rsEncodeGetBufferSize(const RSEncodeContext_8u* coder, int32_t* size);
Status rsEncodeInit(int32_t n, int32_t k, const GFContext_8u* fieldContext, uint8_t root, RSEncodeContext_8u* coder);
Status rsEncode(const uint8_t* message, uint8_t* codeword, const RSEncodeContext_8u* coder, uint8_t* workBuffer);
}
