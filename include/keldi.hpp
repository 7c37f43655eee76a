// keldi.hpp - the C++20 interface to keldi, header only.
//
// Everything here is built on the C functions of keldi.h and adds no export:
// owners that size, allocate, initialise and free the library's objects,
// field elements and polynomials as values, and a Reed-Solomon encoder and
// decoder on std::span for any code, shortened ones included.
//
// Objects. `field`, `encoder` and `decoder` are handles to an immutable
// object: copies are cheap and share it, and the object lives (at a fixed
// address, as the C objects require) until its last handle goes. An encoder
// or decoder keeps its field alive; elements and polynomials keep theirs.
// `polynomial` is a value: a copy is a new object filled by the library's
// own copy.
//
// Errors. Invalid parameters (a field polynomial that is not irreducible, a
// code that does not exist, a buffer of the wrong length, an element not in
// the field) throw std::system_error whose code is a keldi::status in
// keldi::status_category(). A word the decoder cannot correct is not an
// error: decode() reports it in its result and leaves the word as given.
//
// Threads. Nothing here has global mutable state. A field, encoder or
// decoder may be used by any number of threads at once; encode() and
// decode() keep their work buffers on the calling thread's stack (about
// 6 KiB for decode()).
//
// Byte order. A codeword holds its polynomial highest degree first: byte 0
// is the coefficient of x^(n-1), the message comes first and the n - k
// parity bytes last (the layout of libfec's data-then-parity). A polynomial
// object holds coefficient i at index i, lowest degree first.
#ifndef KELDI_HPP
#define KELDI_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "keldi.h"
#include "keldi_status.h"

namespace keldi {

// ---------------------------------------------------------------------------
// Statuses and errors

// The statuses of the C library, by name.
enum class status : int32_t {
    ok = STATUS_OK,
    no_memory = STATUS_NO_MEMORY,
    bad_argument = STATUS_BAD_ARGUMENT,
    decode_failure = STATUS_DECODE_FAILURE,
    out_of_range = STATUS_OUT_OF_RANGE,
    null_pointer = STATUS_NULL_POINTER,
    divide_by_zero = STATUS_DIVIDE_BY_ZERO,
    dest_too_small = STATUS_DEST_TOO_SMALL,
    context_mismatch = STATUS_CONTEXT_MISMATCH,
    negative_shift = STATUS_NEGATIVE_SHIFT,
};

namespace detail {
class status_category_impl final : public std::error_category {
public:
    const char* name() const noexcept override { return "keldi"; }
    std::string message(int value) const override { return keldiStatusText(static_cast<Status>(value)); }
};
}  // namespace detail

// The category of every keldi::status; its messages are keldiStatusText's.
inline const std::error_category& status_category() noexcept {
    static const detail::status_category_impl category;
    return category;
}

inline std::error_code make_error_code(status s) noexcept {
    return {static_cast<int>(s), status_category()};
}

}  // namespace keldi

template <>
struct std::is_error_code_enum<keldi::status> : std::true_type {};

namespace keldi {

namespace detail {

[[noreturn]] inline void fail(status s, const char* what) {
    throw std::system_error(make_error_code(s), what);
}

// Throws for any status but success; `what` names the operation.
inline void check(Status s, const char* what) {
    if (s != STATUS_OK) fail(static_cast<status>(s), what);
}

// Storage for one C object. The C objects need no alignment; 64 keeps each
// one on its own cache lines.
struct aligned_delete {
    void operator()(std::byte* p) const noexcept { ::operator delete(p, std::align_val_t{64}); }
};
using object_buffer = std::unique_ptr<std::byte, aligned_delete>;

inline object_buffer allocate(int32_t size) {
    return object_buffer(static_cast<std::byte*>(::operator new(static_cast<std::size_t>(size), std::align_val_t{64})));
}

template <typename T>
T* as(const object_buffer& b) noexcept {
    return reinterpret_cast<T*>(b.get());
}

}  // namespace detail

// The version record of the loaded library.
inline const LibraryVersion& library_version() noexcept { return *keldiGetLibVersion(); }

class element;
class polynomial;

// ---------------------------------------------------------------------------
// Fields

// GF(2^m) = GF(2)[x] / (p). The polynomial is given as a bit mask, bit i the
// coefficient of x^i with x^m included: 0x11D is x^8 + x^4 + x^3 + x^2 + 1.
// Its primitive element alpha is the smallest primitive element of the field,
// which is x (the value 2) whenever p is a primitive polynomial, as the
// polynomials of every standard code are.
class field {
public:
    // Throws std::system_error: status::out_of_range for m outside 1..8,
    // status::bad_argument for a polynomial without its x^m term, with terms
    // above it, or reducible.
    field(int m, unsigned polynomial) : state_(make_state(m, polynomial)) {}

