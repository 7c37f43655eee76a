// Bit-polynomial arithmetic over GF(2) and the factor table of 2^n - 1.
#include "field/bitpoly.h"

#include <array>

namespace keldi {

uint32_t bitsFromCoefficients(const uint8_t* coefficients, int32_t m) {
    if (m < 0 || m >= 32) return 0;
    uint32_t v = 0;
    for (int32_t i = m; i >= 0; --i) v = 2 * v + coefficients[i];
    return v;
}

uint32_t mulModBits(uint32_t a, uint32_t b, uint32_t p, int32_t m) {
    if (a == 0 || b == 0) return 0;
    // Align the x^(m-1) bit of each operand with bit 31; p's x^m bit falls out,
    // leaving the terms that a carry out of bit 31 must be reduced by.
    const int shift = 32 - m;
    a <<= shift;
    b <<= shift;
    p <<= shift;
    uint32_t acc = (b & 0x80000000u) ? a : 0;
    for (int32_t i = 1; i < m; ++i) {
        const bool carry = (acc & 0x80000000u) != 0;
        acc <<= 1;
        if (carry) acc ^= p;
        b <<= 1;
        if (b & 0x80000000u) acc ^= a;
    }
    return acc >> shift;
}

uint32_t powModBits(uint32_t a, uint32_t e, uint32_t p, int32_t m) {
    if (a == 0) return 0;
    if (e == 0) return 1;
    const int32_t high = 31 - leadingZeros(e);
    uint32_t r = a;
    for (int32_t bit = high - 1; bit >= 0; --bit) {
        r = mulModBits(r, r, p, m);
        if ((e >> bit) & 1u) r = mulModBits(r, a, p, m);
    }
    return r;
}

int32_t leadingZeros(uint32_t x) {
    if (x == 0) return 32;
    int32_t n = 0;
    if ((x & 0xFFFF0000u) == 0) { n += 16; x <<= 16; }
    if ((x & 0xFF000000u) == 0) { n += 8; x <<= 8; }
    if ((x & 0xF0000000u) == 0) { n += 4; x <<= 4; }
    if ((x & 0xC0000000u) == 0) { n += 2; x <<= 2; }
    if ((x & 0x80000000u) == 0) n += 1;
    return n;
}

namespace {

// The factor table is generated at compile time by trial division, so no
// list is typed in by hand; a test checks it against its own factorisation.
constexpr int kMaxFactors = 8;  // the longest list (n = 24) has eight entries

struct FactorRow {
    std::array<uint32_t, kMaxFactors> list{};
    int32_t length = 0;
};

constexpr FactorRow makeFactorRow(int n) {
    FactorRow row;
    const uint64_t mersenne = (uint64_t{1} << n) - 1;
    row.list[row.length++] = 1;
    uint64_t rest = mersenne;
    for (uint64_t f = 2; f * f <= rest; ++f) {
        if (rest % f != 0) continue;
        row.list[row.length++] = static_cast<uint32_t>(f);
        while (rest % f == 0) rest /= f;
    }
    if (rest > 1) row.list[row.length++] = static_cast<uint32_t>(rest);
    // 2^n - 1 itself closes the list unless it already stands as its own
    // prime (or is 1, for n = 1).
    if (row.list[row.length - 1] != mersenne || mersenne == 1) row.list[row.length++] = static_cast<uint32_t>(mersenne);
    return row;
}

constexpr std::array<FactorRow, 32> makeFactorTable() {
    std::array<FactorRow, 32> table{};
    for (int n = 1; n <= 32; ++n) table[n - 1] = makeFactorRow(n);
    return table;
}

constexpr std::array<FactorRow, 32> kMersenneFactorTable = makeFactorTable();

static_assert(kMersenneFactorTable[0].length == 2 && kMersenneFactorTable[0].list[1] == 1);
static_assert(kMersenneFactorTable[6].length == 2 && kMersenneFactorTable[6].list[1] == 127);
static_assert(kMersenneFactorTable[23].length == 8);

}  // namespace

MersenneFactors mersenneFactors(int32_t n) {
    if (n < 1 || n > 32) return MersenneFactors{nullptr, 0};
    const FactorRow& row = kMersenneFactorTable[n - 1];
    return MersenneFactors{row.list.data(), row.length};
}

int32_t isPrimitiveElement(uint32_t a, uint32_t p, int32_t m) {
    const MersenneFactors factors = mersenneFactors(m);
    if (factors.length <= 1) return 1;
    const uint32_t groupOrder = (m >= 32) ? 0xFFFFFFFFu : ((1u << m) - 1);
    for (int32_t k = 1; k < factors.length; ++k) {
        if (powModBits(a, groupOrder / factors.list[k], p, m) == 1) return 0;
    }
    return 1;
}

}  // namespace keldi
