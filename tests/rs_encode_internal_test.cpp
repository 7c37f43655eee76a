// The vector encoders against the plain long division: every level this
// processor runs, every field size m = 2..8, every n - k, several first roots
// and message shapes, every boundary between the vector encoders and every
// length of a sliced encoder's first block, and the aliasing cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "kernels/cpu.h"
#include "rs/encoder.h"
#include "support/composite_oracle.h"
#include "support/test_support.h"

namespace {

using keldi::CpuLevel;
using keldi_test::Guarded;
using keldi_test::TestField;

// An initialised encoder in a guarded area of exactly its size, at an odd
// address.
struct TestEncoder {
    Guarded bytes;
    TestEncoder(const TestField& f, int32_t k, uint8_t root) : bytes(contextSize(f.order() - 1, k), 1, 0) {
        EXPECT_EQ(rsEncodeInit(f.order() - 1, k, f.ctx(), root, ctx()), STATUS_OK);
    }
    RSEncodeContext_8u* ctx() { return reinterpret_cast<RSEncodeContext_8u*>(bytes.data()); }
    keldi::EncoderView view() { return keldi::viewEncoder(ctx()); }

private:
    static std::size_t contextSize(int32_t n, int32_t k) {
        int32_t size = 0;
        EXPECT_EQ(rsEncodeGetSize(n, k, &size), STATUS_OK);
        return static_cast<std::size_t>(size);
    }
};

// The levels above the scalar one that this processor runs.
std::vector<CpuLevel> vectorLevels() {
    std::vector<CpuLevel> levels = keldi_test::supportedLevels();
    levels.erase(levels.begin());
    return levels;
}

enum class Shape { Random, LeadingZeros, TrailingZeros, Top, Zero };

std::vector<uint8_t> message(Shape shape, int32_t k, int order, std::mt19937_64& rng) {
    std::vector<uint8_t> msg = keldi_test::randomSymbols(rng, static_cast<std::size_t>(k), order);
    const std::size_t cut = msg.size() / 2;
    switch (shape) {
        case Shape::LeadingZeros:
            std::fill(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(cut), 0);
            break;
        case Shape::TrailingZeros:
            std::fill(msg.end() - static_cast<std::ptrdiff_t>(cut), msg.end(), 0);
            break;
        case Shape::Top:
            std::fill(msg.begin(), msg.end(), static_cast<uint8_t>(order - 1));
            break;
        case Shape::Zero:
            std::fill(msg.begin(), msg.end(), 0);
            break;
        case Shape::Random:
            break;
    }
    return msg;
}

// The message, the codeword and the 2n - k byte work buffer, each in a
// guarded area of exactly its size at an odd address: under AddressSanitizer
// any access past one is reported.
template <class Encode>
std::vector<uint8_t> encodeExact(const std::vector<uint8_t>& msg, const keldi::EncoderView& e, Encode encode) {
    Guarded message(msg.size(), 1, 0);
    std::copy(msg.begin(), msg.end(), message.data());
    Guarded codeword(static_cast<std::size_t>(e.codeLength), 1, 0xEE);
    Guarded work(static_cast<std::size_t>(2 * e.codeLength - e.dataLength), 1, 0x5A);
    encode(message.data(), codeword.data(), work.data());
    return std::vector<uint8_t>(codeword.data(), codeword.data() + codeword.size());
}

std::vector<uint8_t> reference(const std::vector<uint8_t>& msg, const keldi::EncoderView& e) {
    return encodeExact(msg, e, [&](const uint8_t* m, uint8_t* c, uint8_t* w) { keldi::rsEncodeReference(m, c, e, w); });
}

std::vector<uint8_t> atLevel(CpuLevel level, const std::vector<uint8_t>& msg, const keldi::EncoderView& e) {
    return encodeExact(msg, e,
                       [&](const uint8_t* m, uint8_t* c, uint8_t* w) { keldi::rsEncodeAtLevel(level, m, c, e, w); });
}

TEST(RsEncodeInternal, VectorLevelsMatchTheDivisionForEveryFieldAndParityCount) {
    const auto levels = vectorLevels();
    std::cout << "[ level    ] processor: " << keldi::cpuLevelName(keldi::cpuLevel()) << std::endl;
    auto rng = keldi_test::seededRng("vector encoders", 0x4E4301);
    for (const keldi_test::FieldPoly& fc : keldi_test::codeFields()) {
        const TestField f(fc.m, fc.poly);
        const int32_t n = f.order() - 1;
        for (int32_t k = 1; k < n; ++k) {
            const uint8_t roots[] = {1, f.alpha(), static_cast<uint8_t>(1 + rng() % static_cast<uint64_t>(n))};
            for (uint8_t root : roots) {
                TestEncoder enc(f, k, root);
                const keldi::EncoderView e = enc.view();
                for (Shape shape : {Shape::Random, Shape::LeadingZeros, Shape::TrailingZeros, Shape::Top}) {
                    const auto msg = message(shape, k, f.order(), rng);
                    const auto expected = reference(msg, e);
                    ASSERT_TRUE(std::equal(msg.begin(), msg.end(), expected.begin()));
                    for (CpuLevel level : levels)
                        ASSERT_EQ(atLevel(level, msg, e), expected)
                            << keldi::cpuLevelName(level) << " m=" << fc.m << " poly=" << fc.poly << " k=" << k
                            << " root=" << int(root) << " shape=" << int(shape);
                }
            }
        }
    }
}

// Fields as the library's own initialisation builds them, for every
// irreducible polynomial of degree 2..8 (the non-primitive ones have a
// primitive element other than x, while the vector encoders multiply through
// the field polynomial): every level equals the division, and the codeword
// vanishes at roots r * alpha^i, by the test's own bit-serial products.
// Every first root and every n - k for m <= 4, a spread of both above.
TEST(RsEncodeInternal, EveryIrreduciblePolynomialThroughFieldInit) {
    const auto levels = vectorLevels();
    auto rng = keldi_test::seededRng("every field polynomial", 0x1EEDu);
    int checked = 0;
    for (int m = 2; m <= 8; ++m) {
        const int32_t n = (1 << m) - 1;
        for (uint32_t poly : keldi_test::irreduciblePolys(m)) {
            int32_t size = 0;
            ASSERT_EQ(gfGetSize(m, &size), STATUS_OK);
            Guarded field(static_cast<std::size_t>(size), 1, 0);
            const std::vector<uint8_t> bits = keldi_test::bitsToCoeffs(poly, m);
            auto* ctx = reinterpret_cast<GFContext_8u*>(field.data());
            ASSERT_EQ(gfInit(m, bits.data(), ctx), STATUS_OK) << "poly " << poly;
            const uint8_t alpha = field.data()[16];
            const TestField oracle(m, poly);  // products for the check, not the library's
            std::vector<int32_t> parities, roots;
            if (m <= 4) {
                for (int32_t d = 1; d < n; ++d) parities.push_back(d);
                for (int32_t r = 1; r <= n; ++r) roots.push_back(r);
            } else {
                parities = {1, 2, 3, 15, 16, 17, 31, 32, 33, n / 2, n - 2, n - 1};
                if (m == 8) parities.insert(parities.end(), {48, 64, 128, 223});
                roots = {1, alpha, n, static_cast<int32_t>(1 + rng() % static_cast<uint64_t>(n))};
            }
            for (int32_t d : parities) {
                if (d >= n) continue;
                for (int32_t r : roots) {
                    const uint8_t root = static_cast<uint8_t>(r);
                    const int32_t k = n - d;
                    Guarded coder(static_cast<std::size_t>(d + 65), 1, 0x77);
                    auto* enc = reinterpret_cast<RSEncodeContext_8u*>(coder.data());
                    ASSERT_EQ(rsEncodeInit(n, k, ctx, root, enc), STATUS_OK)
                        << "m=" << m << " poly=" << poly << " d=" << d << " root=" << r;
                    const keldi::EncoderView e = keldi::viewEncoder(enc);
                    const auto msg = message(Shape::Random, k, 1 << m, rng);
                    const auto expected = reference(msg, e);
                    ASSERT_TRUE(std::equal(msg.begin(), msg.end(), expected.begin()));
                    // The first, second, middle and last root: a wrong alpha or
                    // a short generator shows at one of them.
                    uint8_t point = root;
                    for (int32_t i = 0; i < d; ++i) {
                        if (i < 2 || i == d / 2 || i == d - 1) {
                            uint8_t acc = 0;
                            for (uint8_t c : expected) acc = static_cast<uint8_t>(oracle.mul(acc, point) ^ c);
                            ASSERT_EQ(acc, 0)
                                << "m=" << m << " poly=" << poly << " d=" << d << " root=" << r << " i=" << i;
                        }
                        point = oracle.mul(point, alpha);
                    }
                    for (CpuLevel level : levels)
                        ASSERT_EQ(atLevel(level, msg, e), expected) << keldi::cpuLevelName(level) << " m=" << m
                                                                    << " poly=" << poly << " d=" << d << " root=" << r;
                    ++checked;
                }
            }
        }
    }
    std::cout << "[ fields   ] " << checked << " codes checked" << std::endl;
}

// The vector levels choose their encoder by the field, by n - k (at 8, 16,
// one and two registers) and by the message length (64), and the sliced
// encoders take the message four or eight bytes a step, a short first block
// filled at the front. Views of shortened lengths (k + d bytes, the code's
// generator of degree d) reach every message length beside every parity
// count, so each switch is crossed on both sides and every first-block
// length occurs; the division defines the codeword for any length. Each
// length is encoded into separate areas at odd addresses and in place.
TEST(RsEncodeInternal, EveryPathBoundaryAndFirstBlockLengthMatchesTheDivision) {
    const auto levels = vectorLevels();
    auto rng = keldi_test::seededRng("path boundaries", 0xB0DA);
    struct Case {
        int m;
        uint32_t poly;
        std::vector<int32_t> parities;
    };
    const Case cases[] = {
        {8, 0x11D, {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 96, 128}},
        {7, 0x89, {1, 8, 9, 16, 17, 32, 33, 64, 65}},
        {5, 0x25, {1, 4, 8, 9, 16, 17, 30}},
        {4, 0x13, {1, 2, 7, 8, 9, 14}},
        {3, 0xB, {1, 2, 4, 6}},
        {2, 0x7, {1, 2}},
    };
    for (const Case& c : cases) {
        const TestField f(c.m, c.poly);
        const int32_t n = f.order() - 1;
        for (int32_t d : c.parities) {
            TestEncoder enc(f, n - d, f.alpha());
            std::vector<int32_t> lengths;
            for (int32_t k = 1; k <= 17; ++k) lengths.push_back(k);
            for (int32_t k : {31, 32, 33, 62, 63, 64, 65, 66, 71, 72, 100, 128, 200, 223, 239, 251, 254}) lengths.push_back(k);
            lengths.push_back(n - d);
            for (int32_t k : lengths) {
                if (k < 1 || k + d > 255) continue;
                keldi::EncoderView e = enc.view();
                e.dataLength = k;
                e.codeLength = k + d;
                const auto msg = message(Shape::Random, k, f.order(), rng);
                const auto expected = reference(msg, e);
                ASSERT_TRUE(std::equal(msg.begin(), msg.end(), expected.begin()));
                for (CpuLevel level : levels) {
                    const char* name = keldi::cpuLevelName(level);
                    ASSERT_EQ(atLevel(level, msg, e), expected) << name << " m=" << c.m << " d=" << d << " k=" << k;
                    std::vector<uint8_t> buf(static_cast<std::size_t>(k + d), 0x33);
                    std::copy(msg.begin(), msg.end(), buf.begin());
                    std::vector<uint8_t> work(static_cast<std::size_t>(k + 2 * d), 0x5A);
                    keldi::rsEncodeAtLevel(level, buf.data(), buf.data(), e, work.data());
                    ASSERT_EQ(buf, expected) << name << " in place, m=" << c.m << " d=" << d << " k=" << k;
                }
            }
        }
    }
}

TEST(RsEncodeInternal, ZeroMessageGivesZeroCodewordAtEveryLevel) {
    auto rng = keldi_test::seededRng("zero message", 7);
    const TestField f(8, 0x11D);
    TestEncoder enc(f, 223, 1);
    const auto msg = message(Shape::Zero, 223, 256, rng);
    const std::vector<uint8_t> zero(255, 0);
    EXPECT_EQ(reference(msg, enc.view()), zero);
    for (CpuLevel level : vectorLevels()) EXPECT_EQ(atLevel(level, msg, enc.view()), zero);
}

// codeword = message, message or codeword at the start of the work buffer,
// all three equal: each level gives the codeword of separate areas.
TEST(RsEncodeInternal, AliasedAreasGiveTheSameCodewordAtEveryLevel) {
    auto rng = keldi_test::seededRng("aliasing", 0xA11A5);
    std::vector<CpuLevel> levels = vectorLevels();
    levels.insert(levels.begin(), CpuLevel::Scalar);
    for (const keldi_test::FieldPoly& fc : keldi_test::codeFields()) {
        const TestField f(fc.m, fc.poly);
        const int32_t n = f.order() - 1;
        for (int32_t k : {int32_t{1}, n / 2, n - 1}) {
            if (k < 1) continue;
            TestEncoder enc(f, k, f.alpha());
            const keldi::EncoderView e = enc.view();
            const auto msg = message(Shape::Random, k, f.order(), rng);
            const auto expected = reference(msg, e);
            const std::size_t workSize = static_cast<std::size_t>(2 * n - k);
            for (CpuLevel level : levels) {
                const char* name = keldi::cpuLevelName(level);
                {  // codeword = message
                    std::vector<uint8_t> buf(static_cast<std::size_t>(n), 0x33);
                    std::copy(msg.begin(), msg.end(), buf.begin());
                    std::vector<uint8_t> work(workSize, 0x5A);
                    keldi::rsEncodeAtLevel(level, buf.data(), buf.data(), e, work.data());
                    EXPECT_EQ(buf, expected) << name << " in place, m=" << fc.m << " k=" << k;
                }
                {  // message at the start of the work buffer
                    std::vector<uint8_t> work(workSize, 0x5A);
                    std::copy(msg.begin(), msg.end(), work.begin());
                    std::vector<uint8_t> codeword(static_cast<std::size_t>(n), 0xEE);
                    keldi::rsEncodeAtLevel(level, work.data(), codeword.data(), e, work.data());
                    EXPECT_EQ(codeword, expected) << name << " message = work, m=" << fc.m << " k=" << k;
                }
                {  // codeword at the start of the work buffer
                    std::vector<uint8_t> work(workSize, 0x5A);
                    keldi::rsEncodeAtLevel(level, msg.data(), work.data(), e, work.data());
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin()))
                        << name << " codeword = work, m=" << fc.m << " k=" << k;
                }
                {  // all three equal
                    std::vector<uint8_t> work(workSize, 0x5A);
                    std::copy(msg.begin(), msg.end(), work.begin());
                    keldi::rsEncodeAtLevel(level, work.data(), work.data(), e, work.data());
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin()))
                        << name << " all equal, m=" << fc.m << " k=" << k;
                }
            }
        }
    }
}

}  // namespace