    // A commonly used primitive polynomial for each m (libfec's defaults):
    // 0x3, 0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D for m = 1..8.
    static unsigned default_polynomial(int m) {
        static constexpr unsigned table[9] = {0, 0x3, 0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D};
        if (m < 1 || m > 8) detail::fail(status::out_of_range, "keldi::field: m must be 1..8");
        return table[m];
    }

    int m() const noexcept { return state_->m; }
    unsigned polynomial() const noexcept { return state_->polynomial; }
    // Number of elements, 2^m.
    unsigned order() const noexcept { return 1u << state_->m; }

    inline element operator()(unsigned value) const;  // throws status::out_of_range above the order
    inline element zero() const;
    inline element one() const;
    inline element alpha() const;
    inline element alpha_pow(int32_t exponent) const;

    const GFContext_8u* context() const noexcept { return detail::as<const GFContext_8u>(state_->context); }

    // Equal fields are the same field: same m and polynomial.
    friend bool operator==(const field& a, const field& b) noexcept {
        return a.state_ == b.state_ || (a.m() == b.m() && a.polynomial() == b.polynomial());
    }

private:
    struct state {
        int m;
        unsigned polynomial;
        detail::object_buffer context;
    };

    static std::shared_ptr<const state> make_state(int m, unsigned polynomial) {
        int32_t size = 0;
        detail::check(kelsGFGetSize_8u(m, &size), "keldi::field: m must be 1..8");
        if ((polynomial >> m) != 1u) {
            detail::fail(status::bad_argument, "keldi::field: the polynomial must have degree m (its x^m bit set, none above)");
        }
        uint8_t coefficients[9] = {};
        for (int i = 0; i <= m; ++i) coefficients[i] = static_cast<uint8_t>((polynomial >> i) & 1u);
        auto buffer = detail::allocate(size);
        detail::check(kelsGFInit_8u(m, coefficients, detail::as<GFContext_8u>(buffer)),
                      "keldi::field: the polynomial is not irreducible");
        return std::make_shared<const state>(state{m, polynomial, std::move(buffer)});
    }

    std::shared_ptr<const state> state_;
};

// ---------------------------------------------------------------------------
// Elements

// An element of a field, as a value. Arithmetic between elements of
// different fields throws status::context_mismatch.
class element {
public:
    element(const field& f, unsigned value) : field_(f), value_(static_cast<uint8_t>(value)) {
        if (value >= f.order()) detail::fail(status::out_of_range, "keldi::element: value not below the field's order");
    }

    uint8_t value() const noexcept { return value_; }
    const field& field_of() const noexcept { return field_; }
    bool is_zero() const noexcept { return value_ == 0; }

    friend element operator+(const element& a, const element& b) {
        return a.with(a.binary(kelsGFAdd_8u, b, "keldi::element +"));
    }
    friend element operator-(const element& a, const element& b) {
        return a.with(a.binary(kelsGFSub_8u, b, "keldi::element -"));
    }
    friend element operator*(const element& a, const element& b) {
        return a.with(a.binary(kelsGFMul_8u, b, "keldi::element *"));
    }
    // Throws status::divide_by_zero for b = 0.
    friend element operator/(const element& a, const element& b) {
        return a.with(a.binary(kelsGFDiv_8u, b, "keldi::element /"));
    }
    element operator-() const { return *this; }  // -a is a in characteristic 2
    element& operator+=(const element& b) { return *this = *this + b; }
    element& operator-=(const element& b) { return *this = *this - b; }
    element& operator*=(const element& b) { return *this = *this * b; }
    element& operator/=(const element& b) { return *this = *this / b; }

