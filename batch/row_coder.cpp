// keldi::batch::row_coder (include/keldi/batch.hpp): the tables built at
// construction and the calls, which run the matrix-row products
// (mul_acc.h) at the level the processor offers.
#include <algorithm>
#include <array>
#include <vector>

#include "keldi/batch.hpp"
#include "row_plan.h"

namespace keldi::rows {

std::shared_ptr<const Plan> buildPlan(const keldi::encoder& e) {
    const keldi::code& c = e.shape();
    const int32_t n = c.n, k = c.k, d = n - k;

    // Logarithms to the field's own alpha, which is x only for a primitive
    // field polynomial; the code's roots are powers of the same alpha.
    std::array<uint8_t, 255> exp{};
    std::array<int32_t, 256> log{};
    for (int32_t j = 0; j < 255; ++j) {
        exp[static_cast<std::size_t>(j)] = e.field_of().alpha_pow(j).value();
        log[exp[static_cast<std::size_t>(j)]] = j;
    }
    auto mul = [&](uint8_t a, uint8_t b) -> uint8_t {
        if (a == 0 || b == 0) return 0;
        return exp[static_cast<std::size_t>((log[a] + log[b]) % 255)];
    };

    auto p = std::make_shared<Plan>();
    p->n = n;
    p->k = k;
    p->parity = MatrixTables(d, k);
    p->syndromes = MatrixTables(d, n);

    std::vector<uint8_t> unit(static_cast<std::size_t>(k)), parity(static_cast<std::size_t>(d));
    for (int32_t j = 0; j < k; ++j) {
        std::fill(unit.begin(), unit.end(), uint8_t{0});
        unit[static_cast<std::size_t>(j)] = 1;
        e.append_parity(unit, parity);
        for (int32_t u = 0; u < d; ++u) p->parity.set(u, j, parity[static_cast<std::size_t>(u)], mul);
    }
    for (int32_t j = 0; j < d; ++j) {
        const int32_t beta = (c.first_root + j) % 255;
        for (int32_t i = 0; i < n; ++i)
            p->syndromes.set(j, i, exp[static_cast<std::size_t>(beta * (n - 1 - i) % 255)], mul);
    }
    return p;
}

std::size_t damagedAt(CpuLevel level, const Plan& p, const uint8_t* const* rows, uint8_t* const* scratch,
                      uint8_t* marks, std::size_t width) {
    // In slices, so that a slice's syndromes are still in the cache when its
    // columns are marked; the last slice takes the rest whole.
    constexpr std::size_t kSlice = 4096;
    const int32_t d = p.n - p.k;
    std::size_t marked = 0;
    for (std::size_t begin = 0; begin < width;) {
        const std::size_t end = width - begin < 2 * kSlice ? width : begin + kSlice;
        mulAccAt(level, p.syndromes, rows, scratch, begin, end);
        std::copy(scratch[0] + begin, scratch[0] + end, marks + begin);
        for (int32_t j = 1; j < d; ++j) {
            const uint8_t* s = scratch[j];
            for (std::size_t c = begin; c < end; ++c) marks[c] |= s[c];
        }
        for (std::size_t c = begin; c < end; ++c) {
            marks[c] = marks[c] != 0;
            marked += marks[c];
        }
        begin = end;
    }
    return marked;
}

}  // namespace keldi::rows

namespace keldi::batch {

const char* level_name() noexcept { return cpuLevelName(cpuLevel()); }

std::shared_ptr<const detail::plan> row_coder::make_plan(const keldi::encoder& e) { return rows::buildPlan(e); }

void row_coder::run_encode(const uint8_t* const* data, uint8_t* const* parity, std::size_t width) const noexcept {
    rows::mulAccAt(cpuLevel(), plan_->parity, data, parity, 0, width);
}

void row_coder::run_syndromes(const uint8_t* const* rows, uint8_t* const* syndromes, std::size_t width) const noexcept {
    rows::mulAccAt(cpuLevel(), plan_->syndromes, rows, syndromes, 0, width);
}

std::size_t row_coder::run_damaged(const uint8_t* const* rows, uint8_t* const* scratch, uint8_t* marks,
                                   std::size_t width) const noexcept {
    return rows::damagedAt(cpuLevel(), *plan_, rows, scratch, marks, width);
}

}  // namespace keldi::batch
