// The two decoders through the exports: work-buffer sizes, argument checks
// and their order, the worked GF(16) example, correction within capability on
// both paths, the mended faults (never STATUS_OK on a non-codeword, a zero
// derivative value fails, codeword bytes outside the field refused unless
// erased, erased ones ignored), and work buffers of exactly the reported size
// at every address offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/rs_decode_helpers.h"

using namespace keldi_test;

namespace {

// Errors and erasures on a random codeword; erased bytes get arbitrary values.
struct Received {
    std::vector<uint8_t> codeword, word;
    std::vector<int32_t> erasures;
};

template <class Rng>
Received damage(const RefCode& code, Rng& rng, int errors, int erasures) {
    Received r;
    r.codeword = code.randomCodeword(rng);
    r.word = r.codeword;
    r.erasures = addErrata(r.word, rng, code.field().order(), errors, erasures);
    return r;
}

}  // namespace

TEST(DecodeBufferSize, ReportedSizes) {
    const struct {
        int m;
        uint32_t poly;
        int k;
        int32_t bm, ee;
    } cases[] = {{8, 0x11D, 223, 639, 671}, {8, 0x11D, 239, 479, 495}, {8, 0x11D, 254, 431, 431},
                 {8, 0x11D, 1, 2831, 3087}, {4, 0x13, 11, 191, 191},   {6, 0x43, 47, 287, 303}};
    for (const auto& c : cases) {
        TestField f(c.m, c.poly);
        TestDecoder dec(f, c.k, 1);
        ASSERT_EQ(dec.initStatus(), STATUS_OK);
        EXPECT_EQ(dec.bufferSize(Which::BM), c.bm) << c.k;
        EXPECT_EQ(dec.bufferSize(Which::EE), c.ee) << c.k;
    }
}

TEST(DecodeBufferSize, Checks) {
    TestField f(4, 0x13);
    TestDecoder dec(f, 11, 2);
    std::vector<uint8_t> zeros(2048, 0);
    const auto* notDecoder = reinterpret_cast<const RSDecodeContext_8u*>(zeros.data());
    int32_t size = 5;
    for (auto fn : {kelsRSDecodeBMGetBufferSize_8u, kelsRSDecodeEEGetBufferSize_8u}) {
        EXPECT_EQ(fn(nullptr, &size), STATUS_NULL_POINTER);
        EXPECT_EQ(fn(dec.ctx(), nullptr), STATUS_NULL_POINTER);
        EXPECT_EQ(fn(notDecoder, nullptr), STATUS_NULL_POINTER);
        EXPECT_EQ(fn(notDecoder, &size), STATUS_CONTEXT_MISMATCH);
        EXPECT_EQ(size, 5);
    }
}

TEST(Decode, ArgumentChecksInOrderWriteNothing) {
    TestField f(4, 0x13);
    TestDecoder dec(f, 11, 2);
    std::vector<uint8_t> zeros(2048, 0);
    const auto* notDecoder = reinterpret_cast<const RSDecodeContext_8u*>(zeros.data());
    std::vector<uint8_t> word(15, 0);
    word[4] = 9;
    std::vector<uint8_t> work(256, 0x77);
    const std::vector<uint8_t> wordBefore = word, workBefore = work;
    const int32_t tooMany[5] = {0, 1, 2, 3, 4};
    const int32_t outside[2] = {3, 15};
    const int32_t negative[1] = {-1};
    const int32_t one[1] = {0};  // a count above d must be refused before the positions are read
    const struct {
        const int32_t* erasures;
        int32_t count;
        uint8_t* word;
        const RSDecodeContext_8u* coder;
        uint8_t* work;
        Status expected;
    } cases[] = {
        {nullptr, 0, nullptr, notDecoder, work.data(), STATUS_NULL_POINTER},
        {nullptr, 0, word.data(), nullptr, work.data(), STATUS_NULL_POINTER},
        {nullptr, 0, word.data(), dec.ctx(), nullptr, STATUS_NULL_POINTER},
        {negative, 1, word.data(), notDecoder, work.data(), STATUS_CONTEXT_MISMATCH},
        {tooMany, 5, word.data(), dec.ctx(), work.data(), STATUS_BAD_ARGUMENT},
        {one, 1000, word.data(), dec.ctx(), work.data(), STATUS_BAD_ARGUMENT},
        {outside, 2, word.data(), dec.ctx(), work.data(), STATUS_BAD_ARGUMENT},
        {negative, 1, word.data(), dec.ctx(), work.data(), STATUS_BAD_ARGUMENT},
        {one, -1, word.data(), dec.ctx(), work.data(), STATUS_BAD_ARGUMENT},
    };
    for (Which w : kBoth) {
        for (const auto& c : cases) {
            const Status s = w == Which::BM ? kelsRSDecodeBM_8u(c.erasures, c.count, c.word, c.coder, c.work)
                                            : kelsRSDecodeEE_8u(c.erasures, c.count, c.word, c.coder, c.work);
            EXPECT_EQ(s, c.expected) << name(w) << " case " << (&c - cases);
            EXPECT_EQ(word, wordBefore);
            EXPECT_EQ(work, workBefore);
        }
    }
}

