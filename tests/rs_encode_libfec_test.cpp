// Cross-check of the encoder against Debian's libfec (a test-only
// dependency): every primitive field polynomial of degree 3 to 8, several
// first roots and message lengths, random messages.
//
// How the two libraries' codes line up:
// - libfec's init_rs_char(symsize, gfpoly, fcr, prim, nroots, pad) works in
//   GF(2)[x]/(gfpoly) with the primitive element alpha = x (index form: the
//   element with logarithm 1 is x). Its generator has the nroots roots
//   alpha^((fcr + i) * prim), i = 0 .. nroots - 1. Our generator has the
//   roots r * alpha^i with our alpha the field's primitive element, which for
//   a primitive polynomial is x (the byte 2, the smallest generator). So
//   symsize = m, gfpoly = our polynomial, prim = 1, nroots = n - k and
//   fcr = b give our code with first root r = alpha^b.
// - Its code length is 2^symsize - 1 - pad symbols; our codes are never
//   shortened, n = 2^m - 1, so pad = 0.
// - encode_rs_char(rs, data, parity) takes the K = n - nroots data symbols
//   with data[0] the first symbol of the codeword (the highest-degree
//   coefficient) and writes the nroots parity symbols, parity[0] first. The
//   codeword is data followed by parity: exactly our codeword layout, message
//   bytes codeword[0..k-1], parity codeword[k..n-1] from x^(n-k-1) down.
#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <iostream>
#include <vector>

#include "support/test_support.h"

using namespace keldi_test;

namespace {

TEST(RsEncodeLibfec, CodewordsEqualLibfecForEveryPrimitivePolynomial) {
    auto rng = seededRng("libfec cross-check", 0xFEC);
    int checked = 0;
    for (int m = 3; m <= 8; ++m) {
        const int32_t n = (1 << m) - 1;
        for (uint32_t poly : irreduciblePolys(m)) {
            if (!isPrimitiveBits(poly)) continue;
            const TestField f(m, poly);
            ASSERT_EQ(f.alpha(), 2) << "poly " << poly;
            const int firstRootLogs[] = {0, 1, static_cast<int>(2 + rng() % static_cast<uint64_t>(n - 2)), n - 1};
            const int32_t lengths[] = {1, 2, n / 2, n - 2, n - 1};
            for (int b : firstRootLogs) {
                for (int32_t k : lengths) {
                    const int32_t d = n - k;
                    int32_t size = 0;
                    ASSERT_EQ(kelsRSEncodeGetSize_8u(n, k, &size), STATUS_OK);
                    std::vector<uint8_t> coder(static_cast<std::size_t>(size));
                    auto* ctx = reinterpret_cast<RSEncodeContext_8u*>(coder.data());
                    ASSERT_EQ(kelsRSEncodeInit_8u(n, k, f.ctx(), f.exp(b), ctx), STATUS_OK);
                    void* rs = init_rs_char(m, static_cast<int>(poly), b, 1, d, 0);
                    ASSERT_NE(rs, nullptr) << "m=" << m << " poly=" << poly << " fcr=" << b << " nroots=" << d;
                    std::vector<uint8_t> work(static_cast<std::size_t>(2 * n - k));
                    for (int trial = 0; trial < 2; ++trial) {
                        const std::vector<uint8_t> msg = randomSymbols(rng, static_cast<std::size_t>(k), n + 1);
                        std::vector<uint8_t> ours(static_cast<std::size_t>(n));
                        ASSERT_EQ(kelsRSEncode_8u(msg.data(), ours.data(), ctx, work.data()), STATUS_OK);
                        std::vector<uint8_t> theirs(msg);
                        theirs.resize(static_cast<std::size_t>(n));
                        encode_rs_char(rs, theirs.data(), theirs.data() + k);
                        ASSERT_EQ(ours, theirs) << "m=" << m << " poly=" << poly << " b=" << b << " k=" << k;
                        ++checked;
                    }
                    free_rs_char(rs);
                }
            }
        }
    }
    std::cout << "[ libfec   ] " << checked << " codewords identical" << std::endl;
}

}  // namespace
