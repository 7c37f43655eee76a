// The C++ layer (keldi.hpp) over the shipped library: statuses and their
// category, fields, elements and polynomials as values, and the encoder and
// decoder for full and shortened codes, including the cases the layer itself
// decides (lengths, erasure lists, a correction into a shortened code's
// implied zeros, what a result reports).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "keldi.hpp"
#include "support/cxx_test_support.h"
#include "support/test_support.h"

using keldi_test::randomPositions;
using keldi_test::randomSymbols;
using keldi_test::seededRng;
using keldi_test::slowMul;
using keldi_test::thrown;

TEST(CxxStatus, CategoryAndMessages) {
    const struct {
        keldi::status s;
        const char* text;
    } cases[] = {{keldi::status::ok, "success"},
                 {keldi::status::decode_failure, "the received word cannot be corrected"},
                 {keldi::status::divide_by_zero, "division by zero"},
                 {keldi::status::negative_shift, "a negative shift count"}};
    for (const auto& c : cases) {
        const std::error_code ec = c.s;  // implicit through is_error_code_enum
        EXPECT_EQ(ec.category().name(), std::string("keldi"));
        EXPECT_EQ(ec.message(), c.text);
        // The cast goes by numeric value, so this also ties the C++ enumerators to the C ones: if
        // their numbers drifted apart, the two texts would differ.
        EXPECT_STREQ(keldiStatusText(static_cast<Status>(c.s)), c.text);
    }
    EXPECT_STREQ(keldiStatusText(-1), "unknown status");
    // Every status the header names has its own message.
    std::set<std::string> texts;
    for (Status s : {STATUS_OK, STATUS_NO_MEMORY, STATUS_BAD_ARGUMENT, STATUS_DECODE_FAILURE, STATUS_OUT_OF_RANGE,
                     STATUS_NULL_POINTER, STATUS_DIVIDE_BY_ZERO, STATUS_DEST_TOO_SMALL, STATUS_CONTEXT_MISMATCH,
                     STATUS_NEGATIVE_SHIFT}) {
        texts.insert(keldiStatusText(s));
    }
    // The set drops duplicates, so ten entries mean ten different texts; two statuses sharing one
    // would leave nine. The next line rules out that one of them fell through to the fallback
    // text.
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.count("unknown status"), 0u);
}

// The status tells which rule was broken: a degree outside 1 to 8 is out_of_range, a polynomial
// that does not fit the degree is bad_argument. 0x211 has the right degree for m = 9, so that row
// is refused for m alone.
TEST(CxxField, InvalidParametersThrow) {
    const struct {
        int m;
        unsigned poly;
        keldi::status expected;
    } cases[] = {
        {0, 0x3, keldi::status::out_of_range},    {9, 0x211, keldi::status::out_of_range},
        {8, 0x1D, keldi::status::bad_argument},   // no x^8 term
        {4, 0x113, keldi::status::bad_argument},  // a term above x^4
        {8, 0x11C, keldi::status::bad_argument},  // divisible by x
        {4, 0x15, keldi::status::bad_argument},   // x^4 + x^2 + 1 = (x^2 + x + 1)^2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] { keldi::field f(c.m, c.poly); }), c.expected) << c.m << " 0x" << std::hex << c.poly;
    }
}

TEST(CxxField, DefaultPolynomialsArePrimitive) {
    const keldi::field gf2(1, 0x3);
    for (int m = 1; m <= 8; ++m) {
        const unsigned p = keldi::field::default_polynomial(m);
        std::vector<uint8_t> bits;
        // Unpacks the mask lowest coefficient first, the order the polynomial constructor takes:
        // 0x11D becomes {1, 0, 1, 1, 1, 0, 0, 0, 1}.
        for (int i = 0; i <= m; ++i) bits.push_back(static_cast<uint8_t>((p >> i) & 1));
        // The library's primitivity test answers 0 for both degree-1
        // polynomials over GF(2); x + 1 is irreducible all the same.
        const keldi::polynomial p2(gf2, bits);
        EXPECT_TRUE(m == 1 ? p2.is_irreducible() : p2.is_primitive()) << m;
        const keldi::field f(m, p);
        // Modulo x + 1, x equals 1, so in GF(2) the generator is 1. In the larger fields x is the
        // mask with bit 1 set, which is 2.
        EXPECT_EQ(f.alpha().value(), m == 1 ? 1 : 2) << m;  // x itself is primitive
    }
    EXPECT_EQ(thrown([] { keldi::field::default_polynomial(9); }), keldi::status::out_of_range);
}

