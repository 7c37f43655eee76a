// Register traits: the vector operations that the byte-vector kernels
// (vec_simd.h) and the vector encoder (rs/encoder_vec.h) are written against,
// for 16-byte SSSE3 registers (Ssse3Registers) and 32-byte AVX2 registers
// (Avx2Registers). A body written over a traits type V is one algorithm at
// both widths. A 32-byte register holds two 16-byte blocks, and every
// operation works on each block as the 16-byte one does, except those marked
// "across blocks", which treat the register as one row of kWidth bytes.
//
// The kernels' sources and destinations are 16-byte aligned at most, so the
// "A" accesses (address 16-byte aligned) are aligned accesses at 16 bytes and
// unaligned ones at 32.
//
// Include only from units compiled with SSSE3 enabled (*_ssse3.cpp,
// *_avx2.cpp); Avx2Registers exists in units compiled with AVX2. Internal
// linkage, so each unit keeps its own copy built with its own flags (see
// vec_tables.h).
#pragma once

#if !defined(__SSSE3__)
#error "vec_registers.h needs a unit compiled with SSSE3 enabled"
#endif

#include <tmmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace keldi::simd {
namespace {

struct Ssse3Registers {
    using Reg = __m128i;
    static constexpr int32_t kWidth = 16;  // bytes per register
    static constexpr int32_t kBlocks = 1;  // 16-byte blocks per register

    static Reg zero() { return _mm_setzero_si128(); }
    static Reg broadcast(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    // Byte j holds j.
    static Reg byteIndex() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static Reg loadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static Reg loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeA(uint8_t* p, Reg v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static void storeU(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // A 16-byte table at a 16-byte aligned address, in every block; a
    // 16-byte register in every block.
    static Reg table16(const uint8_t* p) { return loadA(p); }
    static Reg fromBlock(Reg v) { return v; }

    static Reg bitAnd(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg bitOr(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg bitXor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    static Reg sub8(Reg a, Reg b) { return _mm_sub_epi8(a, b); }
    // Byte masks: all ones where a = b, where a > b as signed bytes.
    static Reg equal8(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static Reg greater8(Reg a, Reg b) { return _mm_cmpgt_epi8(a, b); }
    // Shifts of the 16-bit lanes; count is a constant at every use, so the
    // shift takes an immediate.
    static Reg shiftLeft16(Reg v, int count) { return _mm_slli_epi16(v, count); }
    static Reg shiftRight16(Reg v, int count) { return _mm_srli_epi16(v, count); }
    // Lane j = table[index_j & 15] of its block, or 0 where index_j has its
    // top bit set.
    static Reg shuffle(Reg table, Reg index) { return _mm_shuffle_epi8(table, index); }

    // Across blocks, for W = kWidth: bytes 1..W-1 of lo, then byte 0 of hi;
    // byte W-1 of lo, then bytes 0..W-2 of hi; bytes 1..W-1 of v, then a zero.
    static Reg bytesFrom1(Reg lo, Reg hi) { return _mm_alignr_epi8(hi, lo, 1); }
    static Reg bytesFromLast(Reg lo, Reg hi) { return _mm_alignr_epi8(hi, lo, 15); }
    static Reg shiftDown1(Reg v) { return _mm_srli_si128(v, 1); }
    static uint32_t firstByte(Reg v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) & 0xFF; }
    // Byte 0 of block j at bits 8 j.
    static uint32_t blockFirstBytes(Reg v) { return firstByte(v); }
    // Bit j set where byte j is 0 (across blocks).
    static uint32_t zeroBytes(Reg v) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero())));
    }
    // The bytes in reverse order (across blocks).
    static Reg reversed(Reg v) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    }
    // Each block moved down by kBytes bytes, zeros coming in at its top.
    template <int kBytes>
    static Reg shiftBlocksDown(Reg v) {
        return _mm_srli_si128(v, kBytes);
    }
    // Block j of a, b, c, d at p + 64 j, + 16, + 32, + 48; p 16-byte aligned.
    static void storeInterleaved4(uint8_t* p, Reg a, Reg b, Reg c, Reg d) {
        storeA(p, a);
        storeA(p + 16, b);
        storeA(p + 32, c);
        storeA(p + 48, d);
    }
    // The inverse: a, b, c, d from that layout.
    static void loadInterleaved4(const uint8_t* p, Reg& a, Reg& b, Reg& c, Reg& d) {
        a = loadA(p);
        b = loadA(p + 16);
        c = loadA(p + 32);
        d = loadA(p + 48);
    }

