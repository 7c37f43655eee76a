// Arithmetic on bit polynomials over GF(2): a 32-bit value whose bit i is the
// coefficient of x^i. Used when a field is built from its polynomial and by
// the primitivity test. Callers validate arguments beforehand.
#pragma once

#include <cstdint>

namespace keldi {

// v = sum of coefficients[i] * 2^i for i = m..0, added (not or-ed), so the
// bytes must be 0 or 1. m < 0 or m >= 32 gives 0 and reads nothing.
uint32_t bitsFromCoefficients(const uint8_t* coefficients, int32_t m);

// a * b mod p for reduced elements a, b (below 2^m) and p of degree m.
uint32_t mulModBits(uint32_t a, uint32_t b, uint32_t p, int32_t m);

// a^e mod p; 0 for a = 0 (also when e = 0), otherwise 1 for e = 0.
uint32_t powModBits(uint32_t a, uint32_t e, uint32_t p, int32_t m);

// Number of leading zero bits, 0..32.
int32_t leadingZeros(uint32_t x);

// The factor list of 2^n - 1: 1, its distinct primes ascending, then 2^n - 1
// itself unless it is prime. n = 1 gives {1, 1}.
struct MersenneFactors {
    const uint32_t* list;  // null outside 1..32
    int32_t length;        // 0 outside 1..32
};
MersenneFactors mersenneFactors(int32_t n);

// 1 when a generates the multiplicative group of GF(2)[x]/(p), else 0
// (m = 1: the list {1, 1} rejects a = 1).
int32_t isPrimitiveElement(uint32_t a, uint32_t p, int32_t m);

}  // namespace keldi