    // a^e for any e (negative: powers of the inverse); 0^e = 0, a^0 = 1.
    element pow(int32_t e) const {
        uint8_t r = 0;
        detail::check(kelsGFPow_8u(value_, e, &r, field_.context()), "keldi::element::pow");
        return with(r);
    }
    // Throws status::divide_by_zero for 0.
    element inv() const {
        uint8_t r = 0;
        detail::check(kelsGFInv_8u(value_, &r, field_.context()), "keldi::element::inv: zero has no inverse");
        return with(r);
    }
    // log_alpha: the e in 0..order-2 with alpha^e = this. Throws
    // status::bad_argument for 0.
    int log() const {
        uint8_t r = 0;
        detail::check(kelsGFLogAlpha_8u(value_, &r, field_.context()), "keldi::element::log: zero has no logarithm");
        return r;
    }

    friend bool operator==(const element& a, const element& b) noexcept {
        return a.value_ == b.value_ && a.field_ == b.field_;
    }
    friend std::ostream& operator<<(std::ostream& out, const element& e) { return out << unsigned{e.value_}; }

private:
    element(const field& f, uint8_t value, int) : field_(f), value_(value) {}
    element with(uint8_t value) const { return element(field_, value, 0); }

    template <typename Op>
    uint8_t binary(Op op, const element& b, const char* what) const {
        if (!(field_ == b.field_)) detail::fail(status::context_mismatch, what);
        uint8_t r = 0;
        detail::check(op(value_, b.value_, &r, field_.context()), what);
        return r;
    }

    field field_;
    uint8_t value_;
};

inline element field::operator()(unsigned value) const { return element(*this, value); }
inline element field::zero() const { return element(*this, 0u); }
inline element field::one() const { return element(*this, 1u); }
inline element field::alpha() const { return alpha_pow(1); }
inline element field::alpha_pow(int32_t exponent) const {
    // Pow accepts every exponent, negative ones included; ExpAlpha only
    // those below the order.
    uint8_t alpha = 0;
    detail::check(kelsGFExpAlpha_8u(1, &alpha, context()), "keldi::field::alpha_pow");
    uint8_t r = 0;
    detail::check(kelsGFPow_8u(alpha, exponent, &r, context()), "keldi::field::alpha_pow");
    return element(*this, unsigned{r});
}

// ---------------------------------------------------------------------------
// Polynomials

// A polynomial over a field, as a value, always normalised (no leading zero
// coefficients; the zero polynomial has degree 0). Coefficients are given and
// read lowest degree first: {2, 3, 1} is x^2 + 3x + 2.
class polynomial {
public:
    explicit polynomial(const field& f) : polynomial(f, std::span<const uint8_t>{}) {}
    polynomial(const field& f, std::initializer_list<uint8_t> low_first)
        : polynomial(f, std::span<const uint8_t>(low_first.begin(), low_first.size())) {}
    // Throws status::out_of_range for a coefficient not below the order.
    polynomial(const field& f, std::span<const uint8_t> low_first) : field_(f) {
        std::size_t length = low_first.size();
        while (length > 1 && low_first[length - 1] == 0) --length;
        for (std::size_t i = 0; i < length; ++i) {
            if (low_first[i] >= f.order()) detail::fail(status::out_of_range, "keldi::polynomial: coefficient not below the field's order");
        }
        const int32_t degree = length == 0 ? 0 : static_cast<int32_t>(length - 1);
        init(degree);
        if (length > 0) detail::check(kelsPolyGFSetCoeffs_8u(low_first.data(), degree, get()), "keldi::polynomial");
    }
    // x^n as a polynomial, for n >= 0.
    static polynomial monomial(const field& f, int32_t n) { return polynomial(f, {1}) << n; }

