// The batch coder (keldi/batch.hpp) as it ships: libkeldibatch.so.7 on Linux,
// the static archive on Windows, at the level this processor gets. Encoded
// rows against keldi::encoder column by column; syndromes zero on codewords
// and, on damaged words, equal to the received polynomial evaluated at each
// root (Horner over a product table from keldi::element, and keldi::polynomial
// for a few columns); damaged_columns against the columns damaged. Over
// primitive and non-primitive field polynomials, first roots 0, 1 and 120,
// full and shortened codes, 2 to 128 parity rows and widths around every
// register multiple, with every row at an odd address between canaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keldi/batch.hpp"
#include "support/cxx_test_support.h"
#include "support/test_support.h"

using keldi_test::Guarded;
using keldi_test::thrown;

namespace {

// `count` rows of `width` bytes, row i at an odd offset from a 16-byte
// boundary, each between canaries.
class Rows {
public:
    Rows(std::size_t count, std::size_t width, uint8_t fill = 0xA5) {
        for (std::size_t i = 0; i < count; ++i) {
            rows_.push_back(std::make_unique<Guarded>(width, 1 + 2 * (i % 8), fill));
            ptrs_.push_back(rows_.back()->data());
            cptrs_.push_back(rows_.back()->data());
        }
    }
    std::size_t size() const { return rows_.size(); }
    uint8_t* operator[](std::size_t i) { return ptrs_[i]; }
    std::span<uint8_t* const> out() const { return ptrs_; }
    std::span<const uint8_t* const> in() const { return cptrs_; }
    bool intact() const {
        return std::all_of(rows_.begin(), rows_.end(), [](const auto& r) { return r->intact(); });
    }

private:
    std::vector<std::unique_ptr<Guarded>> rows_;
    std::vector<uint8_t*> ptrs_;
    std::vector<const uint8_t*> cptrs_;
};

// The received rows: the data rows then the parity rows.
std::vector<const uint8_t*> received(const Rows& data, const Rows& parity) {
    std::vector<const uint8_t*> r(data.in().begin(), data.in().end());
    r.insert(r.end(), parity.in().begin(), parity.in().end());
    return r;
}

// Products of a field from keldi::element, once per polynomial.
const std::array<std::array<uint8_t, 256>, 256>& products(unsigned polynomial) {
    static std::map<unsigned, std::array<std::array<uint8_t, 256>, 256>> tables;
    auto [it, fresh] = tables.try_emplace(polynomial);
    if (fresh) {
        const keldi::field f(8, polynomial);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b) it->second[a][b] = (f(a) * f(b)).value();
    }
    return it->second;
}

struct Shape {
    unsigned polynomial;
    int n, k, first_root;
};

keldi::code codeOf(const Shape& s) { return keldi::code{8, s.polynomial, s.n, s.k, s.first_root}; }

std::string shapeName(const ::testing::TestParamInfo<Shape>& info) {
    const Shape& s = info.param;
    char name[64];
    std::snprintf(name, sizeof name, "p%X_n%d_k%d_r%d", s.polynomial, s.n, s.k, s.first_root);
    return name;
}

// n - k of 2, 4, 16, 32, 64 and 128; full and shortened; 0x11B is
// irreducible but not primitive (its alpha is not x).
const Shape kShapes[] = {
    {0x11D, 255, 223, 1}, {0x12D, 255, 251, 0}, {0x187, 255, 253, 120}, {0x11D, 204, 188, 0},
    {0x12B, 255, 191, 1}, {0x14D, 200, 72, 120}, {0x1F5, 255, 127, 0},  {0x11B, 100, 68, 1},
    {0x163, 40, 24, 120}, {0x1CF, 255, 239, 1},  {0x171, 70, 6, 0},     {0x1E7, 3, 1, 1},
};

const std::size_t kWidths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000, 4096 + 3};

class BatchCodes : public ::testing::TestWithParam<Shape> {};