    // A register of this width or wider cut to its first 16-byte block, for
    // constants that a 256-bit kernel also needs in the 128-bit step of an
    // odd last block; and its last block.
    static Reg narrow(Reg v) { return v; }
    static Reg lastBlock(Reg v) { return v; }
#if defined(__AVX2__)
    static Reg narrow(__m256i v) { return _mm256_castsi256_si128(v); }
    static Reg lastBlock(__m256i v) { return _mm256_extracti128_si256(v, 1); }
#endif
};

#if defined(__AVX2__)
// The same operations on 32 bytes.
struct Avx2Registers {
    using Reg = __m256i;
    static constexpr int32_t kWidth = 32;
    static constexpr int32_t kBlocks = 2;

    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg broadcast(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static Reg loadA(const uint8_t* p) { return loadU(p); }
    static Reg loadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeA(uint8_t* p, Reg v) { storeU(p, v); }
    static void storeU(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg table16(const uint8_t* p) { return fromBlock(Ssse3Registers::loadA(p)); }
    static Reg fromBlock(__m128i v) { return _mm256_broadcastsi128_si256(v); }

    static Reg bitAnd(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg bitOr(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg bitXor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg add8(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    static Reg sub8(Reg a, Reg b) { return _mm256_sub_epi8(a, b); }
    static Reg equal8(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg greater8(Reg a, Reg b) { return _mm256_cmpgt_epi8(a, b); }
    static Reg shiftLeft16(Reg v, int count) { return _mm256_slli_epi16(v, count); }
    static Reg shiftRight16(Reg v, int count) { return _mm256_srli_epi16(v, count); }
    static Reg shuffle(Reg table, Reg index) { return _mm256_shuffle_epi8(table, index); }

    // The byte align works within blocks, so the block that crosses over,
    // [last block of lo, first block of hi], is brought beside each half
    // first.
    static Reg bytesFrom1(Reg lo, Reg hi) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, hi, 0x21), lo, 1); }
    static Reg bytesFromLast(Reg lo, Reg hi) {
        return _mm256_alignr_epi8(hi, _mm256_permute2x128_si256(lo, hi, 0x21), 15);
    }
    static Reg shiftDown1(Reg v) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1); }
    static uint32_t firstByte(Reg v) { return Ssse3Registers::firstByte(_mm256_castsi256_si128(v)); }
    static uint32_t blockFirstBytes(Reg v) {
        return firstByte(v) | Ssse3Registers::firstByte(_mm256_extracti128_si256(v, 1)) << 8;
    }
    static uint32_t zeroBytes(Reg v) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero())));
    }
    // Each block reversed, then the blocks swapped.
    static Reg reversed(Reg v) {
        const Reg r = _mm256_shuffle_epi8(v, fromBlock(_mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)));
        return _mm256_permute4x64_epi64(r, 0x4E);
    }
    template <int kBytes>
    static Reg shiftBlocksDown(Reg v) {
        return _mm256_srli_si256(v, kBytes);
    }
    // Block 0 from lo, block 1 from hi.
    static Reg fromBlocks(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
    // The layout of two 16-byte calls: blocks 0 of a, b, c, d, then blocks 1.
    static void storeInterleaved4(uint8_t* p, Reg a, Reg b, Reg c, Reg d) {
        storeU(p, _mm256_permute2x128_si256(a, b, 0x20));
        storeU(p + 32, _mm256_permute2x128_si256(c, d, 0x20));
        storeU(p + 64, _mm256_permute2x128_si256(a, b, 0x31));
        storeU(p + 96, _mm256_permute2x128_si256(c, d, 0x31));
    }
    // The inverse: a, b, c, d from that layout.
    static void loadInterleaved4(const uint8_t* p, Reg& a, Reg& b, Reg& c, Reg& d) {
        const Reg ab0 = loadU(p), cd0 = loadU(p + 32), ab1 = loadU(p + 64), cd1 = loadU(p + 96);
        a = _mm256_permute2x128_si256(ab0, ab1, 0x20);
        b = _mm256_permute2x128_si256(ab0, ab1, 0x31);
        c = _mm256_permute2x128_si256(cd0, cd1, 0x20);
        d = _mm256_permute2x128_si256(cd0, cd1, 0x31);
    }

    static Reg narrow(Reg v) { return v; }
};
#endif

}  // namespace
}  // namespace keldi::simd
