// The vector encoder with 32-byte AVX2 registers (this unit is compiled with
// -mavx2); the algorithm is in encoder_vec.h.
#include "rs/encoder_vec.h"

namespace keldi {

void rsEncodeAvx2(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    rsvec::encodeVector<simd::Avx2Registers>(message, codeword, e);
}

}  // namespace keldi
