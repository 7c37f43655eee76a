// The batch coder's matrix-row products (batch/mul_acc.h) at every level this
// processor offers, each forced: the portable version against the sum of
// bit-serial products, and the SSSE3 and AVX2 versions against the portable
// one byte for byte, for 1 to 254 outputs, 1 to 255 inputs and widths around
// every register multiple, starting at column 0 or past it. Input rows end
// exactly at the last column (reads beyond it hit a canary, poisoned under
// AddressSanitizer); output rows must be untouched outside [begin, end).
// damaged_columns' marking at every level, across its slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "keldi/batch.hpp"
#include "mul_acc.h"
#include "row_plan.h"
#include "support/test_support.h"

namespace {

using keldi::CpuLevel;
using keldi::rows::MatrixTables;
using keldi_test::Guarded;

// Scalar is included for the damaged-column test, which works out its own expected marks and so
// can judge the portable version too. The product test uses the vector levels alone, because there
// the portable version is the yardstick.
constexpr CpuLevel kLevels[] = {CpuLevel::Scalar, CpuLevel::Ssse3, CpuLevel::Avx2};
constexpr CpuLevel kVectorLevels[] = {CpuLevel::Ssse3, CpuLevel::Avx2};

// Shared skip rule for the forced-level suites. Each suite derives its own class from it, so each
// can be instantiated with its own list of levels.
class Levels : public ::testing::TestWithParam<CpuLevel> {
protected:
    void SetUp() override {
        // The comparison relies on the enumerators being ordered from least to most capable. A
        // skip in SetUp keeps the test body from running, so a forced level never executes
        // instructions the processor lacks.
        if (static_cast<int>(GetParam()) > static_cast<int>(keldi::cpuLevel()))
            GTEST_SKIP() << keldi::cpuLevelName(GetParam()) << " is not offered by this processor";
    }
};
// GoogleTest builds the test name from this, so level names must be unique and hold only letters,
// digits and underscores.
std::string levelName(const ::testing::TestParamInfo<CpuLevel>& info) { return keldi::cpuLevelName(info.param); }

// `count` rows of `size` bytes at odd offsets from a 16-byte boundary.
struct Rows {
    // Each buffer is allocated separately, so the pointers kept in out and in stay valid while
    // this vector grows.
    std::vector<std::unique_ptr<Guarded>> rows;
    std::vector<uint8_t*> out;
    std::vector<const uint8_t*> in;
    // Offsets cycle through 1, 3, ..., 15 and start again at the ninth row. out and in point at
    // the same bytes: tests fill through one and pass the other.
    Rows(std::size_t count, std::size_t size, uint8_t fill) {
        for (std::size_t i = 0; i < count; ++i) {
            rows.push_back(std::make_unique<Guarded>(size, 1 + 2 * (i % 8), fill));
            out.push_back(rows.back()->data());
            in.push_back(rows.back()->data());
        }
    }
    // Looks at the canaries only; changes inside a row go unnoticed here.
    bool intact() const {
        return std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r->intact(); });
    }
};

// A random outputs x inputs matrix over GF(2)[x]/(poly) and its tables, from
// the bit-serial product.
struct Matrix {
    std::vector<uint8_t> m;
    MatrixTables tables;
    Matrix(int32_t outputs, int32_t inputs, uint32_t poly, std::mt19937_64& rng)
        : m(static_cast<std::size_t>(outputs * inputs)), tables(outputs, inputs) {
        auto mul = [poly](uint8_t a, uint8_t b) { return keldi_test::slowMul(a, b, poly, 8); };
        for (int32_t r = 0; r < outputs; ++r)
            for (int32_t i = 0; i < inputs; ++i) {
                // Mostly random, with the zero and the one among them.
                const uint64_t draw = rng() % 16;
                // Coefficients 0 and 1 each get a draw of their own, about one in sixteen, since a
                // purely random byte would seldom hit them in the small shapes.
                const uint8_t v = draw == 0 ? 0 : draw == 1 ? 1 : static_cast<uint8_t>(rng());
                // Row-major: with 3 outputs and 7 inputs, output 2 and input 4 land at index 2 * 7
                // + 4 = 18.
                m[static_cast<std::size_t>(r * inputs + i)] = v;
                tables.set(r, i, v, mul);
            }
    }
};

TEST(BatchRowsReference, IsTheSumOfProducts) {
    auto rng = keldi_test::seededRng("batch reference", 61);
    for (uint32_t poly : {0x11Du, 0x11Bu, 0x1F5u}) {
        for (auto [outputs, inputs] : {std::pair{1, 1}, {3, 7}, {16, 40}, {5, 255}}) {
            const Matrix matrix(outputs, inputs, poly, rng);
            constexpr std::size_t width = 37;
            // Outputs start at 0x77 while the expected sum starts at 0, so the product has to
            // replace the old contents; adding to them would fail.
            Rows in(static_cast<std::size_t>(inputs), width, 0), out(static_cast<std::size_t>(outputs), width, 0x77);
            for (auto* row : in.out)
                for (std::size_t c = 0; c < width; ++c) row[c] = static_cast<uint8_t>(rng());
            keldi::rows::mulAccRef(matrix.tables, in.in.data(), out.out.data(), 0, width);
            for (int32_t r = 0; r < outputs; ++r)
                for (std::size_t c = 0; c < width; ++c) {
                    uint8_t sum = 0;
                    for (int32_t i = 0; i < inputs; ++i)
                        sum ^= keldi_test::slowMul(matrix.m[static_cast<std::size_t>(r * inputs + i)],
                                                   in.in[static_cast<std::size_t>(i)][c], poly, 8);
                    ASSERT_EQ(out.out[static_cast<std::size_t>(r)][c], sum)
                        << "poly " << poly << ", output " << r << ", column " << c;
                }
        }
    }
}

