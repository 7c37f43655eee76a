// Pieces the vector-level encoders share (encoder_serial.h, encoder_sliced.h,
// encoder_nibbles.h): doublings in the field, lane by lane in a vector
// register or in a 64-bit word, register moves the traits of
// kernels/vec_registers.h do not have, a 64-bit word as a register of those
// traits, the nibble products of a byte vector, and copies of a few bytes.
// Include only from units compiled with SSSE3 enabled; everything here has
// internal linkage, so each unit keeps its own copy built with its own flags.
//
// Products in the field are those of its polynomial: the same as through its
// tables, whatever its primitive element.
#pragma once

#if !defined(__SSSE3__)
#error "encoder_vec_parts.h needs a unit compiled with SSSE3 enabled"
#endif

#include <cstdint>
#include <cstring>

#include "kernels/vec_registers.h"
#include "rs/encoder.h"

namespace keldi::rsvec {
namespace {

// One doubling in every byte of a register: a byte add doubles, the
// reduction applies where the top bit of the element (top) was set.
template <class V>
inline typename V::Reg xtime(typename V::Reg v, typename V::Reg top, typename V::Reg reduce) {
    const typename V::Reg carry = V::equal8(V::bitAnd(v, top), top);
    return V::bitXor(V::add8(v, v), V::bitAnd(carry, reduce));
}

// The same in every lane of a 64-bit word, lanes of laneBits = 4 or 8 bits
// holding elements of GF(2^m), m <= laneBits. The top bit is taken out before
// the shift so that no lane carries into the next, and the polynomial
// without its x^m term (below 2^m, so it fits the lane) goes back in where
// it was set.
inline uint64_t xtimeLanes(uint64_t v, int32_t laneBits, int32_t m, uint32_t polynomial) {
    const uint64_t ones = laneBits == 8 ? 0x0101010101010101u : 0x1111111111111111u;
    const uint64_t top = ones << (m - 1);
    const uint64_t reduce = polynomial & ((1u << m) - 1);
    return ((v & ~top) << 1) ^ (((v & top) >> (m - 1)) * reduce);
}

// Register moves across a row of registers: bytes N.. of lo then the first
// N of hi; bytes N.. of v then N zeros; the first eight bytes.
template <int N>
inline __m128i bytesFrom(__m128i lo, __m128i hi) {
    return _mm_alignr_epi8(hi, lo, N);
}
template <int N>
inline __m128i shiftDownBytes(__m128i v) {
    return _mm_srli_si128(v, N);
}
inline uint64_t low64(__m128i v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(v)); }
// A register whose first eight bytes are v, zeros above.
template <class Reg>
inline Reg fromLow64(uint64_t v);
template <>
inline uint64_t fromLow64(uint64_t v) {
    return v;
}
template <>
inline __m128i fromLow64(uint64_t v) {
    return _mm_cvtsi64_si128(static_cast<long long>(v));
}
#if defined(__AVX2__)
// The byte align works within 16-byte blocks, so the block that crosses
// over is brought beside each half first.
template <int N>
inline __m256i bytesFrom(__m256i lo, __m256i hi) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, hi, 0x21), lo, N);
}
template <int N>
inline __m256i shiftDownBytes(__m256i v) {
    return bytesFrom<N>(v, _mm256_setzero_si256());
}
inline uint64_t low64(__m256i v) { return low64(_mm256_castsi256_si128(v)); }
template <>
inline __m256i fromLow64(uint64_t v) {
    return _mm256_zextsi128_si256(fromLow64<__m128i>(v));
}
#endif