// A null list, or a count of 0, means no erasures whatever the other holds.
TEST(Decode, NullOrEmptyErasureListMeansNone) {
    TestField f(4, 0x13);
    RefCode code(f, 11, 2);
    TestDecoder dec(f, 11, 2);
    auto rng = seededRng("Decode.NullOrEmptyErasureListMeansNone", 11);
    std::vector<uint8_t> work(256);
    const int32_t bogus[1] = {99};
    for (Which w : kBoth) {
        for (int32_t count : {1000, -5, 0}) {
            const std::vector<uint8_t> cw = code.randomCodeword(rng);
            std::vector<uint8_t> word = cw;
            word[2] ^= 6;
            word[9] ^= 1;
            const int32_t* list = count == 0 ? bogus : nullptr;
            EXPECT_EQ(dec.decode(w, word.data(), list, count, work.data()), STATUS_OK) << name(w) << count;
            EXPECT_EQ(word, cw);
        }
    }
}

// GF(16), x^4 + x + 1, n = 15, k = 11, first root 2: the zero codeword with
// byte 3 += 5 and byte 10 += 7.
TEST(Decode, WorkedExampleGf16) {
    TestField f(4, 0x13);
    TestDecoder dec(f, 11, 2);
    RefCode code(f, 11, 2);
    std::vector<uint8_t> word(15, 0);
    word[3] = 5;
    word[10] = 7;
    const std::vector<uint8_t> s = code.syndromes(word.data());
    EXPECT_EQ(s, (std::vector<uint8_t>{10, 9, 5, 5}));
    for (Which w : kBoth) {
        std::vector<uint8_t> received = word;
        EXPECT_EQ(dec.decode(w, received), STATUS_OK) << name(w);
        EXPECT_EQ(received, std::vector<uint8_t>(15, 0)) << name(w);
        // Byte 10 as an erasure gives the same result.
        received = word;
        EXPECT_EQ(dec.decode(w, received, {10}), STATUS_OK) << name(w);
        EXPECT_EQ(received, std::vector<uint8_t>(15, 0)) << name(w);
    }
}

TEST(Decode, CodewordsStayUnchanged) {
    auto rng = seededRng("Decode.CodewordsStayUnchanged", 3);
    for (auto [m, poly, k] : {std::tuple{4, 0x13u, 11}, std::tuple{8, 0x11Du, 223}}) {
        TestField f(m, poly);
        RefCode code(f, k, f.alpha());
        TestDecoder dec(f, k, f.alpha());
        for (Which w : kBoth) {
            for (const std::vector<int32_t>& erasures : {std::vector<int32_t>{}, std::vector<int32_t>{0, 5, 7}}) {
                const std::vector<uint8_t> cw = code.randomCodeword(rng);
                std::vector<uint8_t> word = cw;
                EXPECT_EQ(dec.decode(w, word, erasures), STATUS_OK);
                EXPECT_EQ(word, cw);
            }
        }
    }
}