class BatchRowsVector : public Levels {};

TEST_P(BatchRowsVector, EqualTheReference) {
    const CpuLevel level = GetParam();
    // Outputs around the group of 4, inputs from 1 to 255.
    const struct {
        // Modulo 4 the output counts leave every remainder: 4 is one whole group, 5 a group and
        // one over, 7 a group and three over.
        int32_t outputs, inputs;
    } shapes[] = {{1, 1}, {2, 223}, {3, 5}, {4, 17}, {5, 32}, {7, 100}, {9, 255}, {32, 255}, {128, 127}, {254, 1}};
    const std::size_t widths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 127, 128, 129, 1000, 4096 + 3};
    auto rng = keldi_test::seededRng(std::string("batch rows ") + keldi::cpuLevelName(level), 62);
    for (const auto& s : shapes) {
        const Matrix matrix(s.outputs, s.inputs, 0x11D, rng);
        for (std::size_t width : widths) {
            // Starting at column 3 shifts the row addresses against the registers and leaves
            // columns 0 to 2 that must not be written.
            for (std::size_t begin : {std::size_t{0}, std::size_t{3}}) {
                SCOPED_TRACE(std::to_string(s.outputs) + " x " + std::to_string(s.inputs) + ", columns " +
                             std::to_string(begin) + " + " + std::to_string(width));
                const std::size_t end = begin + width;
                // Rows are end bytes long, not width, so the last column processed is the last
                // byte before the canary.
                Rows in(static_cast<std::size_t>(s.inputs), end, 0);
                Rows expected(static_cast<std::size_t>(s.outputs), end, 0x77), got(static_cast<std::size_t>(s.outputs), end, 0x77);
                for (auto* row : in.out)
                    for (std::size_t c = 0; c < end; ++c) row[c] = static_cast<uint8_t>(rng());
                keldi::rows::mulAccRef(matrix.tables, in.in.data(), expected.out.data(), begin, end);
                keldi::rows::mulAccAt(level, matrix.tables, in.in.data(), got.out.data(), begin, end);
                ASSERT_TRUE(got.intact() && in.intact());
                // The comparison starts at column 0, not at begin. Both sets began as 0x77, so a
                // vector version that writes before begin differs from the reference.
                for (std::size_t r = 0; r < got.out.size(); ++r)
                    ASSERT_EQ(std::memcmp(got.out[r], expected.out[r], end), 0) << "output row " << r;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BatchRowsVector, ::testing::ValuesIn(kVectorLevels), levelName);

class BatchRows : public Levels {};

TEST_P(BatchRows, DamagedColumnsAcrossSlices) {
    const CpuLevel level = GetParam();
    // n - k = 16, which gives the 16 scratch rows and puts the parity rows at indices 239 to 254
    // below.
    const keldi::code code{8, 0x12D, 255, 239, 120};
    const auto plan = keldi::rows::buildPlan(keldi::encoder(code));
    auto rng = keldi_test::seededRng(std::string("batch damaged ") + keldi::cpuLevelName(level), 63);
    // 5 columns are fewer than a 16-byte register holds, 33 are one more than 32, and 12293 run
    // five past three blocks of 4096.
    for (std::size_t width : {std::size_t{5}, std::size_t{33}, std::size_t{3 * 4096 + 5}}) {
        Rows rows(255, width, 0), scratch(16, width, 0x3C);
        for (std::size_t i = 0; i < 239; ++i)
            for (std::size_t c = 0; c < width; ++c) rows.out[i][c] = static_cast<uint8_t>(rng());
        // Fills the parity rows so that every column is a codeword before the damage; without
        // this, undamaged columns would be marked as well.
        keldi::rows::mulAccAt(level, plan->parity, rows.in.data(), rows.out.data() + 239, 0, width);
        // Marks start at 0xEE, neither 0 nor 1, so a column that is skipped shows up whether or
        // not it was damaged.
        std::vector<uint8_t> damaged(width, 0), marks(width, 0xEE);
        std::size_t count = 0;
        // Steps of 1 to 9 visit a column at most once, so count is the number of distinct damaged
        // columns. Column 0 is always among them.
        for (std::size_t c = 0; c < width; c += 1 + rng() % 9) {
            // The XORed value is 1 to 255, never 0, so exactly one symbol changes. Codewords of
            // this code differ in at least 17 symbols, so the column cannot be a codeword again.
            rows.out[rng() % 255][c] ^= static_cast<uint8_t>(1 + rng() % 255);
            damaged[c] = 1;
            ++count;
        }
        EXPECT_EQ(keldi::rows::damagedAt(level, *plan, rows.in.data(), scratch.out.data(), marks.data(), width), count);
        EXPECT_EQ(marks, damaged) << "width " << width;
        EXPECT_TRUE(scratch.intact() && rows.intact());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BatchRows, ::testing::ValuesIn(kLevels), levelName);

// A plain test can share the suite name because the parameterised ones are registered as
// Levels/BatchRows. It takes no level and is never skipped.
TEST(BatchRows, RunsAtTheProcessorsLevel) {
    std::cout << "[ batch    ] level: " << keldi::batch::level_name() << std::endl;
    EXPECT_STREQ(keldi::batch::level_name(), keldi::cpuLevelName(keldi::cpuLevel()));
}

}  // namespace