    polynomial(const polynomial& other) : field_(other.field_) {
        init(other.degree());
        detail::check(kelsPolyGFCopy_8u(other.get(), get()), "keldi::polynomial copy");
    }
    polynomial& operator=(const polynomial& other) {
        if (this != &other) {
            polynomial copy(other);
            std::swap(field_, copy.field_);
            std::swap(buffer_, copy.buffer_);
            std::swap(capacity_, copy.capacity_);
        }
        return *this;
    }

    const field& field_of() const noexcept { return field_; }
    int degree() const noexcept { return ref().second; }
    bool is_zero() const noexcept { return degree() == 0 && (*this)[0] == 0; }
    // Coefficient of x^i; 0 above the degree.
    uint8_t operator[](int i) const noexcept { return i < 0 || i > degree() ? 0 : ref().first[i]; }
    std::vector<uint8_t> coefficients() const {
        auto [c, d] = ref();
        return std::vector<uint8_t>(c, c + d + 1);
    }

    friend polynomial operator+(const polynomial& a, const polynomial& b) {
        polynomial r(a.compatible(b, "keldi::polynomial +"), room{std::max(a.degree(), b.degree())});
        detail::check(kelsPolyGFAdd_8u(a.get(), b.get(), r.get()), "keldi::polynomial +");
        return r;
    }
    friend polynomial operator-(const polynomial& a, const polynomial& b) { return a + b; }
    friend polynomial operator*(const polynomial& a, const polynomial& b) {
        polynomial r(a.compatible(b, "keldi::polynomial *"), room{a.degree() + b.degree()});
        detail::check(kelsPolyGFMul_8u(a.get(), b.get(), r.get()), "keldi::polynomial *");
        return r;
    }
    friend polynomial operator*(const polynomial& a, const element& c) { return a * polynomial(c.field_of(), {c.value()}); }
    friend polynomial operator*(const element& c, const polynomial& a) { return a * c; }
    // Quotient and remainder of a / b. Throws status::divide_by_zero when b is
    // the zero polynomial.
    friend std::pair<polynomial, polynomial> divmod(const polynomial& a, const polynomial& b) {
        const field& f = a.compatible(b, "keldi::polynomial /");
        if (b.is_zero()) detail::fail(status::divide_by_zero, "keldi::polynomial /: division by the zero polynomial");
        polynomial q(f, room{std::max(a.degree() - b.degree(), 0)});
        polynomial r(f, room{b.degree()});
        detail::check(kelsPolyGFDiv_8u(a.get(), b.get(), q.get(), r.get()), "keldi::polynomial /");
        return {std::move(q), std::move(r)};
    }
    friend polynomial operator/(const polynomial& a, const polynomial& b) { return divmod(a, b).first; }
    friend polynomial operator%(const polynomial& a, const polynomial& b) { return divmod(a, b).second; }
    // Multiplication and division by x^n (the remainder dropped), n >= 0.
    polynomial operator<<(int32_t n) const {
        if (n < 0) detail::fail(status::negative_shift, "keldi::polynomial <<: negative shift");
        polynomial r(field_, room{degree() + n});
        detail::check(kelsPolyGFShlC_8u(get(), n, r.get()), "keldi::polynomial <<");
        return r;
    }
    polynomial operator>>(int32_t n) const {
        if (n < 0) detail::fail(status::negative_shift, "keldi::polynomial >>: negative shift");
        polynomial r(field_, room{std::max(degree() - n, 0)});
        detail::check(kelsPolyGFShrC_8u(get(), n, r.get()), "keldi::polynomial >>");
        return r;
    }
    polynomial& operator+=(const polynomial& b) { return *this = *this + b; }
    polynomial& operator-=(const polynomial& b) { return *this = *this - b; }
    polynomial& operator*=(const polynomial& b) { return *this = *this * b; }