// Correction within capability on both paths, including erasures holding
// arbitrary values, erasures on correct bytes, and 16, 31 and 32 erasures
// over GF(256) (the erasure locator built block-wise must keep its top term).
TEST(Decode, CorrectsWithinCapability) {
    auto rng = seededRng("Decode.CorrectsWithinCapability", 0xC0DE);
    const struct {
        int m;
        uint32_t poly;
        int k;
        int errors, erasures;
    } cases[] = {
        {8, 0x11D, 223, 16, 0}, {8, 0x11D, 223, 0, 32}, {8, 0x11D, 223, 10, 12}, {8, 0x11D, 223, 8, 16},
        {8, 0x11D, 223, 0, 16}, {8, 0x11D, 223, 0, 31}, {8, 0x11D, 223, 1, 30},  {8, 0x12B, 191, 0, 64},
        {8, 0x11B, 200, 0, 31}, {8, 0x1F5, 200, 0, 32}, {8, 0x11D, 239, 0, 16},  {8, 0x11D, 1, 127, 0},
        {8, 0x11D, 1, 0, 254},  {8, 0x11D, 254, 0, 1},  {4, 0x13, 11, 2, 0},     {4, 0x13, 11, 0, 4},
        {4, 0x13, 11, 1, 2},    {2, 0x7, 1, 1, 0},      {3, 0xB, 3, 2, 0},       {7, 0x89, 95, 16, 0},
        {7, 0x83, 64, 0, 63},   {5, 0x25, 15, 5, 6},
    };
    for (const auto& c : cases) {
        TestField f(c.m, c.poly);
        const uint8_t root = f.exp(static_cast<int>(rng() % (f.order() - 1)));
        RefCode code(f, c.k, root);
        TestDecoder dec(f, c.k, root);
        for (int trial = 0; trial < 3; ++trial) {
            const Received r = damage(code, rng, c.errors, c.erasures);
            for (Which w : kBoth) {
                std::vector<uint8_t> word = r.word;
                EXPECT_EQ(dec.decode(w, word, r.erasures), STATUS_OK)
                    << name(w) << " poly " << c.poly << " k " << c.k << " errors " << c.errors << " erasures "
                    << c.erasures;
                EXPECT_EQ(word, r.codeword);
            }
        }
    }
}

TEST(Decode, ErasureOnACorrectByte) {
    for (auto [m, poly, k] : {std::tuple{4, 0x13u, 11}, std::tuple{8, 0x11Du, 223}}) {
        TestField f(m, poly);
        RefCode code(f, k, 1);
        TestDecoder dec(f, k, 1);
        auto rng = seededRng("Decode.ErasureOnACorrectByte", static_cast<uint64_t>(m));
        for (Which w : kBoth) {
            const std::vector<uint8_t> cw = code.randomCodeword(rng);
            std::vector<uint8_t> word = cw;
            word[1] ^= 3;
            EXPECT_EQ(dec.decode(w, word, {6, 1}), STATUS_OK) << name(w);
            EXPECT_EQ(word, cw);
        }
    }
}

// n = 3, k = 1 (m = 2): one error in any byte.
TEST(Decode, SmallestCode) {
    TestField f(2, 0x7);
    RefCode code(f, 1, 1);
    TestDecoder dec(f, 1, 1);
    for (Which w : kBoth)
        for (uint8_t message = 0; message < 4; ++message)
            for (int byte = 0; byte < 3; ++byte)
                for (uint8_t error = 1; error < 4; ++error) {
                    const std::vector<uint8_t> cw = code.encode({message});
                    std::vector<uint8_t> word = cw;
                    word[byte] ^= error;
                    EXPECT_EQ(dec.decode(w, word), STATUS_OK);
                    EXPECT_EQ(word, cw);
                }
}

