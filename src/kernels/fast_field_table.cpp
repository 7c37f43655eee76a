// FastFieldTable, generated at compile time from its rule (see
// fast_field_table.h): the keys are all irreducible polynomials of degree 8,
// and each row follows from the field's smallest primitive element.
#include "kernels/fast_field_table.h"

#include <array>
#include <bit>

#include "kernels/vec_tables.h"

namespace keldi {
namespace {

// Remainder of a modulo b, both bit polynomials over GF(2), b != 0.
consteval uint32_t bitPolyMod(uint32_t a, uint32_t b) {
    const int degB = std::bit_width(b) - 1;
    for (int degA = std::bit_width(a) - 1; degA >= degB; degA = std::bit_width(a) - 1) a ^= b << (degA - degB);
    return a;
}

// No factor of degree 1 to 4 means irreducible for degree 8.
consteval bool isIrreducible8(uint32_t p) {
    for (uint32_t d = 2; d < 32; ++d)
        if (bitPolyMod(p, d) == 0) return false;
    return true;
}

// Product in GF(2)[x]/(p), p of degree 8.
consteval uint8_t fieldMul(uint8_t a, uint8_t b, uint32_t p) {
    uint32_t product = 0, shifted = a;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i) & 1) product ^= shifted;
        shifted <<= 1;
        if (shifted & 0x100) shifted ^= p;
    }
    return static_cast<uint8_t>(product);
}

consteval uint8_t fieldPow(uint8_t a, uint32_t e, uint32_t p) {
    uint8_t result = 1;
    for (; e != 0; e >>= 1) {
        if (e & 1) result = fieldMul(result, a, p);
        a = fieldMul(a, a, p);
    }
    return result;
}

// a generates the multiplicative group of order 255 = 3 * 5 * 17.
consteval bool isGenerator(uint8_t a, uint32_t p) {
    return a != 0 && fieldPow(a, 255, p) == 1 && fieldPow(a, 85, p) != 1 && fieldPow(a, 51, p) != 1 &&
           fieldPow(a, 15, p) != 1;
}

consteval uint8_t smallestGenerator(uint32_t p) {
    for (uint32_t a = 2; a < 256; ++a)
        if (isGenerator(static_cast<uint8_t>(a), p)) return static_cast<uint8_t>(a);
    return 0;
}

// Minimal polynomial of a over GF(2), as a bit polynomial: the product of
// (X + c) over the conjugates c = a, a^2, a^4, ...; its coefficients come out
// in {0, 1}.
consteval uint32_t minimalPolynomial(uint8_t a, uint32_t p) {
    std::array<uint8_t, 9> c{1};
    int degree = 0;
    uint8_t conjugate = a;
    do {
        for (int i = degree + 1; i >= 0; --i)
            c[i] = static_cast<uint8_t>((i > 0 ? c[i - 1] : 0) ^ fieldMul(conjugate, c[i], p));
        ++degree;
        conjugate = fieldMul(conjugate, conjugate, p);
    } while (conjugate != a);
    uint32_t bits = 0;
    for (int i = 0; i <= degree; ++i) bits |= uint32_t{c[i]} << i;
    return bits;
}

consteval uint8_t compositeValue(uint32_t bitPoly, uint8_t v) {
    uint8_t acc = 0;
    for (int i = std::bit_width(bitPoly) - 1; i >= 0; --i)
        acc = static_cast<uint8_t>(compositeMul(acc, v) ^ ((bitPoly >> i) & 1));
    return acc;
}

consteval uint8_t compositePow(uint8_t g, uint32_t e) {
    uint8_t result = 1;
    for (uint32_t i = 0; i < e; ++i) result = compositeMul(result, g);
    return result;
}

consteval FastFieldEntry makeEntry(uint32_t p) {
    FastFieldEntry e{};
    e.fieldPoly = p;
    const uint8_t alpha = smallestGenerator(p);
    const uint32_t minimal = minimalPolynomial(alpha, p);
    uint32_t gamma = 0;
    while (compositeValue(minimal, static_cast<uint8_t>(gamma)) != 0) ++gamma;
    uint32_t logX = 0;  // alpha^logX = x
    for (uint8_t power = 1; power != 2; power = fieldMul(power, alpha, p)) ++logX;
    const uint8_t phiX = compositePow(static_cast<uint8_t>(gamma), logX);
    uint8_t row = 1;
    for (int i = 0; i < 8; ++i, row = compositeMul(row, phiX))
        for (int lane = 0; lane < 16; ++lane) e.toComposite[16 * i + lane] = row;
    uint8_t power = 1;
    for (int j = 0; j < 256; ++j, power = compositeMul(power, static_cast<uint8_t>(gamma))) e.compositeExp[j] = power;
    e.compositeLog[0] = 0xFF;
    for (int j = 0; j < 255; ++j) e.compositeLog[e.compositeExp[j]] = static_cast<uint8_t>(j);
    return e;
}

consteval std::array<FastFieldEntry, kFastFieldCount> makeTable() {
    std::array<FastFieldEntry, kFastFieldCount> table{};
    int n = 0;
    for (int primitive = 0; primitive < 2; ++primitive)
        for (uint32_t p = 0x101; p < 0x200; p += 2)
            if (isIrreducible8(p) && isGenerator(2, p) == (primitive == 1)) table[n++] = makeEntry(p);
    return table;
}

constexpr std::array<FastFieldEntry, kFastFieldCount> kFastFieldTable = makeTable();

}  // namespace

const FastFieldEntry* findFastFieldEntry(uint32_t polynomial) {
    for (const FastFieldEntry& e : kFastFieldTable)
        if (e.fieldPoly == polynomial) return &e;
    return nullptr;
}

std::span<const FastFieldEntry, kFastFieldCount> fastFieldTable() { return kFastFieldTable; }

}  // namespace keldi
