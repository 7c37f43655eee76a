// Cross-check of both decoders against Debian's libfec decode_rs_char (a
// test-only dependency) for every primitive field polynomial of degree 3 to
// 8, several message lengths and first roots.
//
// How the codes line up: init_rs_char(symsize = m, gfpoly = our polynomial,
// fcr = b, prim = 1, nroots = n - k, pad = 0) is our code with first root
// r = alpha^b (for a primitive polynomial our alpha is x, libfec's primitive
// element). decode_rs_char(rs, data, eras_pos, no_eras) takes the codeword in
// our byte order (data[0] the highest-degree coefficient) and erasure
// positions as indexes into data, as ours are; it writes the positions it
// corrected into eras_pos, which therefore has room for n - k entries. It
// returns the number of corrected symbols, or -1.
//
// Within capability both must return the transmitted codeword. Beyond it the
// test counts, for each library, how often it reports success on a word that
// is not a codeword (ours: never) and how often the outcomes differ.
#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <cstdio>
#include <vector>

#include "support/rs_decode_helpers.h"

using namespace keldi_test;

TEST(RsDecodeLibfec, AgreesWithinCapabilityCountsBeyond) {
    auto rng = seededRng("RsDecodeLibfec.AgreesWithinCapabilityCountsBeyond", 0xDEC0FEC);
    long within = 0, beyond = 0;
    long libfecSilentWrong = 0, libfecOtherCodeword = 0, libfecFailed = 0;
    long oursSilentWrong[2] = {0, 0}, oursOtherCodeword[2] = {0, 0}, oursFailed[2] = {0, 0}, differ[2] = {0, 0};
    for (int m = 3; m <= 8; ++m) {
        for (uint32_t poly : irreduciblePolys(m)) {
            if (!isPrimitiveBits(poly)) continue;
            TestField f(m, poly);
            ASSERT_EQ(f.alpha(), 2);
            const int n = f.order() - 1;
            for (int k : {1, n / 2, n - 4 > 0 ? n - 4 : 1, static_cast<int>(1 + rng() % (n - 1))}) {
                const int d = n - k;
                const int b = static_cast<int>(rng() % n);
                RefCode code(f, k, f.exp(b));
                TestDecoder dec(f, k, f.exp(b));
                void* rs = init_rs_char(m, static_cast<int>(poly), b, 1, d, 0);
                ASSERT_NE(rs, nullptr);
                const int trials = m <= 5 ? 24 : 10;
                for (int trial = 0; trial < trials; ++trial) {
                    const bool isBeyond = trial % 2 == 1;
                    const int erasures = static_cast<int>(rng() % (d + 1));
                    int errors = static_cast<int>(rng() % ((d - erasures) / 2 + 1));
                    if (isBeyond) errors = std::min(n - erasures, (d - erasures) / 2 + 1 + static_cast<int>(rng() % 4));
                    const bool capable = 2 * errors + erasures <= d;
                    const std::vector<uint8_t> cw = code.randomCodeword(rng);
                    std::vector<uint8_t> word = cw;
                    const std::vector<int32_t> list = addErrata(word, rng, f.order(), errors, erasures);

                    std::vector<uint8_t> theirs = word;
                    std::vector<int> erasPos(static_cast<std::size_t>(d) + 1, 0);
                    for (std::size_t i = 0; i < list.size(); ++i) erasPos[i] = list[i];
                    const int fecResult =
                        decode_rs_char(rs, theirs.data(), erasPos.data(), static_cast<int>(list.size()));
                    const bool fecOk = fecResult >= 0;

                    for (Which w : kBoth) {
                        const int wi = w == Which::BM ? 0 : 1;
                        std::vector<uint8_t> ours = word;
                        const Status s = dec.decode(w, ours, list);
                        if (capable) {
                            EXPECT_EQ(s, STATUS_OK) << name(w) << " poly " << poly << " k " << k;
                            EXPECT_EQ(ours, cw);
                            EXPECT_TRUE(fecOk);
                            EXPECT_EQ(theirs, cw) << "libfec, poly " << poly << " k " << k;
                            continue;
                        }
                        if (s == STATUS_OK) {
                            const bool codeword = code.isCodeword(ours);
                            (codeword ? oursOtherCodeword : oursSilentWrong)[wi] += 1;
                        } else {
                            EXPECT_EQ(ours, word);
                            oursFailed[wi] += 1;
                        }
                        const bool same = (s == STATUS_OK) == fecOk && (!fecOk || ours == theirs);
                        differ[wi] += !same;
                    }
                    if (capable) {
                        ++within;
                    } else {
                        ++beyond;
                        if (fecOk) {
                            (code.isCodeword(theirs) ? libfecOtherCodeword : libfecSilentWrong) += 1;
                        } else {
                            ++libfecFailed;
                        }
                    }
                }
                free_rs_char(rs);
            }
        }
    }
    std::printf("libfec cross-check: %ld words within capability (identical corrections), %ld beyond\n", within,
                beyond);
    std::printf("  beyond, libfec: failed %ld, other codeword %ld, success on a non-codeword %ld\n", libfecFailed,
                libfecOtherCodeword, libfecSilentWrong);
    for (int wi = 0; wi < 2; ++wi)
        std::printf(
            "  beyond, %s: failed %ld, other codeword %ld, success on a non-codeword %ld; outcome differs "
            "from libfec %ld\n",
            wi == 0 ? "BM" : "EE", oursFailed[wi], oursOtherCodeword[wi], oursSilentWrong[wi], differ[wi]);
    EXPECT_EQ(oursSilentWrong[0], 0);
    EXPECT_EQ(oursSilentWrong[1], 0);
    EXPECT_GT(within, 0);
}
