/*
 * Does the field arithmetic of the tests bit by bit and lays out the guarded memory for their
 * objects. TestField finds its generator and fills its exp and log tables through slowMul, while
 * codeFields picks polynomials through trial division and the order of x. Guarded surrounds its
 * area with canaries, which under AddressSanitizer stay poisoned except while intact() reads them
 * and once the object is destroyed.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace keldi_test {

uint8_t slowMul(uint8_t a, uint8_t b, uint32_t poly, int m) {
    uint32_t acc = 0, x = a;
    for (int i = 0; i < m; ++i) {
        if ((b >> i) & 1) acc ^= x;
        x <<= 1;
        // One subtraction is enough because x was below 2^m before the shift, so a must be below
        // 2^m too. With poly 7 and m = 2, 2 * 2 shifts x to 4, which becomes 4 ^ 7 = 3.
        if (x >> m) x ^= poly;
    }
    return static_cast<uint8_t>(acc);
}

static int degreeOf(uint64_t v) {
    int d = -1;
    while (v) { ++d; v >>= 1; }
    return d;
}

static uint64_t modBits(uint64_t a, uint64_t b) {
    const int db = degreeOf(b);
    // Each step cancels the leading bit of a. A zero a has degree -1, which ends the loop as long
    // as b is not zero.
    for (int da = degreeOf(a); da >= db; da = degreeOf(a)) a ^= b << (da - db);
    return a;
}

bool isIrreducibleBits(uint32_t poly) {
    const int d = degreeOf(poly);
    if (d < 1) return false;
    // A reducible polynomial has a factor of at most half its degree, so larger divisors need no
    // trial. For degree 1 the loop does not run.
    for (uint64_t f = 2; degreeOf(f) <= d / 2; ++f)
        if (modBits(poly, f) == 0) return false;
    return true;
}

std::vector<uint32_t> irreduciblePolys(int m) {
    std::vector<uint32_t> out;
    for (uint32_t p = 1u << m; p < (2u << m); ++p)
        if (isIrreducibleBits(p)) out.push_back(p);
    return out;
}

bool isPrimitiveBits(uint32_t poly) {
    if (!isIrreducibleBits(poly)) return false;
    const int m = degreeOf(poly);
    if (m == 1) return true;
    // Order of x modulo poly by repeated multiplication (degrees up to 24 or so
    // stay quick enough for tests).
    const uint64_t n = (uint64_t{1} << m) - 1;
    uint64_t v = 1;
    for (uint64_t j = 1; j <= n; ++j) {
        v <<= 1;
        if (v >> m) v ^= poly;
        // The first return to 1 gives the order of x. For 0x1F it comes at j = 5, not 15, so the
        // answer is false.
        if (v == 1) return j == n;
    }
    return false;
}

std::vector<uint8_t> bitsToCoeffs(uint64_t bits) {
    std::vector<uint8_t> c;
    for (; bits != 0; bits >>= 1) c.push_back(static_cast<uint8_t>(bits & 1));
    if (c.empty()) c.push_back(0);
    return c;
}

std::vector<uint8_t> bitsToCoeffs(uint64_t bits, int m) {
    std::vector<uint8_t> c(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) c[static_cast<std::size_t>(i)] = static_cast<uint8_t>((bits >> i) & 1);
    return c;
}

std::vector<FieldPoly> codeFields() {
    std::vector<FieldPoly> out;
    for (int m = 2; m <= 8; ++m)
        for (uint32_t p : irreduciblePolys(m))
            if (isPrimitiveBits(p)) {
                out.push_back({m, p});
                // irreduciblePolys lists in ascending order, so this keeps the smallest primitive
                // polynomial of the degree.
                break;
            }
    out.push_back({4, 0x1F});
    out.push_back({8, 0x11B});
    return out;
}

TestField::TestField(int m, uint32_t poly) : m_(m), poly_(poly), bytes_(fieldContextSize(m), 0) {
    const int order = 1 << m;
    const int n = order - 1;
    // Smallest generator of the multiplicative group (for m = 1 the byte 2).
    alpha_ = 2;
    if (m > 1) {
        for (int a = 2; a < order; ++a) {
            int ord = 0;
            uint8_t v = 1;
            // Ends only if the powers of a come back to 1, which an irreducible poly guarantees.
            // For 0x1F, 2 has order 5, so 3 is chosen.
            do { v = slowMul(v, static_cast<uint8_t>(a), poly, m); ++ord; } while (v != 1);
            if (ord == n) { alpha_ = static_cast<uint8_t>(a); break; }
        }
    }
    auto put32 = [&](std::size_t off, uint32_t v) { std::memcpy(&bytes_[off], &v, 4); };
    put32(0, 0x434D416Eu);
    put32(4, static_cast<uint32_t>(m));
    put32(8, static_cast<uint32_t>(order));
    put32(12, poly);
    bytes_[16] = alpha_;
    uint8_t* exp = &bytes_[40];
    uint8_t* log = &bytes_[40 + order];
    // The header holds absolute addresses into bytes_, so the vector must not be resized or moved
    // afterwards.
    std::memcpy(&bytes_[24], &exp, sizeof exp);
    std::memcpy(&bytes_[32], &log, sizeof log);
    if (m == 1) {
        exp[0] = exp[1] = 1;
        log[0] = 255;
        log[1] = 0;
        return;
    }
    uint8_t v = 1;
    // Runs one step past the group's order, so exp[order - 1] repeats exp[0] = 1 and log[1] is
    // overwritten; it is set back to 0 below.
    for (int j = 0; j < order; ++j) {
        exp[j] = v;
        log[v] = static_cast<uint8_t>(j);
        v = slowMul(v, alpha_, poly, m);
    }
    log[0] = 255;
    log[1] = 0;
}

Guarded::Guarded(std::size_t size, std::size_t offset, uint8_t fill)
    : size_(size), storage_(2 * kGuard + 16 + offset + size, kCanary) {
    const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
    // Rounding up leaves 64 to 79 bytes before the boundary and, of the 16 spare bytes, enough for
    // a full guard behind the area.
    begin_ = static_cast<std::size_t>(((base + kGuard + 15) & ~std::uintptr_t{15}) - base) + offset;
    std::fill(data(), data() + size, fill);
    poison(true);
}

Guarded::~Guarded() { poison(false); }

bool Guarded::intact() const {
    poison(false);
    bool ok = true;
    for (std::size_t i = 0; i < storage_.size(); ++i)
        if ((i < begin_ || i >= begin_ + size_) && storage_[i] != kCanary) ok = false;
    poison(true);
    return ok;
}

void Guarded::poison([[maybe_unused]] bool on) const {
#if defined(__SANITIZE_ADDRESS__)
    const uint8_t* all = storage_.data();
    if (on) {
        ASAN_POISON_MEMORY_REGION(all, begin_);
        ASAN_POISON_MEMORY_REGION(all + begin_ + size_, storage_.size() - begin_ - size_);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(all, storage_.size());
    }
#endif
}

std::mt19937_64 seededRng(const std::string& what, uint64_t seed) {
    std::cout << "[ seed     ] " << what << ": " << seed << std::endl;
    return std::mt19937_64(seed);
}

std::vector<std::pair<std::string, int>> expectedExports() {
    // Generated at configure time from the library's export list.
    return {
#include "expected_exports.inc"
    };
}

}  // namespace keldi_test
