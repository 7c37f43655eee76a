// The vector encoder with 16-byte SSSE3 registers (this unit is compiled
// with -mssse3); the algorithm is in encoder_vec.h.
#include "rs/encoder_vec.h"

namespace keldi {

void rsEncodeSsse3(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    rsvec::encodeVector<simd::Ssse3Registers>(message, codeword, e);
}

}  // namespace keldi