// Every product and quotient in two fields against the bit-serial oracle;
// pow, inv and log against each other.
TEST(CxxElement, ArithmeticAgainstOracle) {
    for (const auto& [m, poly] : {std::pair{4, 0x13u}, std::pair{8, 0x11Du}}) {
        const keldi::field f(m, poly);
        // Elements of f and same are combined below, so the check for matching fields must compare
        // what the fields are and not which object an element came from.
        const keldi::field same(m, poly);  // a second object of the same field mixes freely
        for (unsigned a = 0; a < f.order(); ++a) {
            for (unsigned b = 0; b < f.order(); ++b) {
                const keldi::element x = f(a), y = same(b);
                ASSERT_EQ((x * y).value(), slowMul(uint8_t(a), uint8_t(b), poly, m));
                ASSERT_EQ((x + y).value(), a ^ b);
                // Adding and subtracting are both XOR in a field of characteristic 2, so the two
                // results have to be the same element.
                ASSERT_EQ(x - y, x + y);
                if (b != 0) {
                    ASSERT_EQ((x / y) * y, x);
                }
            }
            const keldi::element x = f(a);
            // Zero has neither an inverse nor a logarithm, so the checks below start at 1;
            // ErrorsThrow covers what zero does.
            if (a == 0) continue;
            EXPECT_EQ(x * x.inv(), f.one());
            EXPECT_EQ(f.alpha_pow(x.log()), x);
            EXPECT_EQ(x.pow(-3) * x.pow(3), f.one());
        }
        // A negative exponent counts backwards round the cyclic group, so alpha^-1 is the inverse
        // of alpha.
        EXPECT_EQ(f.alpha_pow(-1), f.alpha().inv());
        EXPECT_EQ(-f(3), f(3));
    }
}

TEST(CxxElement, ErrorsThrow) {
    // Both fields have 16 elements and differ in the polynomial alone. The value 3 is valid in
    // each, so multiplying f(3) by g(3) can fail on nothing but the mismatch.
    const keldi::field f(4, 0x13), g(4, 0x19);
    EXPECT_EQ(thrown([&] { (void)f(16); }), keldi::status::out_of_range);
    EXPECT_EQ(thrown([&] { (void)(f(3) / f(0)); }), keldi::status::divide_by_zero);
    EXPECT_EQ(thrown([&] { (void)f(0).inv(); }), keldi::status::divide_by_zero);
    EXPECT_EQ(thrown([&] { (void)f(0).log(); }), keldi::status::bad_argument);
    EXPECT_EQ(thrown([&] { (void)(f(3) * g(3)); }), keldi::status::context_mismatch);
    // Unlike inv(), pow with a negative exponent does not throw for zero; it returns zero.
    EXPECT_EQ(f(0).pow(-2), f(0));
    std::ostringstream out;
    // The value must come out as a decimal number. A uint8_t sent straight to the stream would be
    // written as the character with code 11.
    out << f(11);
    EXPECT_EQ(out.str(), "11");
}