// Mended fault: a word that is not a codeword never comes back with
// STATUS_OK. With these three errors the solver's locator finds its roots and
// Forney's values would turn byte 0 into something that is still no codeword.
TEST(DecodeNeverSilentlyWrong, ThreeErrorFixtureGf16) {
    TestField f(4, 0x13);
    RefCode code(f, 11, 2);
    TestDecoder dec(f, 11, 2);
    std::vector<uint8_t> word(15, 0);
    word[1] = 8;
    word[7] = 8;
    word[12] = 11;
    for (Which w : kBoth) {
        std::vector<uint8_t> received = word;
        EXPECT_EQ(dec.decode(w, received), STATUS_DECODE_FAILURE) << name(w);
        EXPECT_EQ(received, word) << name(w);
    }
}

// Mended fault: a word whose only nonzero syndrome is S_1 makes both solvers
// return a locator of degree 0; that is no reason to call it a codeword.
TEST(DecodeNeverSilentlyWrong, OnlyFirstSyndromeNonzero) {
    TestField f(4, 0x13);
    RefCode code(f, 11, 2);
    TestDecoder dec(f, 11, 2);
    // (x + beta_2)(x + beta_3)(x + beta_4) with beta = 4, 8, 3, as a word.
    std::vector<uint8_t> p{1};
    for (uint8_t beta : {4, 8, 3}) {
        std::vector<uint8_t> next(p.size() + 1, 0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            next[i + 1] ^= p[i];
            next[i] ^= f.mul(beta, p[i]);
        }
        p = next;
    }
    std::vector<uint8_t> word(15, 0);
    for (std::size_t i = 0; i < p.size(); ++i) word[14 - i] = p[i];
    const std::vector<uint8_t> s = code.syndromes(word.data());
    ASSERT_NE(s[0], 0);
    ASSERT_EQ(s[1] | s[2] | s[3], 0);
    for (Which w : kBoth) {
        std::vector<uint8_t> received = word;
        EXPECT_EQ(dec.decode(w, received), STATUS_DECODE_FAILURE) << name(w);
        EXPECT_EQ(received, word) << name(w);
    }
}

// Mended fault: a repeated erasure position gives Psi a double root, whose
// derivative value is 0; both decoders fail and leave the word as given.
TEST(DecodeZeroDerivative, RepeatedErasureFails) {
    {
        TestField f(4, 0x13);
        TestDecoder dec(f, 11, 2);
        std::vector<uint8_t> word(15, 0);
        word[3] = 5;
        word[10] = 7;
        for (Which w : kBoth) {
            std::vector<uint8_t> received = word;
            EXPECT_EQ(dec.decode(w, received, {3, 3}), STATUS_DECODE_FAILURE) << name(w);
            EXPECT_EQ(received, word) << name(w);
        }
    }
    {
        TestField f(8, 0x11D);
        RefCode code(f, 223, 1);
        TestDecoder dec(f, 223, 1);
        auto rng = seededRng("DecodeZeroDerivative.RepeatedErasureFails", 1);
        for (Which w : kBoth) {
            const Received r = damage(code, rng, 2, 0);
            std::vector<uint8_t> received = r.word;
            received[40] ^= 0x33;
            const std::vector<uint8_t> given = received;
            EXPECT_EQ(dec.decode(w, received, {40, 7, 40}), STATUS_DECODE_FAILURE) << name(w);
            EXPECT_EQ(received, given) << name(w);
        }
    }
}

// The repeated root only matters for a damaged word: a codeword has zero
// syndromes and comes back STATUS_OK and unchanged, whatever the erasure list
// repeats.
TEST(DecodeZeroDerivative, RepeatedErasureOnACodewordIsOk) {
    TestField f(8, 0x11D);
    RefCode code(f, 223, 1);
    TestDecoder dec(f, 223, 1);
    auto rng = seededRng("DecodeZeroDerivative.RepeatedErasureOnACodewordIsOk", 2);
    const Received r = damage(code, rng, 0, 0);
    for (Which w : kBoth) {
        std::vector<uint8_t> received = r.word;
        EXPECT_EQ(dec.decode(w, received, {40, 7, 40}), STATUS_OK) << name(w);
        EXPECT_EQ(received, r.word) << name(w);
    }
}

