// The vector encoder with 16-byte SSSE3 registers (this unit is compiled
// with -mssse3); the algorithm is in encoder_vec.h.
#include <tmmintrin.h>

#include "rs/encoder_vec.h"

namespace keldi {

namespace {

struct Ssse3Registers {
    using Reg = __m128i;
    static constexpr int32_t kWidth = 16;
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg broadcast(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static Reg loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeU(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Reg bitXor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    // v * x in the field: a byte add doubles, the reduction applies where the
    // top bit of the element was set.
    static Reg xtime(Reg v, Reg top, Reg reduce) {
        const Reg carry = _mm_cmpeq_epi8(_mm_and_si128(v, top), top);
        return _mm_xor_si128(_mm_add_epi8(v, v), _mm_and_si128(carry, reduce));
    }
    // Bytes 1..15 of lo, then byte 0 of hi.
    static Reg shiftIn(Reg lo, Reg hi) { return _mm_alignr_epi8(hi, lo, 1); }
    static Reg shiftLast(Reg lo) { return _mm_srli_si128(lo, 1); }
    static uint32_t firstByte(Reg v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) & 0xFF; }
};

}  // namespace

void rsEncodeSsse3(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    rsvec::encodeVector<Ssse3Registers>(message, codeword, e);
}

}  // namespace keldi
