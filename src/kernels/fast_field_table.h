// FastFieldTable: for each of the 30 field polynomials of degree 8, the
// isomorphism phi from GF(2)[x]/(p) onto the composite field GF((2^4)^2) of
// the byte-vector kernels, and the composite field's exponential and
// logarithm tables to the base gamma = phi(alpha).
//
// alpha is the field's primitive element (the smallest one); gamma is the
// smallest root, among the 256 composite bytes, of alpha's minimal polynomial
// over GF(2). Then phi(alpha^j) = gamma^j, and phi(x) = gamma^L with
// alpha^L = x. The table is constant data computed at compile time.
#pragma once

#include <cstdint>
#include <span>

namespace keldi {

struct FastFieldEntry {
    // The field polynomial with its x^8 bit, e.g. 0x11D.
    uint32_t fieldPoly;
    // 8 rows of 16 bytes; row i is phi(x^i) repeated, so vecBitMatrix with
    // this matrix computes phi bytewise.
    alignas(16) uint8_t toComposite[128];
    // gamma^j for j = 0..255 (entries 0 and 255 are 1).
    alignas(16) uint8_t compositeExp[256];
    // The j in 0..254 with gamma^j = v, for v != 0; entry 0 is 0xFF.
    alignas(16) uint8_t compositeLog[256];
};

inline constexpr int32_t kFastFieldCount = 30;

// The entry whose fieldPoly equals polynomial, by a linear scan in table
// order (the 14 non-primitive polynomials ascending, then the 16 primitive
// ones ascending); null when there is none.
const FastFieldEntry* findFastFieldEntry(uint32_t polynomial);

// All entries, in table order.
std::span<const FastFieldEntry, kFastFieldCount> fastFieldTable();

}  // namespace keldi