    polynomial derivative() const {
        polynomial r(field_, room{degree()});
        detail::check(kelsPolyGFDerive_8u(get(), r.get()), "keldi::polynomial::derivative");
        return r;
    }
    // The value at x.
    element operator()(const element& x) const {
        if (!(x.field_of() == field_)) detail::fail(status::context_mismatch, "keldi::polynomial(): point of another field");
        uint8_t v = 0;
        detail::check(kelsPolyGFValue_8u(get(), x.value(), &v), "keldi::polynomial()");
        return field_(v);
    }
    // The greatest common divisor by Euclid's algorithm (not made monic).
    friend polynomial gcd(const polynomial& a, const polynomial& b) {
        const field& f = a.compatible(b, "keldi::gcd");
        polynomial g(f, room{std::max(a.degree(), b.degree())});
        detail::check(kelsPolyGFGCD_8u(a.get(), b.get(), g.get()), "keldi::gcd");
        // The result may refer to either operand's field object; rebuild it on
        // a's, which this value keeps alive.
        return polynomial(f, std::span<const uint8_t>(g.coefficients()));
    }
    // The distinct nonzero roots, in increasing order of value.
    std::vector<element> roots() const {
        std::vector<uint8_t> found(static_cast<std::size_t>(std::max(degree(), 1)));
        int32_t count = 0;
        detail::check(kelsPolyGFRoots_8u(get(), found.data(), &count), "keldi::polynomial::roots");
        std::vector<element> r;
        r.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) r.push_back(field_(found[static_cast<std::size_t>(i)]));
        return r;
    }
    // Constants and degree 1 count as irreducible. Throws status::no_memory
    // when the library's scratch allocator has none.
    bool is_irreducible() const {
        int32_t flag = 0;
        detail::check(kelsPolyGFIrreducible_8u(get(), &flag), "keldi::polynomial::is_irreducible");
        return flag == 1;
    }
    // Irreducible and x of order q^d - 1 modulo it (q = 2^m, d its degree).
    // Throws status::out_of_range when m * d > 32.
    bool is_primitive() const {
        int32_t flag = 0;
        detail::check(kelsPolyGFPrimitive_8u(get(), 0, &flag), "keldi::polynomial::is_primitive");
        return flag == 1;
    }

    friend bool operator==(const polynomial& a, const polynomial& b) {
        return a.field_ == b.field_ && a.coefficients() == b.coefficients();
    }
    // Highest degree first, coefficients in decimal: "x^2 + 3x + 2".
    friend std::ostream& operator<<(std::ostream& out, const polynomial& p) {
        if (p.is_zero()) return out << '0';
        bool first = true;
        for (int i = p.degree(); i >= 0; --i) {
            const unsigned c = p[i];
            if (c == 0) continue;
            if (!first) out << " + ";
            first = false;
            if (c != 1 || i == 0) out << c;
            if (i >= 1) out << 'x';
            if (i >= 2) out << '^' << i;
        }
        return out;
    }

    const PolyGF_8u* get() const noexcept { return detail::as<const PolyGF_8u>(buffer_); }

private:
    // The zero polynomial with room for the given degree.
    struct room { int32_t max_degree; };
    polynomial(const field& f, room r) : field_(f) { init(r.max_degree); }

    PolyGF_8u* get() noexcept { return detail::as<PolyGF_8u>(buffer_); }

    void init(int32_t max_degree) {
        int32_t size = 0;
        detail::check(kelsPolyGFGetSize_8u(max_degree, &size), "keldi::polynomial: degree too large");
        buffer_ = detail::allocate(size);
        capacity_ = max_degree + 1;
        detail::check(kelsPolyGFInit_8u(field_.context(), max_degree, get()), "keldi::polynomial");
    }

    std::pair<const uint8_t*, int> ref() const noexcept {
        uint8_t* c = nullptr;
        int32_t d = 0;
        kelsPolyGFGetRef_8u(&c, &d, nullptr, const_cast<PolyGF_8u*>(get()));
        return {c, d};
    }