TEST_P(BatchCodes, EncodeSyndromesAndDamagedColumnsAgainstTheCodeItself) {
    const Shape s = GetParam();
    const keldi::code code = codeOf(s);
    const keldi::batch::row_coder coder(code);
    const keldi::encoder encoder(code);
    const keldi::field f(8, s.polynomial);
    const auto& mul = products(s.polynomial);
    const std::size_t n = static_cast<std::size_t>(s.n), k = static_cast<std::size_t>(s.k), d = n - k;
    std::vector<uint8_t> beta(d);
    for (std::size_t j = 0; j < d; ++j) beta[j] = f.alpha_pow(s.first_root + static_cast<int>(j)).value();
    EXPECT_EQ(coder.shape(), code);

    for (std::size_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        auto rng = keldi_test::seededRng(shapeName({s, 0}) + " width " + std::to_string(width), 7100 + width);
        Rows data(k, width), parity(d, width), syn(d, width, 0x5A), scratch(d, width, 0x3C);
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t c = 0; c < width; ++c) data[i][c] = static_cast<uint8_t>(rng());

        coder.encode(data.in(), parity.out(), width);
        ASSERT_TRUE(parity.intact() && data.intact());
        std::vector<uint8_t> message(k), expected(d);
        for (std::size_t c = 0; c < width; ++c) {
            for (std::size_t i = 0; i < k; ++i) message[i] = data[i][c];
            encoder.append_parity(message, expected);
            for (std::size_t u = 0; u < d; ++u)
                ASSERT_EQ(parity[u][c], expected[u]) << "parity row " << u << ", column " << c;
        }

        const std::vector<const uint8_t*> rows = received(data, parity);
        coder.syndromes(rows, syn.out(), width);
        ASSERT_TRUE(syn.intact());
        for (std::size_t j = 0; j < d; ++j)
            for (std::size_t c = 0; c < width; ++c) ASSERT_EQ(syn[j][c], 0) << "codeword column " << c;
        std::vector<uint8_t> clean(width, 0xEE);
        EXPECT_EQ(coder.damaged_columns(rows, scratch.out(), clean, width), 0u);
        EXPECT_EQ(clean, std::vector<uint8_t>(width, 0));

        // Damage about a third of the columns, the first and last among
        // them, in 1 to 3 symbols each: never a codeword, as fewer than
        // n - k + 1 symbols differ.
        std::vector<uint8_t> damaged(width);
        for (std::size_t c = 0; c < width; ++c) damaged[c] = c == 0 || c + 1 == width || rng() % 3 == 0;
        for (std::size_t c = 0; c < width; ++c) {
            if (!damaged[c]) continue;
            const std::size_t symbols = 1 + rng() % std::min<std::size_t>(3, d);
            for (std::size_t e = 0; e < symbols; ++e) {
                const std::size_t i = rng() % n;
                uint8_t* row = i < k ? data[i] : parity[i - k];
                row[c] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
        }
        coder.syndromes(rows, syn.out(), width);
        ASSERT_TRUE(syn.intact());
        std::size_t count = 0;
        for (std::size_t c = 0; c < width; ++c) {
            bool nonzero = false;
            if (!damaged[c]) {
                for (std::size_t j = 0; j < d; ++j) ASSERT_EQ(syn[j][c], 0) << "codeword column " << c;
                continue;
            }
            for (std::size_t j = 0; j < d; ++j) {
                uint8_t v = 0;  // Horner: sum of rows[i][c] * beta^(n-1-i)
                for (std::size_t i = 0; i < n; ++i) v = mul[v][beta[j]] ^ rows[i][c];
                ASSERT_EQ(syn[j][c], v) << "syndrome " << j << ", column " << c;
                nonzero |= v != 0;
            }
            // A column whose damage cancelled out is a codeword again.
            count += nonzero;
            if (!nonzero) damaged[c] = 0;
        }
        for (std::size_t c : {std::size_t{0}, width - 1}) {
            std::vector<uint8_t> low_first(n);
            for (std::size_t i = 0; i < n; ++i) low_first[n - 1 - i] = rows[i][c];
            const keldi::polynomial received_poly(f, low_first);
            for (std::size_t j = 0; j < d; ++j) ASSERT_EQ(syn[j][c], received_poly(f(beta[j])).value());
        }

        std::vector<uint8_t> marks(width, 0xEE);
        EXPECT_EQ(coder.damaged_columns(rows, scratch.out(), marks, width), count);
        EXPECT_EQ(marks, damaged);
        ASSERT_TRUE(scratch.intact());
        for (std::size_t j = 0; j < d; ++j)
            ASSERT_EQ(std::memcmp(scratch[j], syn[j], width), 0) << "scratch holds the syndromes, row " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BatchCodes, ::testing::ValuesIn(kShapes), shapeName);

TEST(BatchCoder, ReportsItsLevel) {
    const std::string level = keldi::batch::level_name();
    std::cout << "[ batch    ] level: " << level << std::endl;
    EXPECT_TRUE(level == "avx2" || level == "ssse3" || level == "scalar") << level;
}

TEST(BatchCoder, RejectsCodesAsTheEncoderDoes) {
    using keldi::status;
    const struct {
        keldi::code code;
        status expected;
    } cases[] = {
        {{4, 0x13, 15, 11, 0}, status::out_of_range},   // not GF(2^8)
        {{8, 0x11D, 256, 223, 0}, status::out_of_range},
        {{8, 0x11D, 255, 255, 0}, status::out_of_range},
        {{8, 0x11D, 255, 223, 255}, status::out_of_range},
        {{8, 0x11C, 255, 223, 0}, status::bad_argument},  // reducible
        {{8, 0x1D, 255, 223, 0}, status::bad_argument},   // not of degree 8
    };
    for (const auto& c : cases) EXPECT_EQ(thrown([&] { keldi::batch::row_coder coder(c.code); }), c.expected) << c.code;
}

TEST(BatchCoder, WrongRowCountsThrowAndWriteNothing) {
    const keldi::batch::row_coder coder(keldi::code{8, 0x11D, 20, 16, 0});
    constexpr std::size_t width = 40;
    Rows rows(21, width, 0x11), out(5, width, 0x22);
    std::vector<uint8_t> marks(width, 0x33);
    auto in = [&](std::size_t count) { return rows.in().first(count); };
    auto to = [&](std::size_t count) { return out.out().first(count); };
    using keldi::status;
    EXPECT_EQ(thrown([&] { coder.encode(in(15), to(4), width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.encode(in(17), to(4), width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.encode(in(16), to(5), width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.syndromes(in(19), to(4), width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.syndromes(in(20), to(3), width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.damaged_columns(in(21), to(4), marks, width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.damaged_columns(in(20), to(5), marks, width); }), status::bad_argument);
    EXPECT_EQ(thrown([&] { coder.damaged_columns(in(20), to(4), std::span(marks).first(width - 1), width); }),
              status::bad_argument);
    for (std::size_t j = 0; j < out.size(); ++j)
        EXPECT_TRUE(std::all_of(out[j], out[j] + width, [](uint8_t v) { return v == 0x22; })) << j;
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](uint8_t v) { return v == 0x33; }));

    // Width 0 is a call with nothing to do.
    coder.encode(in(16), to(4), 0);
    EXPECT_EQ(coder.damaged_columns(in(20), to(4), std::span<uint8_t>(), 0), 0u);
    EXPECT_TRUE(out.intact() && rows.intact());
}

// One coder, and a copy of it, used by several threads at once, each on its
// own columns (the rows offset to them): the same bytes as one call.
TEST(BatchCoder, SharedBetweenThreads) {
    const keldi::batch::row_coder coder(keldi::code{8, 0x11D, 255, 223, 1});
    const keldi::batch::row_coder copy = coder;
    constexpr std::size_t width = 4 * 1111, k = 223, d = 32;
    auto rng = keldi_test::seededRng("batch threads", 4242);
    Rows data(k, width), whole(d, width), split(d, width);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t c = 0; c < width; ++c) data[i][c] = static_cast<uint8_t>(rng());
    coder.encode(data.in(), whole.out(), width);

    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::size_t begin = t * width / 4, count = width / 4;
            std::vector<const uint8_t*> in(k);
            std::vector<uint8_t*> out(d);
            for (std::size_t i = 0; i < k; ++i) in[i] = data.in()[i] + begin;
            for (std::size_t j = 0; j < d; ++j) out[j] = split[j] + begin;
            (t % 2 ? copy : coder).encode(in, out, count);
        });
    }
    for (auto& t : threads) t.join();
    for (std::size_t j = 0; j < d; ++j) EXPECT_EQ(std::memcmp(whole[j], split[j], width), 0) << j;
}

}  // namespace
