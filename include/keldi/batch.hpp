// keldi/batch.hpp - Reed-Solomon coding of many codewords at once.
//
// Layout. W codewords are interleaved by symbol: row i holds symbol i of
// every one of them, W contiguous bytes, and codeword c is byte c of every
// row. Encoding turns the k message rows into the n - k parity rows; the
// syndromes turn the n received rows into n - k syndrome rows. Both are a
// product of a constant matrix with the rows, done a whole register of
// columns at a time (AVX2 or SSSE3, picked once from the processor; see
// level_name()).
//
// Library. libkeldibatch.so.7 on Linux (static keldi_batch everywhere; CMake
// target keldi::batch), beside the C library it uses through keldi.hpp. The
// constructor validates the code in the caller's keldi::encoder and the
// argument checks are inline here, so every std::system_error is thrown in the
// caller's code with the caller's keldi::status_category().
//
// Threads. A row_coder is read-only after construction: any number of threads
// may use it (or copies of it, which share its tables) at once. The calls
// allocate nothing; splitting work over threads is the caller's (give each
// thread its own columns, for example rows offset by the same amount).
#ifndef KELDI_BATCH_HPP
#define KELDI_BATCH_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "../keldi.hpp"

#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define KELDI_BATCH_API __attribute__((visibility("default")))
#else
#define KELDI_BATCH_API
#endif

namespace keldi::batch {

// The processor level the engine runs at: "avx2", "ssse3" or "scalar".
KELDI_BATCH_API const char* level_name() noexcept;

namespace detail {
struct plan;  // the constant tables, in the library
}

// Interleaved coding for one code over GF(2^8): code.m == 8, any field
// polynomial and first root, shortened codes (n < 255) included.
class row_coder {
public:
    // Throws std::system_error as keldi::encoder does for a code that does not
    // exist; status::out_of_range for m != 8.
    explicit row_coder(const keldi::code& c) : shape_(c), plan_(make_plan(checked(c))) {}

    const keldi::code& shape() const noexcept { return shape_; }

    // parity[p], p < n - k: the parity rows of the `width` codewords whose
    // message rows are data[0..k-1], the bytes keldi::encoder gives column by
    // column. Every row holds `width` bytes at any address, no alignment
    // needed; parity rows must not overlap data rows or each other. Throws
    // status::bad_argument when data.size() != k or parity.size() != n - k;
    // nothing is written then.
    void encode(std::span<const uint8_t* const> data, std::span<uint8_t* const> parity, std::size_t width) const {
        check_rows(data.size(), shape_.k, "keldi::batch::row_coder::encode: data rows are not k");
        check_rows(parity.size(), shape_.n - shape_.k, "keldi::batch::row_coder::encode: parity rows are not n - k");
        run_encode(data.data(), parity.data(), width);
    }

    // syndromes[j], j < n - k: S_j of each column of the n received rows (k
    // data rows then n - k parity rows, codeword order),
    // S_j = sum_i rows[i][c] * beta_j^(n-1-i), beta_j = alpha^(first_root + j).
    // All of a column's syndromes are zero exactly when it is a codeword.
    // Syndrome rows must not overlap the received rows or each other. Throws
    // status::bad_argument when rows.size() != n or syndromes.size() != n - k.
    void syndromes(std::span<const uint8_t* const> rows, std::span<uint8_t* const> syndromes,
                   std::size_t width) const {
        check_rows(rows.size(), shape_.n, "keldi::batch::row_coder::syndromes: received rows are not n");
        check_rows(syndromes.size(), shape_.n - shape_.k,
                   "keldi::batch::row_coder::syndromes: syndrome rows are not n - k");
        run_syndromes(rows.data(), syndromes.data(), width);
    }

    // marks[c] = 1 where column c's syndromes are not all zero, else 0;
    // returns how many columns are marked. `scratch` is n - k rows of `width`
    // bytes that the call fills with the syndromes, so it allocates nothing.
    // Throws status::bad_argument for rows.size() != n,
    // scratch.size() != n - k or marks.size() != width.
    std::size_t damaged_columns(std::span<const uint8_t* const> rows, std::span<uint8_t* const> scratch,
                                std::span<uint8_t> marks, std::size_t width) const {
        check_rows(rows.size(), shape_.n, "keldi::batch::row_coder::damaged_columns: received rows are not n");
        check_rows(scratch.size(), shape_.n - shape_.k,
                   "keldi::batch::row_coder::damaged_columns: scratch rows are not n - k");
        if (marks.size() != width) {
            keldi::detail::fail(status::bad_argument, "keldi::batch::row_coder::damaged_columns: marks are not width bytes");
        }
        return run_damaged(rows.data(), scratch.data(), marks.data(), width);
    }

private:
    static const keldi::code& checked(const keldi::code& c) {
        if (c.m != 8) keldi::detail::fail(status::out_of_range, "keldi::batch::row_coder: the code must be over GF(2^8)");
        return c;
    }
    static void check_rows(std::size_t given, int expected, const char* what) {
        if (given != static_cast<std::size_t>(expected)) keldi::detail::fail(status::bad_argument, what);
    }

    // The library's part. The encoder is built here, in the caller's code, so
    // that its exceptions carry the caller's status category.
    static std::shared_ptr<const detail::plan> make_plan(const keldi::code& c) { return make_plan(keldi::encoder(c)); }
    KELDI_BATCH_API static std::shared_ptr<const detail::plan> make_plan(const keldi::encoder& e);
    KELDI_BATCH_API void run_encode(const uint8_t* const* data, uint8_t* const* parity, std::size_t width) const noexcept;
    KELDI_BATCH_API void run_syndromes(const uint8_t* const* rows, uint8_t* const* syndromes,
                                       std::size_t width) const noexcept;
    KELDI_BATCH_API std::size_t run_damaged(const uint8_t* const* rows, uint8_t* const* scratch, uint8_t* marks,
                                            std::size_t width) const noexcept;

    keldi::code shape_;
    std::shared_ptr<const detail::plan> plan_;
};

}  // namespace keldi::batch

#endif  // KELDI_BATCH_HPP
