// What the fuzz targets share: reading the fuzzer's bytes as parameters, a
// failed expectation as a crash libFuzzer records, buffers placed against the
// end of their allocation (so that AddressSanitizer sees a byte written past
// them) and a field arithmetic written from the definition, sharing nothing
// with the library's tables.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "keldi.h"

namespace keldi_fuzz {

// A broken promise of the code under test: printed, then abort(), which
// libFuzzer reports with the input that led here.
[[noreturn]] inline void fail(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "fuzz expectation failed: %s (%ld, %ld)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}
inline void expect(bool condition, const char* what, long a = 0, long b = 0) {
    if (!condition) fail(what, a, b);
}
// A status the call may return at all, then (where the target can tell) the
// one it must return.
inline void expect_status_in(Status s, std::initializer_list<Status> allowed, const char* what) {
    for (Status a : allowed)
        if (s == a) return;
    fail(what, s);
}
inline void expect_status(Status s, Status wanted, const char* what) {
    if (s != wanted) fail(what, s, wanted);
}

// The fuzzer's input as a stream of parameters; past its end every read
// gives zeros, so any input is a complete case.
class input {
public:
    input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - at_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    bool flag() { return (u8() & 1) != 0; }
    // A value in [lo, hi]; lo when the range is empty.
    int32_t in(int32_t lo, int32_t hi) {
        if (hi <= lo) return lo;
        const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
        const uint32_t v = span <= 256 ? u8() : u16();
        return lo + static_cast<int32_t>(v % span);
    }
    void bytes(uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) out[i] = u8();
    }
    std::vector<uint8_t> rest() {
        std::vector<uint8_t> r(data_ + at_, data_ + size_);
        at_ = size_;
        return r;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// `size` bytes whose last byte is the allocation's last: a write or read one
// past it is an AddressSanitizer report. With `offset`, the buffer starts that
// many bytes after an aligned address (odd addresses for the "any address
// will do" promises); the bytes skipped in front are poisoned, so a write
// before the start is caught too.
class tail_buffer {
public:
    explicit tail_buffer(std::size_t size, std::size_t offset = 0)
        : block_(new uint8_t[size + offset]), size_(size), offset_(offset) {
        ASAN_POISON_MEMORY_REGION(block_.get(), offset);
        std::memset(data(), 0xA5, size);
    }
    tail_buffer(const tail_buffer&) = delete;
    tail_buffer& operator=(const tail_buffer&) = delete;
    ~tail_buffer() { ASAN_UNPOISON_MEMORY_REGION(block_.get(), offset_); }
    uint8_t* data() { return block_.get() + offset_; }
    const uint8_t* data() const { return block_.get() + offset_; }
    std::size_t size() const { return size_; }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(data());
    }
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(data(), data() + size_); }
    bool same_as(const std::vector<uint8_t>& before) const {
        return before.size() == size_ && (size_ == 0 || std::memcmp(before.data(), data(), size_) == 0);
    }

private:
    std::unique_ptr<uint8_t[]> block_;
    std::size_t size_;
    std::size_t offset_;
};

// ---------------------------------------------------------------------------
// GF(2^m) from the definition: elements are bit polynomials, `poly` the
// field polynomial as a bit mask with bit m set.
inline uint8_t mul_by_definition(uint8_t a, uint8_t b, int m, unsigned poly) {
    unsigned r = 0, x = a;
    for (int i = 0; i < m; ++i) {
        if ((b >> i) & 1) r ^= x;
        x <<= 1;
        if (x & (1u << m)) x ^= poly;
    }
    return static_cast<uint8_t>(r);
}

// The whole product table of one field, made once per field polynomial (the
// bit mask with x^m identifies the field) from the definition above.
inline const uint8_t* product_table(int m, unsigned poly) {
    static std::unique_ptr<uint8_t[]> tables[512];
    std::unique_ptr<uint8_t[]>& t = tables[poly & 511];
    if (!t) {
        t.reset(new uint8_t[65536]);
        const unsigned order = 1u << m;
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b)
                t[a * 256 + b] = a < order && b < order
                                     ? mul_by_definition(static_cast<uint8_t>(a), static_cast<uint8_t>(b), m, poly)
                                     : 0;
    }
    return t.get();
}

struct ref_field {
    int m = 0;
    unsigned poly = 0;
    unsigned order = 0;  // 2^m
    uint8_t mask = 0;    // order - 1
    const uint8_t* table = nullptr;

    ref_field() = default;
    ref_field(int m_, unsigned poly_)
        : m(m_), poly(poly_), order(1u << m_), mask(static_cast<uint8_t>((1u << m_) - 1)), table(product_table(m_, poly_)) {}

    // Operands below the order.
    uint8_t mul(uint8_t a, uint8_t b) const { return table[a * 256u + b]; }
    uint8_t pow(uint8_t a, uint64_t e) const {
        uint8_t r = 1;
        for (; e != 0; e >>= 1, a = mul(a, a))
            if (e & 1) r = mul(r, a);
        return r;
    }
    uint8_t inv(uint8_t a) const { return pow(a, order - 2); }  // a^(q-2); 1 for GF(2)
    uint8_t div(uint8_t a, uint8_t b) const { return mul(a, inv(b)); }
    // The multiplicative order of a nonzero element.
    unsigned element_order(uint8_t a) const {
        uint8_t v = a;
        unsigned k = 1;
        while (v != 1) {
            v = mul(v, a);
            ++k;
        }
        return k;
    }
    // The smallest generator of the multiplicative group (1 in GF(2)).
    uint8_t generator() const {
        for (unsigned a = 1; a < order; ++a)
            if (element_order(static_cast<uint8_t>(a)) == order - 1) return static_cast<uint8_t>(a);
        return 0;
    }
};

// Irreducibility of a bit polynomial over GF(2) by trial division, for
// degrees up to 8.
inline int bits_degree(unsigned a) { return 31 - __builtin_clz(a | 1); }
inline unsigned bits_mod(unsigned a, unsigned b) {
    const int db = bits_degree(b);
    while (a != 0 && bits_degree(a) >= db) a ^= b << (bits_degree(a) - db);
    return a;
}
inline bool bits_irreducible(unsigned p) {
    const int d = bits_degree(p);
    if (p < 2) return false;
    for (unsigned q = 2; bits_degree(q) <= d / 2; ++q)
        if (bits_mod(p, q) == 0) return false;
    return true;
}

// Every irreducible polynomial of degree m over GF(2), ascending.
inline std::vector<unsigned> irreducibles(int m) {
    std::vector<unsigned> r;
    for (unsigned p = 1u << m; p < 2u << m; ++p)
        if (bits_irreducible(p)) r.push_back(p);
    return r;
}

// The m + 1 coefficient bytes kelsGFInit_8u takes, lowest degree first.
inline void coefficients_of(unsigned poly, int m, uint8_t* out) {
    for (int i = 0; i <= m; ++i) out[i] = static_cast<uint8_t>((poly >> i) & 1);
}

// A field context over `poly` (which must be irreducible) in its own buffer.
struct field_object {
    ref_field ref;
    tail_buffer buffer;
    field_object(int m, unsigned poly, std::size_t offset = 0)
        : ref(m, poly), buffer(static_cast<std::size_t>(40 + 2 * (1 << m)), offset) {
        uint8_t c[9];
        coefficients_of(poly, m, c);
        expect_status(kelsGFInit_8u(m, c, buffer.as<GFContext_8u>()), STATUS_OK, "field init of an irreducible polynomial");
    }
    const GFContext_8u* context() { return buffer.as<GFContext_8u>(); }
};

}  // namespace keldi_fuzz
