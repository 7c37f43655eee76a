// Shared helpers of the test suite: field contexts built independently of the
// library, guarded buffers, seeded random sources, and the core allocator's
// test controls.
#pragma once

#include <cstdint>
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
    uint8_t mul(uint8_t a, uint8_t b) const { return slowMul(a, b, poly_, m_); }

private:
    int m_;
    uint32_t poly_;
    uint8_t alpha_ = 0;
    std::vector<uint8_t> bytes_;
};

// A byte area with canary bytes on both sides; check() reports any write
// outside [data(), data() + size()).
class Guarded {
public:
    explicit Guarded(std::size_t size, std::size_t offset = 0, uint8_t fill = 0xA5);
    uint8_t* data() { return storage_.data() + kGuard + offset_; }
    const uint8_t* data() const { return storage_.data() + kGuard + offset_; }
    std::size_t size() const { return size_; }
    bool intact() const;  // canaries untouched

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr uint8_t kCanary = 0xCD;
    std::size_t size_;
    std::size_t offset_;
    std::vector<uint8_t> storage_;
};

// A random engine whose seed is printed, so a failure can be replayed.
std::mt19937_64 seededRng(const std::string& what, uint64_t seed);

// Expected exports (name, ordinal) of the library as built.
std::vector<std::pair<std::string, int>> expectedExports();

// Allocator controls (instrumented core library).
inline void allocReset(int32_t failAt = 0) { kelcoreTestReset(failAt); }
inline KelcoreTestStats allocStats() {
    KelcoreTestStats s{};
    kelcoreTestStats(&s);
    return s;
}

}  // namespace keldi_test
