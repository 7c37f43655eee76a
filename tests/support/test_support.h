// Shared helpers of the test suite: the bit-serial product oracle, field
// contexts built independently of the library, the fields the codes are
// tried over, guarded buffers, seeded random sources, and the core
// allocator's test controls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keldi.h"
#include "kelcore_test_control.h"

namespace keldi_test {

// Bit-serial product in GF(2)[x]/(poly), poly of degree m: an oracle that
// shares no code or table with the library.
uint8_t slowMul(uint8_t a, uint8_t b, uint32_t poly, int m);

// All polynomials over GF(2) of degree exactly m that are irreducible,
// found by trial division in this file.
bool isIrreducibleBits(uint32_t poly);
std::vector<uint32_t> irreduciblePolys(int m);
bool isPrimitiveBits(uint32_t poly);  // irreducible and x of order 2^m - 1

// The coefficients of a polynomial over GF(2) given as bits (bit i the
// coefficient of x^i), lowest first: up to the highest set bit ({0} for 0),
// or exactly m + 1 of them.
std::vector<uint8_t> bitsToCoeffs(uint64_t bits);
std::vector<uint8_t> bitsToCoeffs(uint64_t bits, int m);

// The first primitive polynomial of each degree 2..8 and two irreducible
// ones that are not primitive (their primitive element is not x).
struct FieldPoly {
    int m;
    uint32_t poly;
};
std::vector<FieldPoly> codeFields();

// Bytes of a field context for GF(2^m): a 40-byte header, then the exp and
// log tables of 2^m bytes each.
inline std::size_t fieldContextSize(int m) { return 40 + 2 * (std::size_t{1} << m); }

// A field context laid out byte for byte as the library expects, filled from
// the smallest generator found by brute force. The bytes live on the heap at a
// fixed address for the object's lifetime.
class TestField {
public:
    TestField(int m, uint32_t poly);
    TestField(const TestField&) = delete;
    TestField& operator=(const TestField&) = delete;
    const GFContext_8u* ctx() const { return reinterpret_cast<const GFContext_8u*>(bytes_.data()); }
    int m() const { return m_; }
    int order() const { return 1 << m_; }
    uint32_t poly() const { return poly_; }
    uint8_t alpha() const { return alpha_; }
    uint8_t exp(int j) const { return bytes_[40 + j]; }
    uint8_t log(int v) const { return bytes_[40 + order() + v]; }
    // Bit-serial, not through this object's tables: the one product oracle.
    uint8_t mul(uint8_t a, uint8_t b) const { return slowMul(a, b, poly_, m_); }

private:
    int m_;
    uint32_t poly_;
    uint8_t alpha_ = 0;
    std::vector<uint8_t> bytes_;
};

// A byte area of `size` bytes starting `offset` bytes past a 16-byte
// boundary, each byte first set to `fill`, with canaries on both sides:
// intact() reports any write outside [data(), data() + size()). Under
// AddressSanitizer the canaries are poisoned too, so a read outside is
// reported where it happens (before data() only beyond the 8-byte granule
// that data() starts in, which the sanitizer cannot poison in part). The
// kernels and decoders need 16-byte alignment and are tested at each offset
// 0..15; objects that need no alignment are put at odd offsets.
class Guarded {
public:
    explicit Guarded(std::size_t size, std::size_t offset = 0, uint8_t fill = 0xA5);
    // A copy would read the poisoned guards.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    ~Guarded();
    uint8_t* data() { return storage_.data() + begin_; }
    const uint8_t* data() const { return storage_.data() + begin_; }
    std::size_t size() const { return size_; }
    uint8_t& operator[](std::size_t i) { return data()[i]; }
    const uint8_t& operator[](std::size_t i) const { return data()[i]; }
    bool intact() const;  // canaries untouched

private:
    void poison(bool on) const;

    static constexpr std::size_t kGuard = 64;
    static constexpr uint8_t kCanary = 0xCD;
    std::size_t size_;
    std::size_t begin_ = 0;
    std::vector<uint8_t> storage_;
};

// A random engine whose seed is printed, so a failure can be replayed.
std::mt19937_64 seededRng(const std::string& what, uint64_t seed);

// count field elements below order, one draw each.
template <class Rng>
std::vector<uint8_t> randomSymbols(Rng& rng, std::size_t count, int order) {
    std::vector<uint8_t> out(count);
    for (auto& v : out) v = static_cast<uint8_t>(rng() % static_cast<uint64_t>(order));
    return out;
}

// Distinct positions 0..n-1, count of them, in random order.
template <class Rng>
std::vector<int32_t> randomPositions(Rng& rng, int n, int count) {
    std::vector<int32_t> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<std::size_t>(count));
    return all;
}

// The T stored at byte `offset` of p, which need not be aligned for T.
template <class T>
T readAt(const void* p, std::size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
    return v;
}

// Expected exports (name, ordinal) of the library as built.
std::vector<std::pair<std::string, int>> expectedExports();

// Allocator controls (instrumented core library).
inline void allocReset(int32_t failAt = 0) { kelcoreTestReset(failAt); }
inline KelcoreTestStats allocStats() {
    KelcoreTestStats s{};
    kelcoreTestStats(&s);
    return s;
}
// Blocks offset bytes past a 16-byte boundary, junk-filled between checked
// guards (offset 0..15), or straight from the heap (-1).
inline void allocPlacement(int32_t offset) { kelcoreTestPlacement(offset); }

}  // namespace keldi_test
