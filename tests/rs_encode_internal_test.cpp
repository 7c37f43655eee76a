// The vector encoders against the plain long division: every level this
// processor runs, every field size m = 2..8, every n - k, several first roots
// and message shapes, and the aliasing cases of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "kernels/cpu.h"
#include "rs/encoder.h"
#include "support/test_support.h"

namespace {

using keldi::CpuLevel;
using keldi_test::TestField;

// An initialised encoder in its own buffer, at an odd address.
struct TestEncoder {
    std::vector<uint8_t> bytes;
    TestEncoder(const TestField& f, int32_t k, uint8_t root) {
        const int32_t n = f.order() - 1;
        int32_t size = 0;
        EXPECT_EQ(rsEncodeGetSize(n, k, &size), STATUS_OK);
        bytes.assign(static_cast<std::size_t>(size) + 1, 0);
        EXPECT_EQ(rsEncodeInit(n, k, f.ctx(), root, ctx()), STATUS_OK);
    }
    RSEncodeContext_8u* ctx() { return reinterpret_cast<RSEncodeContext_8u*>(bytes.data() + 1); }
    keldi::EncoderView view() { return keldi::viewEncoder(ctx()); }
};

std::vector<CpuLevel> vectorLevels() {
    std::vector<CpuLevel> levels;
    if (keldi::cpuLevel() >= CpuLevel::Ssse3) levels.push_back(CpuLevel::Ssse3);
    if (keldi::cpuLevel() >= CpuLevel::Avx2) levels.push_back(CpuLevel::Avx2);
    return levels;
}

// Fields: the first primitive polynomial of each degree, and two irreducible
// ones that are not primitive, whose primitive element is not x.
struct FieldCase {
    int m;
    uint32_t poly;
};
std::vector<FieldCase> fieldCases() {
    std::vector<FieldCase> cases;
    for (int m = 2; m <= 8; ++m) {
        for (uint32_t p : keldi_test::irreduciblePolys(m))
            if (keldi_test::isPrimitiveBits(p)) {
                cases.push_back({m, p});
                break;
            }
    }
    cases.push_back({4, 0x1F});
    cases.push_back({8, 0x11B});
    return cases;
}

enum class Shape { Random, LeadingZeros, TrailingZeros, Top, Zero };

std::vector<uint8_t> message(Shape shape, int32_t k, int order, std::mt19937_64& rng) {
    std::vector<uint8_t> msg(static_cast<std::size_t>(k));
    for (auto& b : msg) b = static_cast<uint8_t>(rng() % static_cast<uint64_t>(order));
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

std::vector<uint8_t> reference(const std::vector<uint8_t>& msg, const keldi::EncoderView& e) {
    std::vector<uint8_t> codeword(static_cast<std::size_t>(e.codeLength));
    std::vector<uint8_t> work(static_cast<std::size_t>(2 * e.codeLength - e.dataLength), 0x5A);
    keldi::rsEncodeReference(msg.data(), codeword.data(), e, work.data());
    return codeword;
}

std::vector<uint8_t> atLevel(CpuLevel level, const std::vector<uint8_t>& msg, const keldi::EncoderView& e) {
    std::vector<uint8_t> codeword(static_cast<std::size_t>(e.codeLength), 0xEE);
    std::vector<uint8_t> work(static_cast<std::size_t>(2 * e.codeLength - e.dataLength), 0x5A);
    keldi::rsEncodeAtLevel(level, msg.data(), codeword.data(), e, work.data());
    return codeword;
}

TEST(RsEncodeInternal, VectorLevelsMatchTheDivisionForEveryFieldAndParityCount) {
    const auto levels = vectorLevels();
    std::cout << "[ level    ] processor: " << keldi::cpuLevelName(keldi::cpuLevel()) << std::endl;
    auto rng = keldi_test::seededRng("vector encoders", 0x4E4301);
    for (const FieldCase& fc : fieldCases()) {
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
    for (const FieldCase& fc : fieldCases()) {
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