TEST(CxxPolynomial, ValuesAndPrinting) {
    const keldi::field f(8, 0x11D);
    const keldi::polynomial a(f, {1, 1}), b(f, {2, 1});  // x + 1, x + 2
    const keldi::polynomial p = a * b;
    // Coefficients run from the constant term up. The constant is 1 * 2 = 2, the x term is 2 + 1 =
    // 3 by XOR, and the x^2 term is 1.
    EXPECT_EQ(p, keldi::polynomial(f, {2, 3, 1}));
    std::ostringstream out;
    out << p << " | " << keldi::polynomial(f) << " | " << keldi::polynomial(f, {0, 1, 0, 0});
    // Zero terms and a coefficient of 1 before x are left out, trailing zero coefficients do not
    // raise the degree, and the zero polynomial prints as 0.
    EXPECT_EQ(out.str(), "x^2 + 3x + 2 | 0 | x");
    EXPECT_EQ(keldi::polynomial(f, {5, 0, 0}).degree(), 0);  // normalised on construction
    // The derivative of x^2 is 2x, which means x + x and cancels in characteristic 2, so the
    // constant 3 from the middle term is all that remains.
    EXPECT_EQ(p.derivative(), keldi::polynomial(f, {3}));
    // Minus and plus are the same here, so the factors x + 1 and x + 2 vanish at 1 and at 2.
    EXPECT_EQ(p(f(1)), f(0));
    EXPECT_EQ(p(f(2)), f(0));
    const auto roots = p.roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], f(1));
    EXPECT_EQ(roots[1], f(2));
    EXPECT_EQ((p << 3) >> 3, p);
    // A right shift drops the coefficients below the shift count. p has degree 2, so a shift by 5
    // leaves the zero polynomial and is no error.
    EXPECT_EQ(p >> 5, keldi::polynomial(f));
    EXPECT_EQ(keldi::polynomial::monomial(f, 2) + keldi::polynomial(f, {2, 3}), p);
    EXPECT_EQ(f(7) * a, keldi::polynomial(f, {7, 7}));
    // A copy is its own object.
    keldi::polynomial c = p;
    // Adding x + 1 to {2, 3, 1} flips the low bit of the two lowest coefficients and gives {3, 2,
    // 1}. If the copy shared storage with p, the check on p after this would fail.
    c += a;
    EXPECT_EQ(p, keldi::polynomial(f, {2, 3, 1}));
    EXPECT_EQ(c, keldi::polynomial(f, {3, 2, 1}));
}

TEST(CxxPolynomial, DivisionGcdAndTests) {
    auto rng = seededRng("CxxPolynomial.DivisionGcdAndTests", 20261224);
    const keldi::field f(8, 0x11D);
    for (int trial = 0; trial < 200; ++trial) {
        // These are upper bounds on the degrees, since the random leading coefficients may be
        // zero. For the same reason b can turn out to be the zero polynomial, which is skipped
        // because dividing by it throws.
        const int da = static_cast<int>(rng() % 20), db = static_cast<int>(rng() % 12);
        const keldi::polynomial a(f, randomSymbols(rng, static_cast<std::size_t>(da + 1), 256));
        const keldi::polynomial b(f, randomSymbols(rng, static_cast<std::size_t>(db + 1), 256));
        if (b.is_zero()) continue;
        const auto [q, r] = divmod(a, b);
        ASSERT_EQ(q * b + r, a) << trial;
        // Together with q * b + r == a this pins down the division: the identity alone would also
        // hold for q = 0 and r = a. The zero remainder is accepted separately, without asking for
        // its degree.
        ASSERT_TRUE(r.is_zero() || r.degree() < b.degree()) << trial;
        // gcd(a * c, b * c) is a multiple of c.
        const keldi::polynomial c(f, {static_cast<uint8_t>(rng() % 255 + 1), 1});
        // a and b may share factors of their own, so g can be larger than c. The test therefore
        // asks for a zero remainder and not for equality with c.
        const keldi::polynomial g = gcd(a * c, b * c);
        ASSERT_TRUE((g % c).is_zero()) << trial;
    }
    const keldi::field gf2(1, 0x3);
    EXPECT_TRUE(keldi::polynomial(gf2, {1, 0, 1, 1, 1, 0, 0, 0, 1}).is_primitive());     // 0x11D
    EXPECT_TRUE(keldi::polynomial(gf2, {1, 1, 0, 1, 1, 0, 0, 0, 1}).is_irreducible());   // 0x11B
    EXPECT_FALSE(keldi::polynomial(gf2, {1, 1, 0, 1, 1, 0, 0, 0, 1}).is_primitive());    // its x has order 51
    EXPECT_FALSE(keldi::polynomial(gf2, {1, 0, 1, 0, 1}).is_irreducible());              // (x^2 + x + 1)^2
    EXPECT_EQ(thrown([&] { (void)(keldi::polynomial(f, {1, 1}) / keldi::polynomial(f)); }),
              keldi::status::divide_by_zero);
    EXPECT_EQ(thrown([&] { keldi::polynomial(keldi::field(4, 0x13), {3, 16}); }), keldi::status::out_of_range);
    EXPECT_EQ(thrown([&] { (void)(keldi::polynomial(f, {1}) << -1); }), keldi::status::negative_shift);
    EXPECT_EQ(thrown([&] { (void)(keldi::polynomial(f, {1}) + keldi::polynomial(gf2, {1})); }),
              keldi::status::context_mismatch);
}

