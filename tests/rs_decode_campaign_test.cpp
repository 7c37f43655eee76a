// Randomized campaigns over many fields, codes and first roots, both
// decoders, both paths (m = 2..7 generic, m = 8 fast):
// - every pattern of nu errors and e erasures with 2 nu + e <= n - k is
//   corrected, erasures holding arbitrary values (also the correct one);
// - beyond capability a call either fails and leaves the word as given, or
//   returns a codeword: STATUS_OK on a non-codeword never happens.
// The counts are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/rs_decode_helpers.h"

using namespace keldi_test;

namespace {

// ThreadSanitizer runs this suite for its threads; there the exhaustive sweep
// takes every 13th word only (the other builds take all of them).
#if defined(__SANITIZE_THREAD__)
constexpr int kSweepStride = 13;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSweepStride = 13;
#else
constexpr int kSweepStride = 1;
#endif
#else
constexpr int kSweepStride = 1;
#endif

// Every primitive polynomial of degree m and up to `nonPrimitive` of the
// others.
std::vector<uint32_t> fieldPolys(int m, std::size_t nonPrimitive) {
    std::vector<uint32_t> out, others;
    for (uint32_t p : irreduciblePolys(m)) (isPrimitiveBits(p) ? out : others).push_back(p);
    for (std::size_t i = 0; i < others.size() && i < nonPrimitive; ++i) out.push_back(others[i]);
    return out;
}

// Message lengths spread over 1..n-1: k = 1, a middle one, n - 2 and n - 1
// (no correction capability beyond one erasure), plus one at random.
template <class Rng>
std::vector<int> lengthsFor(int n, Rng& rng) {
    std::vector<int> ks{1, n / 2, n - 1};
    if (n > 3) ks.push_back(n - 2);
    ks.push_back(1 + static_cast<int>(rng() % (n - 1)));
    return ks;
}

struct Tally {
    long corrected = 0, failedBeyond = 0, otherCodeword = 0, silentWrong = 0;
};

template <class Rng>
void runCampaign(int m, uint32_t poly, int trialsPerCode, Rng& rng, Tally& tally) {
    TestField f(m, poly);
    const int n = f.order() - 1;
    for (int k : lengthsFor(n, rng)) {
        const int d = n - k;
        for (int rootPick = 0; rootPick < 2; ++rootPick) {
            const uint8_t root = rootPick == 0 ? 1 : f.exp(1 + static_cast<int>(rng() % (n - 1)));
            RefCode code(f, k, root);
            TestDecoder dec(f, k, root, static_cast<std::size_t>(rng() % 16));
            ASSERT_EQ(dec.initStatus(), STATUS_OK);
            for (int trial = 0; trial < trialsPerCode; ++trial) {
                const bool beyond = trial % 4 == 3;
                int erasures = static_cast<int>(rng() % (d + 1));
                int errors = static_cast<int>(rng() % ((d - erasures) / 2 + 1));
                if (beyond) {
                    errors = (d - erasures) / 2 + 1 + static_cast<int>(rng() % (n - d / 2));
                    errors = std::min(errors, n - erasures);
                    if (2 * errors + erasures <= d) continue;
                }
                const std::vector<uint8_t> cw = code.randomCodeword(rng);
                std::vector<uint8_t> word = cw;
                const std::vector<int32_t> positions = randomPositions(rng, n, errors + erasures);
                for (int i = 0; i < errors; ++i) word[positions[i]] ^= randomNonzero(rng, f.order());
                std::vector<int32_t> list(positions.begin() + errors, positions.end());
                // Erased bytes: arbitrary, sometimes left correct.
                for (int32_t p : list)
                    if (rng() % 3 != 0) word[p] = static_cast<uint8_t>(rng() % f.order());
                for (Which w : kBoth) {
                    std::vector<uint8_t> out = word;
                    const Status s = dec.decode(w, out, list);
                    if (!beyond) {
                        EXPECT_EQ(s, STATUS_OK) << name(w) << " poly " << poly << " k " << k << " root " << int(root)
                                                << " errors " << errors << " erasures " << erasures;
                        EXPECT_EQ(out, cw);
                        tally.corrected += (s == STATUS_OK && out == cw);
                    } else if (s == STATUS_OK) {
                        const bool ok = code.isCodeword(out);
                        EXPECT_TRUE(ok) << name(w) << " poly " << poly << " k " << k;
                        tally.otherCodeword += ok;
                        tally.silentWrong += !ok;
                    } else {
                        EXPECT_EQ(s, STATUS_DECODE_FAILURE);
                        EXPECT_EQ(out, word);
                        tally.failedBeyond += 1;
                    }
                }
            }
        }
    }
}

}  // namespace

