// Products of a constant matrix over GF(2^8) with rows of bytes, the work of
// the batch coder (include/keldi/batch.hpp):
//
//     out[r][c] = sum_i M[r][i] * in[i][c]    for every column c in [begin, end)
//
// (sums are XOR), one set of rows per call, every column independent. Each
// constant is kept as the 32-byte table of its products with the 16 low
// nibbles (bytes 0..15: M * x) and the 16 high nibbles (bytes 16..31:
// M * (x << 4)), so that a product is two 16-entry look-ups and an XOR, which
// a byte shuffle does for a whole register of columns.
//
// Versions of the same contract: mulAccRef (portable, the definition),
// mulAccSsse3 and mulAccAvx2 (only on a processor of that level);
// mulAccAt picks one by level. Rows need no alignment; out rows must not
// overlap the in rows or each other. Nothing outside out[r][begin..end) is
// written and nothing outside in[i][begin..end) is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "kernels/cpu.h"

namespace keldi::rows {

// The tables of an outputs x inputs matrix, input-major: the table of
// M[r][i] is at (i * outputs + r) * 32, so the tables one input row needs
// for consecutive outputs are consecutive. 32-byte aligned.
class MatrixTables {
public:
    MatrixTables() = default;
    MatrixTables(int32_t outputs, int32_t inputs);

    int32_t outputs() const { return outputs_; }
    int32_t inputs() const { return inputs_; }
    const uint8_t* table(int32_t input, int32_t output) const {
        return bytes_.get() + (static_cast<std::size_t>(input) * static_cast<std::size_t>(outputs_) +
                               static_cast<std::size_t>(output)) * kTableBytes;
    }
    // Fills the table of M[output][input] = value from the product mul(a, b).
    template <class Mul>
    void set(int32_t output, int32_t input, uint8_t value, Mul mul) {
        uint8_t* t = const_cast<uint8_t*>(table(input, output));
        for (int x = 0; x < 16; ++x) {
            t[x] = mul(value, static_cast<uint8_t>(x));
            t[16 + x] = mul(value, static_cast<uint8_t>(x << 4));
        }
    }

    static constexpr std::size_t kTableBytes = 32;

private:
    struct AlignedDelete {
        void operator()(uint8_t* p) const noexcept { ::operator delete(p, std::align_val_t{kTableBytes}); }
    };
    int32_t outputs_ = 0;
    int32_t inputs_ = 0;
    std::unique_ptr<uint8_t, AlignedDelete> bytes_;
};

// out[r][begin..end) for r < m.outputs() from in[i][begin..end), i < m.inputs().
void mulAccRef(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
               std::size_t end);
void mulAccSsse3(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                 std::size_t end);
void mulAccAvx2(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                std::size_t end);

// The version of `level`, which the processor must offer.
void mulAccAt(CpuLevel level, const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out,
              std::size_t begin, std::size_t end);

}  // namespace keldi::rows