// The values are m, field polynomial, n, k and first root. Encoder and decoder must refuse a bad
// code with the same status. For m = 8 the first root may not be -1 or 255, the latter being one
// past the highest exponent 254, and for m = 4 a length of 16 exceeds 2^4 - 1 = 15.
TEST(CxxCode, InvalidCodesThrow) {
    const struct {
        keldi::code c;
        keldi::status expected;
    } cases[] = {
        {{1, 0x3, 1, 0, 0}, keldi::status::out_of_range},       // no code over GF(2)
        {{8, 0x11D, 256, 200, 0}, keldi::status::out_of_range},  // longer than 2^m - 1
        {{8, 0x11D, 1, 0, 0}, keldi::status::out_of_range},
        {{8, 0x11D, 20, 20, 0}, keldi::status::out_of_range},    // no parity
        {{8, 0x11D, 20, 0, 0}, keldi::status::out_of_range},
        {{8, 0x11D, 255, 223, 255}, keldi::status::out_of_range},
        {{8, 0x11D, 255, 223, -1}, keldi::status::out_of_range},
        {{8, 0x11C, 255, 223, 0}, keldi::status::bad_argument},  // reducible field polynomial
        {{4, 0x13, 16, 8, 0}, keldi::status::out_of_range},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] { keldi::encoder e(c.c); }), c.expected) << c.c;
        EXPECT_EQ(thrown([&] { keldi::decoder d(c.c); }), c.expected) << c.c;
    }
}

// A shortened code's codewords are the full code's codewords with leading
// zeros, and the C++ encoder of the full code is the C encoder.
TEST(CxxEncoder, FullAndShortenedAgree) {
    auto rng = seededRng("CxxEncoder.FullAndShortenedAgree", 7);
    const keldi::code shapes[] = {{8, 0x11D, 255, 223, 1}, {8, 0x11D, 204, 188, 0}, {8, 0x12D, 30, 20, 1},
                                  {4, 0x13, 15, 11, 0},    {4, 0x13, 9, 5, 3},      {6, 0x43, 3, 1, 5}};
    for (const auto& shape : shapes) {
        const keldi::encoder shortened(shape);
        // The full code keeps the parity count and the first root, and so the same generator. For
        // n = 204, k = 188 there are 16 parity symbols, so the full code is (255, 239) and 51
        // symbols are left out.
        const keldi::encoder full(keldi::code{shape.m, shape.polynomial, shape.full_length(),
                                              shape.full_length() - shape.parity(), shape.first_root});
        const unsigned order = 1u << shape.m;
        for (int trial = 0; trial < 20; ++trial) {
            const auto message = randomSymbols(rng, static_cast<std::size_t>(shape.k), order);
            const auto codeword = shortened.encode(message);
            ASSERT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));
            std::vector<uint8_t> padded(static_cast<std::size_t>(shape.shortened_by()), 0);
            padded.insert(padded.end(), message.begin(), message.end());
            const auto fullCodeword = full.encode(padded);
            // The padding takes up the first shortened_by() symbols of the full codeword, so the
            // comparison starts behind it: at index 51 for the (204, 188) code. Message and parity
            // must both match from there.
            ASSERT_TRUE(std::equal(codeword.begin(), codeword.end(), fullCodeword.begin() + shape.shortened_by()))
                << shape;
            std::vector<uint8_t> parity(static_cast<std::size_t>(shape.parity()));
            shortened.append_parity(message, parity);
            ASSERT_TRUE(std::equal(parity.begin(), parity.end(), codeword.begin() + shape.k));
            // In place: the codeword span holding the message.
            std::vector<uint8_t> inPlace = message;
            // The filler stands where the parity belongs and must be overwritten. The remainder
            // keeps it inside the field: 0xEE is 238, which becomes 14 for order 16 and 46 for
            // order 64.
            inPlace.resize(static_cast<std::size_t>(shape.n), 0xEE % order);
            // Input and output overlap here: the message is the first k symbols of the
            // destination, and encoding must still read it correctly.
            shortened.encode(std::span<const uint8_t>(inPlace.data(), message.size()), inPlace);
            ASSERT_EQ(inPlace, codeword);
        }
    }
}

