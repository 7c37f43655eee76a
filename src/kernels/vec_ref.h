// Portable scalar reference of the seven byte-vector kernels.
//
// Each function computes, lane by lane, exactly what the vector versions
// compute register by register: the same whole-block rounding, the same
// shuffle semantics (an index byte with its top bit set yields 0), the same
// logarithm sums. The results are therefore identical byte for byte, also in
// the bytes past the length that whole-block processing writes. The 128-bit
// versions agree even on inputs outside the composite-field model (a
// NibbleLogBlock holding arbitrary bytes), which the tests use to pin the
// lane arithmetic down.
//
// Header-only with internal linkage, so a unit may inline these bodies; see
// vec_tables.h for why the linkage is internal.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/vec_tables.h"

namespace keldi::ref {
namespace {

// One lane of a 16-byte table shuffle.
inline uint8_t shuffleLane(const uint8_t* table, uint8_t index) { return (index & 0x80) ? 0 : table[index & 15]; }

// One lane of exp16 of a logarithm sum s: top bit set -> 0, s > 15 (signed)
// -> index s + 1, else index s; the table's entry 15 = 1 covers s = 15.
inline uint8_t exp16Lane(uint8_t s) {
    const uint8_t index = static_cast<int8_t>(s) > 15 ? static_cast<uint8_t>(s + 1) : s;
    return shuffleLane(kExp16.data(), index);
}

struct ScaleTables {
    uint8_t u[16];
    uint8_t v[16];
};

inline ScaleTables makeScaleTables(uint8_t c) {
    const ScaleRows r = scaleRows(c);
    ScaleTables t;
    for (int i = 0; i < 16; ++i) {
        t.u[i] = static_cast<uint8_t>(kMul16[16 * r.uHigh + i] << 4 | kMul16[16 * r.uLow + i]);
        t.v[i] = static_cast<uint8_t>(kMul16[16 * r.vHigh + i] << 4 | kMul16[16 * r.vLow + i]);
    }
    return t;
}

inline uint8_t scaleLane(const ScaleTables& t, uint8_t s) { return t.u[s & 15] ^ t.v[s >> 4]; }

inline void vecBitMatrix(uint8_t* dst, const uint8_t* src, int32_t length, const uint8_t* matrix) {
    const int32_t bytes = 16 * kernelBlocks(length);
    for (int32_t j = 0; j < bytes; ++j) {
        const uint8_t s = src[j];
        uint8_t acc = 0;
        for (int i = 7; i >= 0; --i) acc ^= static_cast<uint8_t>(-((s >> i) & 1)) & matrix[16 * i + (j & 15)];
        dst[j] = acc;
    }
}

inline void vecLogNibbles(uint8_t* dst, const uint8_t* src, int32_t length) {
    const int32_t blocks = kernelBlocks(length);
    for (int32_t b = 0; b < blocks; ++b) {
        // Read the whole source block first: in-place expansion overwrites it.
        uint8_t s[16];
        std::memcpy(s, src + 16 * b, 16);
        uint8_t* out = dst + kNibbleLogBlockSize * b;
        for (int j = 0; j < 16; ++j) {
            const uint8_t l = s[j] & 15, h = s[j] >> 4;
            out[kRowLogLow + j] = kLog16[l];
            out[kRowLogHigh + j] = kLog16[h];
            out[kRowLogHigh9 + j] = kLog16[kMul16[16 * kCompositeConstant + h]];
            out[kRowLogLowHigh + j] = kLog16[l ^ h];
        }
    }
}

inline void vecEvaluate16(uint8_t* dst, const uint8_t* p, int32_t count, const uint8_t* block) {
    uint8_t al[16], ah[16];
    const uint8_t top = p[count - 1];
    for (int j = 0; j < 16; ++j) {
        al[j] = top & 15;
        ah[j] = top >> 4;
    }
    for (int32_t i = count - 2; i >= 0; --i) {
        const uint8_t pl = p[i] & 15, ph = p[i] >> 4;
        for (int j = 0; j < 16; ++j) {
            const uint8_t logLow = shuffleLane(kLog16.data(), al[j]);
            const uint8_t logHigh = shuffleLane(kLog16.data(), ah[j]);
            const uint8_t t0 = exp16Lane(static_cast<uint8_t>(logLow + block[kRowLogLow + j]));
            const uint8_t t1 = exp16Lane(static_cast<uint8_t>(logLow + block[kRowLogHigh + j]));
            const uint8_t t2 = exp16Lane(static_cast<uint8_t>(logHigh + block[kRowLogHigh9 + j]));
            const uint8_t t3 = exp16Lane(static_cast<uint8_t>(logHigh + block[kRowLogLowHigh + j]));
            al[j] = pl ^ t0 ^ t2;
            ah[j] = ph ^ t1 ^ t3;
        }
    }
    // Stored only now: dst may overlap the coefficients.
    uint8_t out[16];
    for (int j = 0; j < 16; ++j) out[j] = static_cast<uint8_t>(ah[j] << 4 | al[j]);
    std::memcpy(dst, out, 16);
}

inline void vecScale(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const int32_t bytes = 16 * kernelBlocks(length);
    for (int32_t j = 0; j < bytes; ++j) dst[j] = scaleLane(t, src[j]);
}

inline void vecScaleAdd(uint8_t* dst, const uint8_t* src, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const int32_t bytes = 16 * kernelBlocks(length);
    for (int32_t j = 0; j < bytes; ++j) dst[j] ^= scaleLane(t, src[j]);
}

inline void vecPolyMul(uint8_t* dst, const uint8_t* src, int32_t ls, const uint8_t* q, int32_t nq) {
    std::memset(dst, 0, static_cast<std::size_t>(16 * kernelBlocks(int64_t{ls} + nq - 1)));
    for (int32_t t = 0; t < nq; ++t)
        if (q[t] != 0) vecScaleAdd(dst + t, src, ls, q[t]);
}

inline void vecMulLinear(uint8_t* buf, int32_t length, uint8_t c) {
    const ScaleTables t = makeScaleTables(c);
    const int32_t blocks = kernelBlocks(int64_t{length} + 1);
    uint8_t carry = 0;  // last byte of the previous block, before its update
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* block = buf + 16 * b;
        uint8_t old[16];
        std::memcpy(old, block, 16);
        for (int j = 0; j < 16; ++j) block[j] = old[j] ^ scaleLane(t, j == 0 ? carry : old[j - 1]);
        carry = old[15];
    }
}

}  // namespace
}  // namespace keldi::ref