// Mended fault (generic path): codeword bytes that are not field elements are
// refused after the erasure list is checked, and nothing is written.
TEST(Decode, GenericPathRefusesBytesOutsideTheField) {
    TestField f(4, 0x13);
    TestDecoder dec(f, 11, 2);
    std::vector<uint8_t> work(256, 0x11);
    const std::vector<uint8_t> workBefore = work;
    for (Which w : kBoth) {
        std::vector<uint8_t> word(15, 0);
        word[14] = 16;
        const std::vector<uint8_t> given = word;
        EXPECT_EQ(dec.decode(w, word.data(), nullptr, 0, work.data()), STATUS_OUT_OF_RANGE) << name(w);
        const int32_t badList[1] = {15};
        EXPECT_EQ(dec.decode(w, word.data(), badList, 1, work.data()), STATUS_BAD_ARGUMENT) << name(w);
        EXPECT_EQ(word, given);
        EXPECT_EQ(work, workBefore);
    }
    // GF(256): every byte is an element.
    TestField f8(8, 0x11D);
    TestDecoder dec8(f8, 251, 1);
    std::vector<uint8_t> word(255, 0xFF);
    RefCode code(f8, 251, 1);
    const std::vector<uint8_t> cw = code.encode(std::vector<uint8_t>(251, 0xFF));
    word = cw;
    word[3] ^= 0x80;
    EXPECT_EQ(dec8.decode(Which::BM, word), STATUS_OK);
    EXPECT_EQ(word, cw);
}

// Mended fault (generic path): an erased byte is garbage by definition, so
// one outside the field is not refused. Its value takes no part in the result:
// the word decodes exactly as with 0 there (same status, same codeword), the
// corrected symbol replaces it on success, and a failure leaves the word as
// given. A byte outside the field at a position not erased is still refused.
TEST(Decode, ErasedBytesOutsideTheFieldAreIgnored) {
    const struct {
        int m;
        uint32_t poly;
        int k;
    } codes[] = {{3, 0xB, 3}, {4, 0x13, 11}, {5, 0x25, 19}, {7, 0x89, 111}};
    for (const auto& c : codes) {
        TestField f(c.m, c.poly);
        RefCode code(f, c.k, 2);
        TestDecoder dec(f, c.k, 2);
        const int order = 1 << c.m;
        const int d = order - 1 - c.k;
        auto rng = seededRng("Decode.ErasedBytesOutsideTheFieldAreIgnored", static_cast<uint32_t>(c.m));
        // Within capability, at it, and beyond it (which may fail or land on
        // another codeword).
        for (int errors : {0, 1, d / 2, d}) {
            for (int trial = 0; trial < 40; ++trial) {
                const int erased = std::max(1, d - 2 * std::min(errors, d / 2));
                Received r = damage(code, rng, errors, erased);
                std::vector<uint8_t> zeroed = r.word, garbage = r.word;
                for (int32_t p : r.erasures) {
                    zeroed[static_cast<std::size_t>(p)] = 0;
                    garbage[static_cast<std::size_t>(p)] = static_cast<uint8_t>(order + rng() % (256 - order));
                }
                for (Which w : kBoth) {
                    std::vector<uint8_t> a = zeroed, b = garbage;
                    const Status sa = dec.decode(w, a, r.erasures);
                    const Status sb = dec.decode(w, b, r.erasures);
                    ASSERT_EQ(sb, sa) << name(w) << " m=" << c.m << " errors=" << errors;
                    EXPECT_EQ(b, sb == STATUS_OK ? a : garbage) << name(w) << " m=" << c.m << " errors=" << errors;
                    if (2 * errors + erased <= d) {
                        EXPECT_EQ(sb, STATUS_OK) << name(w);
                        EXPECT_EQ(b, r.codeword) << name(w);
                    }
                }
            }
        }
        // A byte outside the field that is not erased: refused, nothing written.
        std::vector<uint8_t> word = code.randomCodeword(rng);
        word[0] = static_cast<uint8_t>(order);
        word[1] = 0xFF;
        const std::vector<uint8_t> given = word;
        for (Which w : kBoth) {
            EXPECT_EQ(dec.decode(w, word, {1}), STATUS_OUT_OF_RANGE) << name(w) << " m=" << c.m;
            EXPECT_EQ(word, given) << name(w);
        }
    }
}