// A 64-bit general-purpose register as a register of eight bytes, byte j
// the lane of memory byte j: what the sliced encoder needs of a row register
// when the parity fits in eight bytes.
struct WordRegisters {
    using Reg = uint64_t;
    static constexpr int32_t kWidth = 8;
    static Reg zero() { return 0; }
    static Reg loadA(const uint8_t* p) { return loadU(p); }
    static Reg loadU(const uint8_t* p) {
        Reg v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void storeU(uint8_t* p, Reg v) { std::memcpy(p, &v, sizeof v); }
    static Reg bitXor(Reg a, Reg b) { return a ^ b; }
};
template <int N>
inline uint64_t bytesFrom(uint64_t lo, uint64_t hi) {
    if constexpr (N == 8) {
        return hi;
    } else {
        return (lo >> (8 * N)) | (hi << (64 - 8 * N));
    }
}
template <int N>
inline uint64_t shiftDownBytes(uint64_t v) {
    if constexpr (N == 8) {
        return 0;
    } else {
        return v >> (8 * N);
    }
}
inline uint64_t low64(uint64_t v) { return v; }

// v >> Shift for Shift >= 0, v << -Shift otherwise.
template <int Shift>
inline uint64_t shiftRight(uint64_t v) {
    if constexpr (Shift >= 0) {
        return v >> Shift;
    } else {
        return v << -Shift;
    }
}

// The coefficients from the top, G_i = g_(d-i) for i = 1..d, into
// G[0..d-1] (G has room for capacity >= d bytes); the bytes after them are
// left as they are.
inline void coefficientsFromTop(const EncoderView& e, uint8_t* G, int32_t capacity) {
    const int32_t d = e.codeLength - e.dataLength;
    const int32_t count = d < capacity ? d : capacity;  // d; the bound is for the compiler
    for (int32_t i = 0; i < count; ++i) G[i] = e.generator[d - 1 - i];
}

// The 32 nibble products of the byte vector bytes[0..count-1] (count a
// multiple of V's width, bytes 16-byte aligned): block (h, x), 16 h + x,
// holds (x << 4h) * bytes at table + (16 h + x) * count, for x below 16, and
// below highCount for h = 1 (elements of a field of order 16 * highCount
// have no larger high nibble), each the last of its Gray-code order XOR one
// doubling of bytes. Only the part [from, to) of every block is written.
// GF(256) has its own copy: its top bit is the sign bit, so a doubling's
// carry is one compare, and every high block is needed.
template <class V, bool kWholeBytes>
inline void nibbleProductsOf(const uint8_t* bytes, int32_t from, int32_t to, int32_t count, uint8_t* table,
                             const EncoderView& e) {
    using Reg = typename V::Reg;
    const uint32_t order = static_cast<uint32_t>(e.field.order);
    const Reg top = V::broadcast(static_cast<uint8_t>(order >> 1));
    const Reg reduce = V::broadcast(static_cast<uint8_t>(e.field.polynomial & 0xFF));
    const uint32_t highCount = kWholeBytes ? 16 : order > 16 ? order / 16 : 1;
    for (int32_t o = from; o < to; o += V::kWidth) {
        Reg doubling[8];
        Reg v = V::loadA(bytes + o);
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            doubling[b] = v;
            if constexpr (kWholeBytes) {
                v = V::bitXor(V::add8(v, v), V::bitAnd(V::greater8(V::zero(), v), reduce));
            } else {
                v = xtime<V>(v, top, reduce);
            }
        }
        uint8_t* low = table + o;
        uint8_t* high = table + 16 * count + o;
        V::storeU(low, V::zero());
        V::storeU(high, V::zero());
        // Unrolled, so that every doubling stays in a register.
        Reg acc = V::zero();
#pragma GCC unroll 16
        for (uint32_t x = 1; x < 16; ++x) {
            acc = V::bitXor(acc, doubling[__builtin_ctz(x)]);
            V::storeU(low + (x ^ (x >> 1)) * count, acc);
        }
        acc = V::zero();
#pragma GCC unroll 16
        for (uint32_t x = 1; x < 16; ++x) {
            if (!kWholeBytes && x >= highCount) break;
            acc = V::bitXor(acc, doubling[4 + __builtin_ctz(x)]);
            V::storeU(high + (x ^ (x >> 1)) * count, acc);
        }
    }
}

template <class V>
inline void nibbleProducts(const uint8_t* bytes, int32_t from, int32_t to, int32_t count, uint8_t* table,
                           const EncoderView& e) {
    if (e.field.order == 256) {
        nibbleProductsOf<V, true>(bytes, from, to, count, table, e);
    } else {
        nibbleProductsOf<V, false>(bytes, from, to, count, table, e);
    }
}

// src[0..len-1] in bytes 0..len-1 of a word, zeros above, for len <= 8,
// from at most two loads whose ranges may overlap (overlapping bytes are
// equal, so OR joins them): no store of bytes that a wider load would
// then have to wait for.
inline uint64_t loadFew(const uint8_t* src, int32_t len) {
    auto load = [&](auto word, int32_t at) {
        std::memcpy(&word, src + at, sizeof word);
        return static_cast<uint64_t>(word);
    };
    if (len == 8) return load(uint64_t{}, 0);
    if (len >= 4) return load(uint32_t{}, 0) | (load(uint32_t{}, len - 4) << (8 * (len - 4)));
    if (len >= 2) return load(uint16_t{}, 0) | (load(uint16_t{}, len - 2) << (8 * (len - 2)));
    return len == 1 ? src[0] : 0;
}

// dst[0..len-1] = src[0..len-1] for len <= 16, in at most four moves whose
// ranges may overlap: no call for the few bytes of a small code.
inline void copyFew(uint8_t* dst, const uint8_t* src, int32_t len) {
    auto move = [&](auto word, int32_t at) {
        std::memcpy(&word, src + at, sizeof word);
        std::memcpy(dst + at, &word, sizeof word);
    };
    if (len >= 8) {
        move(uint64_t{}, 0);
        move(uint64_t{}, len - 8);
    } else if (len >= 4) {
        move(uint32_t{}, 0);
        move(uint32_t{}, len - 4);
    } else if (len >= 2) {
        move(uint16_t{}, 0);
        move(uint16_t{}, len - 2);
    } else if (len == 1) {
        dst[0] = src[0];
    }
}

// The codeword: the message (unless it is the codeword already) and the
// d parity bytes, d <= N. The message has been read in full; codeword may be
// the message itself, otherwise it does not overlap it.
template <std::size_t N>
inline void writeCodeword(const uint8_t* message, uint8_t* codeword, const uint8_t (&parity)[N], const EncoderView& e) {
    const int32_t k = e.dataLength;
    const int32_t d = e.codeLength - k;
    if (codeword != message) {
        if (k <= 16) {
            copyFew(codeword, message, k);
        } else {
            std::memcpy(codeword, message, static_cast<std::size_t>(k));
        }
    }
    if (N <= 16 || d <= 16) {
        copyFew(codeword + k, parity, d);
    } else {
        std::memcpy(codeword + k, parity, static_cast<std::size_t>(d));
    }
}

}  // namespace
}  // namespace keldi::rsvec
