// Field initialisation from any degree and coefficient bytes, then the nine
// element operations on any bytes and exponents.
//
// Input: m (any of -1..9), the m + 1 coefficient bytes (as given, or reduced
// to bits with x^m set, so that most inputs make a field), then operations:
// an opcode and its operands. Every status must be the one the checks in
// their documented order give; a failing call leaves its output as it was;
// every result is compared with the arithmetic from the definition.
#include <cstdint>

#include "fuzz_support.h"

using namespace keldi_fuzz;

namespace {

constexpr uint8_t kUntouched = 0x5A;

// Expected status of the common element checks for operands a (and b).
Status range_status(const ref_field& f, uint8_t a, int b = -1) {
    if (a >= f.order) return STATUS_OUT_OF_RANGE;
    if (b >= 0 && static_cast<unsigned>(b) >= f.order) return STATUS_OUT_OF_RANGE;
    return STATUS_OK;
}

void element_operations(input& in, const ref_field& f, const GFContext_8u* gf, uint8_t generator) {
    const unsigned n = f.order - 1;
    for (int step = 0; step < 64 && in.left() > 0; ++step) {
        const uint8_t op = in.u8() % 9;
        const uint8_t a = in.u8(), b = in.u8();
        uint8_t r = kUntouched;
        Status s = STATUS_OK, want = STATUS_OK;
        uint8_t expected = 0;
        switch (op) {
        case 0:
        case 1: {
            s = (op == 0 ? kelsGFAdd_8u : kelsGFSub_8u)(a, b, &r, gf);
            want = range_status(f, a, b);
            expected = a ^ b;
            break;
        }
        case 2:
            s = kelsGFNeg_8u(a, &r, gf);
            want = range_status(f, a);
            expected = a;
            break;
        case 3:
            s = kelsGFMul_8u(a, b, &r, gf);
            want = range_status(f, a, b);
            if (want == STATUS_OK) expected = f.mul(a, b);
            break;
        case 4:
            s = kelsGFDiv_8u(a, b, &r, gf);
            want = range_status(f, a, b);
            if (want == STATUS_OK && b == 0) want = STATUS_DIVIDE_BY_ZERO;
            if (want == STATUS_OK) expected = f.div(a, b);
            break;
        case 5:
            s = kelsGFInv_8u(a, &r, gf);
            want = range_status(f, a);
            if (want == STATUS_OK && a == 0) want = STATUS_DIVIDE_BY_ZERO;
            if (want == STATUS_OK) expected = f.inv(a);
            break;
        case 6: {
            const int32_t e = in.i32();
            s = kelsGFPow_8u(a, e, &r, gf);
            want = range_status(f, a);
            if (want == STATUS_OK) {
                // 0^e = 0; otherwise a^(e mod N), the residue taken non-negative.
                const int64_t residue = ((static_cast<int64_t>(e) % n) + n) % n;
                expected = a == 0 ? 0 : f.pow(a, static_cast<uint64_t>(residue));
            }
            break;
        }
        case 7:
            s = kelsGFExpAlpha_8u(a, &r, gf);
            want = range_status(f, a);
            if (want == STATUS_OK) expected = f.pow(generator, a);
            break;
        case 8:
            s = kelsGFLogAlpha_8u(a, &r, gf);
            want = range_status(f, a);
            if (want == STATUS_OK && a == 0) want = STATUS_BAD_ARGUMENT;
            break;
        }
        expect_status(s, want, "element operation status");
        if (s != STATUS_OK) {
            expect(r == kUntouched, "a failing element operation wrote its result", op, r);
            continue;
        }
        if (op == 8) {
            expect(r < (n == 1 ? 1u : n), "logarithm not below the group order", a, r);
            expect(f.pow(generator, r) == a, "alpha^log(a) is not a", a, r);
        } else {
            expect(r == expected, "element operation result", op, r);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    input in(data, size);
    const int32_t m = in.in(-1, 9);
    const bool as_bits = in.flag();
    const std::size_t offset = in.u8() & 15;

    int32_t field_size = -1;
    const Status size_status = kelsGFGetSize_8u(m, &field_size);
    const bool m_valid = m >= 1 && m <= 8;
    expect_status(size_status, m_valid ? STATUS_OK : STATUS_OUT_OF_RANGE, "kelsGFGetSize_8u status");
    if (!m_valid) {
        expect(field_size == -1, "kelsGFGetSize_8u wrote on failure");
        uint8_t c[10] = {};
        tail_buffer buffer(64, offset);
        const auto before = buffer.snapshot();
        expect_status(kelsGFInit_8u(m, c, buffer.as<GFContext_8u>()), STATUS_OUT_OF_RANGE, "kelsGFInit_8u with m out of range");
        expect(buffer.same_as(before), "failing kelsGFInit_8u wrote its buffer");
        return 0;
    }
    expect(field_size == 40 + 2 * (1 << m), "field size", field_size);

    uint8_t c[9];
    in.bytes(c, static_cast<std::size_t>(m) + 1);
    if (as_bits) {
        for (int i = 0; i < m; ++i) c[i] &= 1;
        c[m] = 1;
    }
    // The expected status: byte m must be 1, every other 0 or 1, and the
    // polynomial irreducible.
    unsigned poly = 0;
    bool bits_ok = c[m] == 1;
    for (int i = 0; i <= m; ++i) {
        if (c[i] > 1) bits_ok = false;
        poly |= static_cast<unsigned>(c[i] & 1) << i;
    }
    const Status want = !bits_ok ? STATUS_BAD_ARGUMENT : bits_irreducible(poly) ? STATUS_OK : STATUS_BAD_ARGUMENT;

    tail_buffer buffer(static_cast<std::size_t>(field_size), offset);
    const auto before = buffer.snapshot();
    const Status s = kelsGFInit_8u(m, c, buffer.as<GFContext_8u>());
    expect_status(s, want, "kelsGFInit_8u status");
    if (s != STATUS_OK) {
        expect(buffer.same_as(before), "failing kelsGFInit_8u wrote its buffer");
        return 0;
    }
    const ref_field f(m, poly);
    const GFContext_8u* gf = buffer.as<GFContext_8u>();

    // alpha is the smallest generator (x when p is primitive).
    const uint8_t generator = f.generator();
    uint8_t alpha = kUntouched;
    expect_status(kelsGFExpAlpha_8u(1, &alpha, gf), STATUS_OK, "kelsGFExpAlpha_8u(1)");
    expect(alpha == generator, "alpha is not the smallest primitive element", alpha, generator);

    // The pointer checks come first, then the tag.
    uint8_t r = kUntouched;
    expect_status(kelsGFMul_8u(1, 1, nullptr, gf), STATUS_NULL_POINTER, "null result");
    expect_status(kelsGFMul_8u(1, 1, &r, nullptr), STATUS_NULL_POINTER, "null context");
    tail_buffer foreign(static_cast<std::size_t>(field_size));
    std::memset(foreign.data(), 0, foreign.size());
    expect_status(kelsGFMul_8u(1, 1, &r, foreign.as<GFContext_8u>()), STATUS_CONTEXT_MISMATCH, "untagged context");
    expect(r == kUntouched, "a failing call wrote its result");

    element_operations(in, f, gf, generator);
    return 0;
}
