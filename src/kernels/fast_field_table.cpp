// FastFieldTable, generated at compile time from its rule (see
// fast_field_table.h): the keys are all irreducible polynomials of degree 8,
// and each row follows from the field's smallest primitive element.
//
// Compilers bound the work of one constant evaluation (clang by default at
// about a million steps) and the 30 rows together need more, so the keys are
// one constant and every row is a constant of its own, each evaluated on its
// own budget; the keys take about a fifth of it, a row under a tenth. Within a
// row each power sequence is walked once: the powers of alpha up to x, and
// the powers of gamma into the exponential table, where phi(x) is read.
#include "kernels/fast_field_table.h"

#include <array>
#include <bit>
#include <utility>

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

// The keys in table order: the non-primitive polynomials ascending, then the
// primitive ones (those of which x is a generator) ascending.
consteval std::array<uint32_t, kFastFieldCount> makeKeys() {
    std::array<uint32_t, kFastFieldCount> nonPrimitive{}, primitive{};
    int nonPrimitiveCount = 0, primitiveCount = 0;
    for (uint32_t p = 0x101; p < 0x200; p += 2) {
        if (!isIrreducible8(p)) continue;
        if (isGenerator(2, p))
            primitive[primitiveCount++] = p;
        else
            nonPrimitive[nonPrimitiveCount++] = p;
    }
    std::array<uint32_t, kFastFieldCount> keys{};
    for (int i = 0; i < nonPrimitiveCount; ++i) keys[i] = nonPrimitive[i];
    for (int i = 0; i < primitiveCount; ++i) keys[nonPrimitiveCount + i] = primitive[i];
    return keys;
}

consteval FastFieldEntry makeEntry(uint32_t p) {
    FastFieldEntry e{};
    e.fieldPoly = p;
    const uint8_t alpha = smallestGenerator(p);
    const uint32_t minimal = minimalPolynomial(alpha, p);
    uint8_t gamma = 0;
    while (compositeValue(minimal, gamma) != 0) ++gamma;
    uint8_t power = 1;
    for (int j = 0; j < 256; ++j, power = compositeMul(power, gamma)) e.compositeExp[j] = power;
    e.compositeLog[0] = 0xFF;
    for (int j = 0; j < 255; ++j) e.compositeLog[e.compositeExp[j]] = static_cast<uint8_t>(j);
    uint32_t logX = 0;  // alpha^logX = x
    for (uint8_t fieldPower = 1; fieldPower != 2; fieldPower = fieldMul(fieldPower, alpha, p)) ++logX;
    const uint8_t phiX = e.compositeExp[logX];
    uint8_t row = 1;
    for (int i = 0; i < 8; ++i, row = compositeMul(row, phiX))
        for (int lane = 0; lane < 16; ++lane) e.toComposite[16 * i + lane] = row;
    return e;
}

constexpr std::array<uint32_t, kFastFieldCount> kKeys = makeKeys();

// A function template between the row constant and makeEntry: clang 14
// evaluates makeEntry(kKeys[Row]) written directly in the variable template
// before Row has a value, and rejects it.
template <int32_t Row>
consteval FastFieldEntry makeRow() {
    return makeEntry(kKeys[Row]);
}

template <int32_t Row>
constexpr FastFieldEntry kRow = makeRow<Row>();

template <int32_t... Rows>
consteval std::array<FastFieldEntry, kFastFieldCount> gatherRows(std::integer_sequence<int32_t, Rows...>) {
    return {{kRow<Rows>...}};
}

constexpr std::array<FastFieldEntry, kFastFieldCount> kFastFieldTable =
    gatherRows(std::make_integer_sequence<int32_t, kFastFieldCount>{});

}  // namespace

const FastFieldEntry* findFastFieldEntry(uint32_t polynomial) {
    for (const FastFieldEntry& e : kFastFieldTable)
        if (e.fieldPoly == polynomial) return &e;
    return nullptr;
}

std::span<const FastFieldEntry, kFastFieldCount> fastFieldTable() { return kFastFieldTable; }

}  // namespace keldi