TEST(CxxEncoder, BadInputThrowsAndWritesNothing) {
    const keldi::encoder e(keldi::code{4, 0x13, 12, 8, 0});
    std::vector<uint8_t> message(8, 3), codeword(12, 0xAA), parity(4, 0xAA);
    EXPECT_EQ(thrown([&] { e.encode(std::span<const uint8_t>(message).first(7), codeword); }),
              keldi::status::bad_argument);
    EXPECT_EQ(thrown([&] { e.encode(message, std::span<uint8_t>(codeword).first(11)); }), keldi::status::bad_argument);
    EXPECT_EQ(thrown([&] { e.append_parity(message, std::span<uint8_t>(parity).first(3)); }),
              keldi::status::bad_argument);
    // The bad symbol sits in the middle of the message, so an encoder that wrote its output while
    // still checking the input would disturb the 0xAA filler compared below.
    message[5] = 16;  // not in GF(16)
    EXPECT_EQ(thrown([&] { e.encode(message, codeword); }), keldi::status::out_of_range);
    EXPECT_EQ(thrown([&] { e.append_parity(message, parity); }), keldi::status::out_of_range);
    EXPECT_EQ(codeword, std::vector<uint8_t>(12, 0xAA));
    EXPECT_EQ(parity, std::vector<uint8_t>(4, 0xAA));
}

// Within capability every word comes back as the codeword sent, and the
// result lists exactly the positions that changed, in the caller's numbering.
TEST(CxxDecoder, CorrectsWithinCapability) {
    auto rng = seededRng("CxxDecoder.CorrectsWithinCapability", 42);
    const keldi::code shapes[] = {{8, 0x11D, 255, 223, 1}, {8, 0x11D, 204, 188, 0}, {8, 0x12D, 18, 8, 1},
                                  {4, 0x13, 15, 9, 0},     {4, 0x13, 10, 4, 7},     {5, 0x25, 31, 19, 2}};
    for (const auto& shape : shapes) {
        const keldi::encoder enc(shape);
        const keldi::decoder dec(shape);
        const unsigned order = 1u << shape.m;
        for (int trial = 0; trial < 60; ++trial) {
            const int erasures = static_cast<int>(rng() % (shape.parity() + 1));
            // A decode is within capability while 2 * errors + erasures does not exceed the parity
            // count. With 32 parity symbols and 10 erasures, errors is drawn from 0 to 11, and 2 *
            // 11 + 10 = 32 uses all of it.
            const int errors = static_cast<int>(rng() % ((shape.parity() - erasures) / 2 + 1));
            const auto sent = enc.encode(randomSymbols(rng, static_cast<std::size_t>(shape.k), order));
            auto word = sent;
            const auto positions = randomPositions(rng, shape.n, errors + erasures);
            for (int i = 0; i < errors; ++i) {
                // The XOR value lies between 1 and order - 1. It is never zero, so the symbol
                // really changes, and it stays inside the field.
                word[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])] ^=
                    static_cast<uint8_t>(rng() % (order - 1) + 1);
            }
            const std::vector<int> erased(positions.begin() + errors, positions.end());
            // An erased symbol gets a random value that may happen to equal the one sent. That is
            // why changed is found by comparing word with sent and not by adding errors and
            // erasures.
            for (int p : erased) word[static_cast<std::size_t>(p)] = static_cast<uint8_t>(rng() % order);
            std::vector<int> changed;
            for (int i = 0; i < shape.n; ++i) {
                if (word[static_cast<std::size_t>(i)] != sent[static_cast<std::size_t>(i)]) changed.push_back(i);
            }
            for (auto a : {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid}) {
                // decode corrects in place, so each algorithm needs its own copy of the damaged
                // word.
                auto attempt = word;
                const keldi::decode_result r = dec.decode(attempt, erased, a);
                ASSERT_TRUE(r) << shape << " errors " << errors << " erasures " << erasures;
                ASSERT_EQ(attempt, sent) << shape;
                ASSERT_EQ(r.corrected, static_cast<int>(changed.size()));
                // changed was filled in rising order, so this also requires the reported positions
                // to be sorted. They count from the start of the shortened word, not of the full
                // code.
                ASSERT_TRUE(std::equal(changed.begin(), changed.end(), r.positions().begin(), r.positions().end()));
            }
        }
    }
}