    const field& compatible(const polynomial& b, const char* what) const {
        if (!(field_ == b.field_)) detail::fail(status::context_mismatch, what);
        return field_;
    }

    field field_;
    detail::object_buffer buffer_;
    int32_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// Reed-Solomon codes

// A Reed-Solomon code over GF(2^m) (field polynomial as for `field`): n
// codeword symbols of which k are the message, generator roots
// alpha^(first_root + i) for i < n - k. first_root is an exponent, as in
// libfec's `fcr` and in the standards; alpha is the field's primitive
// element. n = 2^m - 1 is the full code; a smaller n is the code shortened by
// 2^m - 1 - n symbols: the full code's words whose first (highest-degree)
// symbols are zero, with those symbols left out (libfec's `pad`). The code
// corrects nu errors and e erasures whenever 2 nu + e <= n - k.
struct code {
    int m = 8;
    unsigned polynomial = 0x11D;
    int n = 255;
    int k = 223;
    int first_root = 0;

    constexpr int parity() const noexcept { return n - k; }
    // The length of the full code this one is shortened from, and by how much.
    constexpr int full_length() const noexcept { return (1 << m) - 1; }
    constexpr int shortened_by() const noexcept { return full_length() - n; }

    friend constexpr bool operator==(const code&, const code&) = default;
    friend std::ostream& operator<<(std::ostream& out, const code& c) {
        return out << "RS(" << c.n << ',' << c.k << ") over GF(2^" << c.m << ") mod 0x" << std::hex << c.polynomial
                   << std::dec << ", first root alpha^" << c.first_root;
    }
};

enum class algorithm { berlekamp_massey, euclid };

namespace detail {

// What an encoder and a decoder share: the code, its field and the full
// code's parameters.
struct code_frame {
    keldi::code shape;
    keldi::field field;
    int32_t n;     // full length 2^m - 1
    int32_t k;     // full message length n - (shape.n - shape.k)
    int32_t pad;   // leading zero symbols the shortened word leaves out
    uint8_t root;  // alpha^first_root, the value the C functions take
};

inline code_frame frame_of(const code& c) {
    if (c.m < 2 || c.m > 8) fail(status::out_of_range, "keldi::code: m must be 2..8");
    keldi::field f(c.m, c.polynomial);
    const int full = c.full_length();
    if (c.n < 2 || c.n > full) fail(status::out_of_range, "keldi::code: n must be 2..2^m-1");
    if (c.k < 1 || c.k >= c.n) fail(status::out_of_range, "keldi::code: k must be 1..n-1");
    if (c.first_root < 0 || c.first_root >= full) {
        fail(status::out_of_range, "keldi::code: first_root must be an exponent 0..2^m-2");
    }
    const uint8_t root = f.alpha_pow(c.first_root).value();
    return code_frame{c, f, full, full - (c.n - c.k), full - c.n, root};
}

// An encoder's or decoder's C context, on the heap at a fixed address, with
// the code it was made for.
struct coder_state {
    code_frame frame;
    object_buffer context;
};

// Sizes and allocates the context of a coder for c; init(frame, buffer) then
// initialises it (and throws when it cannot).
template <class Init>
std::shared_ptr<const coder_state> make_coder(const code& c, Status (*get_size)(int32_t, int32_t, int32_t*),
                                              const char* what, Init init) {
    code_frame fr = frame_of(c);
    int32_t size = 0;
    check(get_size(fr.n, fr.k, &size), what);
    object_buffer buffer = allocate(size);
    init(fr, buffer);
    return std::make_shared<const coder_state>(coder_state{std::move(fr), std::move(buffer)});
}

// Upper bound of the decoders' work buffers (both solvers, every code); the
// constructor checks it against the library's own figure.
inline constexpr int32_t max_decode_work = 4096;

}  // namespace detail

// A systematic encoder for one code. Read-only after construction: share it
// (or copies of it) between threads freely.
class encoder {
public:
    // Throws std::system_error (status::out_of_range, status::bad_argument)
    // when the code does not exist.
    explicit encoder(const code& c) : state_(detail::make_coder(c, kelsRSEncodeGetSize_8u, "keldi::encoder", init)) {}

