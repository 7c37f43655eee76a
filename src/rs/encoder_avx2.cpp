// The vector encoder with 32-byte AVX2 registers (this unit is compiled with
// -mavx2); the algorithm is in encoder_vec.h.
#include <immintrin.h>

#include "rs/encoder_vec.h"

namespace keldi {

namespace {

struct Avx2Registers {
    using Reg = __m256i;
    static constexpr int32_t kWidth = 32;
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg broadcast(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static Reg loadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeU(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg bitXor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    // v * x in the field: a byte add doubles, the reduction applies where the
    // top bit of the element was set.
    static Reg xtime(Reg v, Reg top, Reg reduce) {
        const Reg carry = _mm256_cmpeq_epi8(_mm256_and_si256(v, top), top);
        return _mm256_xor_si256(_mm256_add_epi8(v, v), _mm256_and_si256(carry, reduce));
    }
    // Bytes 1..31 of lo, then byte 0 of hi. The byte align works per 128-bit
    // lane, so the lane that crosses over is brought beside each half first.
    static Reg shiftIn(Reg lo, Reg hi) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, hi, 0x21), lo, 1); }
    static Reg shiftLast(Reg lo) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, lo, 0x81), lo, 1); }
    static uint32_t firstByte(Reg v) {
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v))) & 0xFF;
    }
};

}  // namespace

void rsEncodeAvx2(const uint8_t* message, uint8_t* codeword, const EncoderView& e) {
    rsvec::encodeVector<Avx2Registers>(message, codeword, e);
}

}  // namespace keldi