TEST(DecodeCampaign, EveryFieldBothDecoders) {
    auto rng = seededRng("DecodeCampaign.EveryFieldBothDecoders", 0x5EED2026);
    for (int m = 2; m <= 8; ++m) {
        Tally tally;
        const std::vector<uint32_t> polys = fieldPolys(m, m == 8 ? 14 : 3);
        const int trials = m <= 4 ? 40 : m <= 6 ? 16 : m == 7 ? 6 : 5;
        for (uint32_t poly : polys) runCampaign(m, poly, trials, rng, tally);
        std::printf(
            "m = %d, %zu fields: corrected %ld, beyond capability: failed %ld, other codeword %ld, "
            "non-codeword with STATUS_OK %ld\n",
            m, polys.size(), tally.corrected, tally.failedBeyond, tally.otherCodeword, tally.silentWrong);
        EXPECT_EQ(tally.silentWrong, 0);
    }
}

// n = 7, k = 3 over GF(8) (x^3 + x + 1, first root 1), t = 2: every one of the
// 8^7 received words. Within distance 2 of a codeword it decodes to that
// codeword; any other word fails unchanged or comes back as a codeword.
TEST(DecodeExhaustive, AllWordsOfRs73OverGf8) {
    TestField f(3, 0xB);
    RefCode code(f, 3, 1);
    TestDecoder dec(f, 3, 1);
    constexpr int kWords = 1 << 21;
    auto unpack = [](int index, uint8_t* word) {
        for (int t = 6; t >= 0; --t, index >>= 3) word[t] = static_cast<uint8_t>(index & 7);
    };
    auto pack = [](const uint8_t* word) {
        int index = 0;
        for (int t = 0; t < 7; ++t) index = index << 3 | word[t];
        return index;
    };
    // nearest[w]: the codeword within distance 2 of w, or -1.
    std::vector<int32_t> nearest(kWords, -1);
    std::vector<uint8_t> isCodeword(kWords, 0);
    for (int message = 0; message < 512; ++message) {
        const std::vector<uint8_t> cw =
            code.encode({static_cast<uint8_t>(message >> 6), static_cast<uint8_t>(message >> 3 & 7),
                         static_cast<uint8_t>(message & 7)});
        const int c = pack(cw.data());
        isCodeword[c] = 1;
        for (int p = 0; p < 7; ++p)
            for (int q = p; q < 7; ++q)
                for (int u = 0; u < 8; ++u)
                    for (int v = 0; v < 8; ++v) {
                        std::vector<uint8_t> w = cw;
                        w[p] ^= static_cast<uint8_t>(u);
                        w[q] ^= static_cast<uint8_t>(v);
                        const int index = pack(w.data());
                        ASSERT_TRUE(nearest[index] == -1 || nearest[index] == c);  // balls are disjoint
                        nearest[index] = c;
                    }
    }
    std::vector<uint8_t> work(dec.workSize());
    uint8_t word[7], out[7];
    for (Which w : kBoth) {
        long within = 0, wrongWithin = 0, beyondFailed = 0, beyondOther = 0, silentWrong = 0;
        for (int index = 0; index < kWords; index += kSweepStride) {
            unpack(index, word);
            std::memcpy(out, word, 7);
            const Status s = dec.decode(w, out, nullptr, 0, work.data());
            const int result = pack(out);
            if (nearest[index] >= 0) {
                ++within;
                if (s != STATUS_OK || result != nearest[index]) ++wrongWithin;
            } else if (s == STATUS_OK) {
                if (isCodeword[result])
                    ++beyondOther;
                else
                    ++silentWrong;
            } else {
                if (s != STATUS_DECODE_FAILURE || result != index) ++silentWrong;
                ++beyondFailed;
            }
        }
        // Beyond distance 2 the Berlekamp-Massey locator may have degree 3 or
        // 4 with as many roots; the word then comes back as a codeword at that
        // distance, which is a codeword all the same.
        std::printf(
            "RS(7,3)/GF(8) %s, %d words: within distance 2 %ld (wrong %ld); beyond: failed %ld, corrected "
            "to a farther codeword %ld, non-codeword with STATUS_OK or changed on failure %ld\n",
            name(w), kWords / kSweepStride, within, wrongWithin, beyondFailed, beyondOther, silentWrong);
        if (kSweepStride == 1) {
            EXPECT_EQ(within, 512L * (1 + 7 * 7 + 21 * 49));
        }
        EXPECT_EQ(wrongWithin, 0);
        EXPECT_EQ(silentWrong, 0);
    }
}