// A work buffer of exactly the reported size, at each address offset, takes
// every write inside it; so does the decoder context at its own offsets.
TEST(Decode, WorkBufferAtEveryOffsetExactSize) {
    auto rng = seededRng("Decode.WorkBufferAtEveryOffsetExactSize", 0xB0F);
    const struct {
        int m;
        uint32_t poly;
        int k;
    } codes[] = {{8, 0x11D, 223}, {8, 0x11D, 239}, {8, 0x11D, 1}, {8, 0x11D, 254}, {8, 0x187, 127},
                 {8, 0x11D, 15},  {4, 0x13, 11},   {4, 0x13, 1},  {6, 0x43, 47},   {7, 0x89, 111}};
    for (const auto& c : codes) {
        TestField f(c.m, c.poly);
        const int d = f.order() - 1 - c.k;
        RefCode code(f, c.k, 1);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            TestDecoder dec(f, c.k, 1, offset);
            for (Which w : kBoth) {
                // Within capability, beyond it, and erasures only.
                for (auto [errors, erasures] :
                     {std::pair{d / 4, d - 2 * (d / 4)}, std::pair{d / 2 + 1, 0}, std::pair{0, d}}) {
                    const Received r = damage(code, rng, std::min(errors, code.n()), erasures);
                    Guarded work(static_cast<std::size_t>(dec.bufferSize(w)), offset, 0xEE);
                    std::vector<uint8_t> word = r.word;
                    const Status s = dec.decode(w, word, r.erasures, work.data());
                    EXPECT_TRUE(work.intact()) << name(w) << " k " << c.k << " offset " << offset;
                    if (s == STATUS_OK) {
                        EXPECT_TRUE(code.isCodeword(word)) << name(w) << " poly " << c.poly << " k " << c.k
                                                           << " errors " << errors << " erasures " << erasures;
                    } else {
                        EXPECT_EQ(s, STATUS_DECODE_FAILURE);
                        EXPECT_EQ(word, r.word);
                    }
                }
            }
        }
    }
}

// n = 255 with 240 or more parity symbols: the Euclidean fast form's block
// writes run up to 16 bytes past coefficient 255 of its local polynomials.
TEST(Decode, ManyParitySymbols) {
    auto rng = seededRng("Decode.ManyParitySymbols", 0x255);
    TestField f(8, 0x11D);
    for (int k = 1; k <= 15; ++k) {
        RefCode code(f, k, 2);
        TestDecoder dec(f, k, 2);
        const int d = 255 - k;
        for (auto [errors, erasures] : {std::pair{d / 2, 0}, std::pair{d / 2 - 3, 6}, std::pair{0, d},
                                        std::pair{d / 2 + 5, 0}, std::pair{120, 30}}) {
            const Received r = damage(code, rng, errors, erasures);
            for (Which w : kBoth) {
                std::vector<uint8_t> word = r.word;
                const Status s = dec.decode(w, word, r.erasures);
                if (2 * errors + erasures <= d) {
                    EXPECT_EQ(s, STATUS_OK) << name(w) << " k " << k;
                    EXPECT_EQ(word, r.codeword);
                } else if (s == STATUS_OK) {
                    EXPECT_TRUE(code.isCodeword(word));
                } else {
                    EXPECT_EQ(word, r.word);
                }
            }
        }
    }
}