// Beyond capability a decode either fails and leaves the word as given, or
// returns a codeword of the (shortened) code.
TEST(CxxDecoder, BeyondCapabilityNeverReturnsANonCodeword) {
    auto rng = seededRng("CxxDecoder.BeyondCapabilityNeverReturnsANonCodeword", 99);
    for (const auto& shape : {keldi::code{8, 0x11D, 40, 30, 0}, keldi::code{4, 0x13, 12, 6, 1}}) {
        const keldi::encoder enc(shape);
        const keldi::decoder dec(shape);
        const unsigned order = 1u << shape.m;
        int failures = 0;
        for (int trial = 0; trial < 300; ++trial) {
            auto word = enc.encode(randomSymbols(rng, static_cast<std::size_t>(shape.k), order));
            // This puts one to three errors more than can be corrected: 6 to 8 for the code with
            // 10 parity symbols, 4 to 6 for the one with 6.
            for (int p : randomPositions(rng, shape.n, shape.parity() / 2 + 1 + static_cast<int>(rng() % 3))) {
                word[static_cast<std::size_t>(p)] ^= static_cast<uint8_t>(rng() % (order - 1) + 1);
            }
            for (auto a : {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid}) {
                auto attempt = word;
                const auto r = dec.decode(attempt, {}, a);
                if (!r) {
                    ++failures;
                    ASSERT_EQ(attempt, word);
                    ASSERT_EQ(r.corrected, 0);
                    continue;
                }
                const std::vector<uint8_t> message(attempt.begin(), attempt.begin() + shape.k);
                // The code is systematic, so encoding the first k symbols again yields the one
                // codeword with that message. Equality shows that attempt is a codeword, though it
                // need not be the one sent.
                ASSERT_EQ(enc.encode(message), attempt) << shape;
            }
        }
        // Without a single failure the branch that checks for an untouched word would not have
        // run, and the test would say nothing about it.
        EXPECT_GT(failures, 0) << shape;
    }
}

// A word of a shortened code that is one error away from a codeword of the
// full code with a nonzero symbol among the left-out ones: the full decoder
// finds that codeword, which the shortened code does not have.
TEST(CxxDecoder, RefusesCorrectionIntoTheImpliedZeros) {
    auto rng = seededRng("CxxDecoder.RefusesCorrectionIntoTheImpliedZeros", 5);
    const keldi::code shape{8, 0x11D, 60, 50, 0};
    const keldi::encoder full(keldi::code{8, 0x11D, 255, 245, 0});
    const keldi::decoder dec(shape);
    for (int trial = 0; trial < 20; ++trial) {
        auto message = randomSymbols(rng, 245, 256);
        std::fill(message.begin(), message.begin() + shape.shortened_by(), 0);
        // One of the 255 - 60 = 195 leading symbols becomes nonzero. Cutting them off leaves 60
        // symbols that, read with zeros in front, are a single error away from a full codeword,
        // well within the five errors that 10 parity symbols can correct.
        message[rng() % static_cast<std::size_t>(shape.shortened_by())] = static_cast<uint8_t>(rng() % 255 + 1);
        const auto codeword = full.encode(message);
        std::vector<uint8_t> word(codeword.begin() + shape.shortened_by(), codeword.end());
        const auto given = word;
        for (auto a : {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid}) {
            // Both algorithms are given the same word without a fresh copy, which works because a
            // refused decode has to leave it as it was.
            const auto r = dec.decode(word, {}, a);
            EXPECT_FALSE(r);
            EXPECT_EQ(r.outcome, keldi::status::decode_failure);
            EXPECT_EQ(word, given);
        }
    }
}