    const code& shape() const noexcept { return state_->frame.shape; }
    const field& field_of() const noexcept { return state_->frame.field; }

    // codeword (n symbols) = message (k symbols) followed by its parity. The
    // spans may be the same memory. Throws status::bad_argument for a wrong
    // length, status::out_of_range for a symbol not below 2^m; nothing is
    // written then.
    void encode(std::span<const uint8_t> message, std::span<uint8_t> codeword) const {
        const auto& fr = state_->frame;
        if (codeword.size() != static_cast<std::size_t>(fr.shape.n)) {
            detail::fail(status::bad_argument, "keldi::encoder::encode: codeword length is not n");
        }
        std::array<uint8_t, 255> full{};
        encode_full(message, full);
        std::copy_n(full.begin() + fr.pad, fr.shape.n, codeword.begin());
    }
    // parity (n - k symbols) for message (k symbols).
    void append_parity(std::span<const uint8_t> message, std::span<uint8_t> parity) const {
        const auto& fr = state_->frame;
        if (parity.size() != static_cast<std::size_t>(fr.n - fr.k)) {
            detail::fail(status::bad_argument, "keldi::encoder::append_parity: parity length is not n - k");
        }
        std::array<uint8_t, 255> full{};
        encode_full(message, full);
        std::copy_n(full.begin() + fr.k, fr.n - fr.k, parity.begin());
    }
    std::vector<uint8_t> encode(std::span<const uint8_t> message) const {
        std::vector<uint8_t> codeword(static_cast<std::size_t>(shape().n));
        encode(message, codeword);
        return codeword;
    }

private:
    static void init(const detail::code_frame& fr, const detail::object_buffer& buffer) {
        detail::check(kelsRSEncodeInit_8u(fr.n, fr.k, fr.field.context(), fr.root, detail::as<RSEncodeContext_8u>(buffer)),
                      "keldi::encoder");
    }

    // Encodes the zero-padded message into the full code's word.
    void encode_full(std::span<const uint8_t> message, std::array<uint8_t, 255>& full) const {
        const auto& fr = state_->frame;
        if (message.size() != static_cast<std::size_t>(fr.shape.k)) {
            detail::fail(status::bad_argument, "keldi::encoder: message length is not k");
        }
        std::array<uint8_t, 255> padded{};
        std::copy(message.begin(), message.end(), padded.begin() + fr.pad);
        std::array<uint8_t, 2 * 255> work;
        detail::check(kelsRSEncode_8u(padded.data(), full.data(), detail::as<const RSEncodeContext_8u>(state_->context),
                                      work.data()),
                      "keldi::encoder: a message symbol is not below 2^m");
    }

    std::shared_ptr<const detail::coder_state> state_;
};

// The outcome of one decode.
class decode_result {
public:
    // status::ok (the word is now a codeword) or status::decode_failure (the
    // word was left as given).
    status outcome = status::decode_failure;
    // Symbols the decoder changed, erased ones included; 0 on failure.
    int corrected = 0;

    // Their positions in the caller's word, increasing.
    std::span<const int> positions() const noexcept {
        return {positions_.data(), static_cast<std::size_t>(corrected)};
    }
    explicit operator bool() const noexcept { return outcome == status::ok; }

private:
    friend class decoder;
    std::array<int, 255> positions_{};
};

// An errors-and-erasures decoder for one code. Read-only after construction:
// share it (or copies of it) between threads freely.
class decoder {
public:
    explicit decoder(const code& c) : state_(detail::make_coder(c, kelsRSDecodeGetSize_8u, "keldi::decoder", init)) {}

    const code& shape() const noexcept { return state_->frame.shape; }
    const field& field_of() const noexcept { return state_->frame.field; }

