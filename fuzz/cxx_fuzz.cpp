// The C++ layer's codes, shortened ones above all (n < 2^m - 1): encoding,
// and decoding with positions and erasures in the shortened numbering.
//
// Input: m, the field polynomial (any value: the field's constructor judges
// it), n, k and the first root (mostly a valid code, now and then anything),
// a message, then decoding cases: damage within the capability made here to
// the encoded word, or any word with any erasure list.
//
// Bad parameters are reported by std::system_error in keldi's category, with
// a status of the C library; any other exception is a finding. Checked: the
// codeword starts with the message, its parity is append_parity's, and
// padded with the shortened symbols' zeros it is a codeword of the full code;
// a successful decode gives a codeword of the shortened code and reports
// exactly the positions it changed; a failed one leaves the word as given;
// within capability both algorithms restore the word sent.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "keldi.hpp"

using namespace keldi_fuzz;

namespace {

using bytes = std::vector<uint8_t>;

void expect_keldi_error(const std::system_error& e, const char* what) {
    expect(e.code().category() == keldi::status_category(), what);
    const int v = e.code().value();
    expect(v == STATUS_BAD_ARGUMENT || v == STATUS_OUT_OF_RANGE, what, v);
}

// Every syndrome of the full code's word: the shortened word after `pad`
// zeros.
bool is_codeword(const ref_field& f, uint8_t alpha, int first_root, int parity, const bytes& word) {
    uint8_t x = f.pow(alpha, static_cast<uint64_t>(first_root));
    for (int i = 0; i < parity; ++i, x = f.mul(x, alpha)) {
        uint8_t v = 0;
        for (uint8_t b : word) v = static_cast<uint8_t>(f.mul(v, x) ^ b);
        if (v != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    input in(data, size);
    keldi::code c;
    const uint8_t shape = in.u8();
    c.m = shape & 0x80 ? in.in(-1, 9) : in.in(2, 8);
    const unsigned full = c.m >= 1 && c.m <= 8 ? (1u << c.m) - 1 : 255;
    c.polynomial = shape & 0x40 ? in.u16() : (full + 1) | (in.u8() & full);
    if (shape & 0x20) {
        c.n = in.in(-1, 257);
        c.k = in.in(-1, 257);
        c.first_root = in.in(-2, 256);
    } else {
        c.n = in.in(2, static_cast<int32_t>(full));
        c.k = in.in(1, c.n - 1);
        c.first_root = in.in(0, static_cast<int32_t>(full) - 1);
    }

    std::optional<keldi::encoder> encoder;
    std::optional<keldi::decoder> decoder;
    try {
        encoder.emplace(c);
        decoder.emplace(c);
    } catch (const std::system_error& e) {
        expect_keldi_error(e, "coder construction error");
        // Only a code that cannot exist is refused.
        const bool exists = c.m >= 2 && c.m <= 8 && (c.polynomial >> c.m) == 1 && bits_irreducible(c.polynomial) &&
                            c.n >= 2 && c.n <= static_cast<int>(full) && c.k >= 1 && c.k < c.n &&
                            c.first_root >= 0 && c.first_root < static_cast<int>(full);
        expect(!exists, "a valid code was refused");
        return 0;
    }
    expect(encoder->shape() == c && decoder->shape() == c, "coder shape");
    const ref_field f(c.m, c.polynomial);
    const uint8_t alpha = f.generator();
    const int parity = c.parity();

    // Encoding.
    bytes message(static_cast<std::size_t>(c.k));
    in.bytes(message.data(), message.size());
    const bool raw = (in.u8() & 7) == 0;
    if (!raw)
        for (auto& b : message) b &= f.mask;
    bytes word;
    try {
        word = encoder->encode(message);
    } catch (const std::system_error& e) {
        expect_keldi_error(e, "encode error");
        expect(std::any_of(message.begin(), message.end(), [&](uint8_t b) { return b >= f.order; }),
               "a message of field elements was refused");
        return 0;
    }
    expect(word.size() == static_cast<std::size_t>(c.n), "codeword length");
    expect(std::equal(message.begin(), message.end(), word.begin()), "codeword does not start with the message");
    expect(is_codeword(f, alpha, c.first_root, parity, word), "encoder output is not a codeword of the shortened code");
    bytes parity_bytes(static_cast<std::size_t>(parity));
    encoder->append_parity(message, parity_bytes);
    expect(std::equal(parity_bytes.begin(), parity_bytes.end(), word.begin() + c.k), "append_parity differs from encode");

    for (int round = 0; round < 3 && in.left() > 0; ++round) {
        bytes received = word;
        std::vector<int> erasures;
        const uint8_t how = in.u8();
        bool within = false;
        if (how & 1) {
            // e erasures and nu errors, 2 nu + e <= parity, positions in the
            // shortened word.
            const int e = in.in(0, parity), nu = in.in(0, (parity - e) / 2);
            std::vector<int> all(static_cast<std::size_t>(c.n));
            for (int i = 0; i < c.n; ++i) all[static_cast<std::size_t>(i)] = i;
            for (int i = 0; i < e + nu; ++i)
                std::swap(all[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(i + in.u8() % (c.n - i))]);
            for (int i = 0; i < e + nu; ++i) {
                uint8_t& b = received[static_cast<std::size_t>(all[static_cast<std::size_t>(i)])];
                b = i < e ? static_cast<uint8_t>(in.u8() & f.mask) : static_cast<uint8_t>(b ^ (1 + in.u8() % f.mask));
            }
            erasures.assign(all.begin(), all.begin() + e);
            within = true;
        } else {
            for (int i = in.in(0, 24); i > 0; --i) received[static_cast<std::size_t>(in.in(0, c.n - 1))] = in.u8();
            for (int i = in.in(0, parity + 2); i > 0; --i) erasures.push_back(how & 2 ? in.i32() : in.in(-1, c.n));
            if (how & 4) received.resize(static_cast<std::size_t>(in.in(0, c.n + 1)));
        }
        const keldi::algorithm a = how & 8 ? keldi::algorithm::euclid : keldi::algorithm::berlekamp_massey;
        const bytes given = received;
        keldi::decode_result r;
        try {
            r = decoder->decode(received, erasures, a);
        } catch (const std::system_error& e) {
            expect_keldi_error(e, "decode error");
            expect(received == given, "a refused decode wrote the word");
            const bool bad_length = received.size() != static_cast<std::size_t>(c.n);
            const bool bad_list = erasures.size() > static_cast<std::size_t>(parity) ||
                                  std::any_of(erasures.begin(), erasures.end(), [&](int p) { return p < 0 || p >= c.n; });
            const bool high = c.m < 8 && std::any_of(given.begin(), given.end(), [&](uint8_t b) { return b >= f.order; });
            expect(bad_length || bad_list || high, "a decode was refused without a reason", e.code().value());
            continue;
        }
        if (!r) {
            expect(r.outcome == keldi::status::decode_failure && r.corrected == 0, "failed decode result");
            expect(received == given, "a failed decode changed the word");
            expect(!within, "decode failed within capability", static_cast<long>(a));
            continue;
        }
        expect(is_codeword(f, alpha, c.first_root, parity, received), "decode result is not a codeword");
        std::vector<int> changed;
        for (int i = 0; i < c.n; ++i)
            if (received[static_cast<std::size_t>(i)] != given[static_cast<std::size_t>(i)]) changed.push_back(i);
        const auto positions = r.positions();
        expect(std::vector<int>(positions.begin(), positions.end()) == changed, "reported positions are not the changes",
               r.corrected, static_cast<long>(changed.size()));
        if (within) expect(received == word, "decode within capability did not restore the word", static_cast<long>(a));
    }
    return 0;
}