TEST(CxxDecoder, BadInputThrowsAndWritesNothing) {
    const keldi::code shape{4, 0x13, 12, 6, 0};
    const keldi::decoder dec(shape);
    std::vector<uint8_t> word = keldi::encoder(shape).encode(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    // The word carries a real, correctable error. A decode that went ahead in spite of the bad
    // arguments would repair it and so fail the comparison with given.
    word[0] ^= 1;
    const auto given = word;
    const std::vector<int> seven(7, 0);
    const struct {
        std::vector<int> erasures;
        std::size_t length;
        keldi::status expected;
    } cases[] = {
        {{}, 11, keldi::status::bad_argument},     {{}, 13, keldi::status::bad_argument},
        {seven, 12, keldi::status::bad_argument},  // more erasures than parity symbols
        {{3, -1}, 12, keldi::status::bad_argument}, {{12}, 12, keldi::status::bad_argument},
    };
    auto longer = word;
    longer.push_back(0);
    for (const auto& c : cases) {
        // Lengths 11 and 12 are taken as a prefix of word. Length 13 needs the copy with an extra
        // symbol, since a span must not reach past the end of its vector.
        std::span<uint8_t> w = c.length <= word.size() ? std::span<uint8_t>(word).first(c.length) : std::span<uint8_t>(longer);
        EXPECT_EQ(thrown([&] { dec.decode(w, c.erasures); }), c.expected) << c.length;
        EXPECT_EQ(word, given);
    }
    word[4] = 16;  // not in GF(16)
    EXPECT_EQ(thrown([&] { dec.decode(word); }), keldi::status::out_of_range);
    EXPECT_EQ(word[4], 16);
    // A position listed twice fails rather than being half-counted.
    word = given;
    // Two erasures are within the six parity symbols and the position is in range, so this is
    // reported as a failed result and not thrown. The list of seven zeros above also repeats a
    // position, but its length is refused first.
    EXPECT_FALSE(dec.decode(word, {2, 2}));
    EXPECT_EQ(word, given);
}

// One decoder object shared by several threads, each with its own words.
TEST(CxxDecoder, SharedBetweenThreads) {
    const keldi::code shape{8, 0x11D, 255, 223, 0};
    const keldi::encoder enc(shape);
    const keldi::decoder dec(shape);
    std::vector<std::thread> threads;
    // Each thread writes its own element of bad, so the counters need no lock. The test reads them
    // after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto rng = seededRng("CxxDecoder.SharedBetweenThreads thread " + std::to_string(t), 1000 + t);
            for (int trial = 0; trial < 50; ++trial) {
                const auto sent = enc.encode(randomSymbols(rng, static_cast<std::size_t>(shape.k), 256));
                auto word = sent;
                // 16 errors are the most that 32 parity symbols can correct, and XOR with a
                // nonzero constant changes the symbol.
                for (int p : randomPositions(rng, shape.n, 16)) word[static_cast<std::size_t>(p)] ^= 0x5A;
                // Even trials use Berlekamp-Massey and odd ones Euclid, so each thread puts both
                // algorithms through the shared decoder.
                const auto r = dec.decode(word, {}, trial % 2 ? keldi::algorithm::euclid : keldi::algorithm::berlekamp_massey);
                if (!r || word != sent || r.corrected != 16) ++bad[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}