    // Corrects word (n symbols) in place, nu errors and e erasures whenever
    // 2 nu + e <= n - k. erasures lists positions of word (0..n-1) known to be
    // unreliable; an erased symbol may hold any value. A word that cannot be
    // corrected is left as given and reported in the result. Beyond the
    // capability a decode may also succeed with another codeword than the
    // one sent. Throws std::system_error for a wrong length or more than
    // n - k erasures (status::bad_argument), an erasure position outside the
    // word (status::bad_argument) and, for m < 8, a symbol not below 2^m
    // that is not erased (status::out_of_range); nothing is written then. Listing a position
    // twice makes the decode of a damaged word fail (a codeword comes back
    // unchanged and ok).
    decode_result decode(std::span<uint8_t> word, std::span<const int> erasures = {},
                         algorithm a = algorithm::berlekamp_massey) const {
        const auto& fr = state_->frame;
        if (word.size() != static_cast<std::size_t>(fr.shape.n)) {
            detail::fail(status::bad_argument, "keldi::decoder::decode: word length is not n");
        }
        if (erasures.size() > static_cast<std::size_t>(fr.n - fr.k)) {
            detail::fail(status::bad_argument, "keldi::decoder::decode: more erasures than parity symbols");
        }
        std::array<int32_t, 255> shifted{};
        for (std::size_t i = 0; i < erasures.size(); ++i) {
            if (erasures[i] < 0 || erasures[i] >= fr.shape.n) {
                detail::fail(status::bad_argument, "keldi::decoder::decode: erasure position outside the word");
            }
            shifted[i] = erasures[i] + fr.pad;
        }
        std::array<uint8_t, 255> full{};
        std::copy(word.begin(), word.end(), full.begin() + fr.pad);
        std::array<uint8_t, detail::max_decode_work> work;
        const auto* context = detail::as<const RSDecodeContext_8u>(state_->context);
        const int32_t count = static_cast<int32_t>(erasures.size());
        const Status s = a == algorithm::euclid ? kelsRSDecodeEE_8u(shifted.data(), count, full.data(), context, work.data())
                                                : kelsRSDecodeBM_8u(shifted.data(), count, full.data(), context, work.data());
        decode_result r;
        if (s == STATUS_DECODE_FAILURE) return r;
        detail::check(s, "keldi::decoder::decode: a symbol is not below 2^m");
        // A codeword of the full code with a nonzero symbol where the shortened
        // code has its implied zeros is not a codeword of the shortened code.
        if (std::any_of(full.begin(), full.begin() + fr.pad, [](uint8_t v) { return v != 0; })) return r;
        r.outcome = status::ok;
        for (int i = 0; i < fr.shape.n; ++i) {
            const uint8_t v = full[static_cast<std::size_t>(fr.pad + i)];
            if (word[static_cast<std::size_t>(i)] != v) {
                r.positions_[static_cast<std::size_t>(r.corrected++)] = i;
                word[static_cast<std::size_t>(i)] = v;
            }
        }
        return r;
    }
    decode_result decode(std::span<uint8_t> word, std::initializer_list<int> erasures,
                         algorithm a = algorithm::berlekamp_massey) const {
        return decode(word, std::span<const int>(erasures.begin(), erasures.size()), a);
    }

private:
    static void init(const detail::code_frame& fr, const detail::object_buffer& buffer) {
        auto* context = detail::as<RSDecodeContext_8u>(buffer);
        detail::check(kelsRSDecodeInit_8u(fr.n, fr.k, fr.field.context(), fr.root, context), "keldi::decoder");
        int32_t bm = 0, ee = 0;
        detail::check(kelsRSDecodeBMGetBufferSize_8u(context, &bm), "keldi::decoder");
        detail::check(kelsRSDecodeEEGetBufferSize_8u(context, &ee), "keldi::decoder");
        if (bm > detail::max_decode_work || ee > detail::max_decode_work) {
            detail::fail(status::out_of_range, "keldi::decoder: work buffer larger than this header allows");
        }
    }

    std::shared_ptr<const detail::coder_state> state_;
};

}  // namespace keldi

#endif  // KELDI_HPP
