// Several threads decoding at once with one shared decoder context (and one
// shared field), each with its own codewords and work buffer; and sixteen
// threads each encoding, damaging and decoding its own random words with one
// field, one encoder and one decoder context shared by all, through the C
// exports and through the C++ layer's objects. Run under ThreadSanitizer in
// CI: the coders only read their contexts, the field and the constant
// tables. The work is a fixed number of words per thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keldi.hpp"
#include "support/rs_decode_helpers.h"

using namespace keldi_test;

namespace {

void decodeConcurrently(int m, uint32_t poly, int k) {
    TestField f(m, poly);
    RefCode code(f, k, f.alpha());
    TestDecoder dec(f, k, f.alpha());
    const int d = code.d();
    constexpr int kThreads = 8, kWordsPerThread = 48;

    // Inputs prepared up front: the reference code is not what is tested.
    struct Job {
        std::vector<uint8_t> codeword, word;
        std::vector<int32_t> erasures;
    };
    std::vector<std::vector<Job>> jobs(kThreads);
    auto rng = seededRng("decodeConcurrently", static_cast<uint64_t>(poly) * 1000 + static_cast<uint64_t>(k));
    for (auto& list : jobs)
        for (int i = 0; i < kWordsPerThread; ++i) {
            Job job;
            job.codeword = code.randomCodeword(rng);
            job.word = job.codeword;
            const int erasures = static_cast<int>(rng() % (d + 1));
            const int errors = static_cast<int>(rng() % ((d - erasures) / 2 + 1));
            job.erasures = addErrata(job.word, rng, f.order(), errors, erasures);
            list.push_back(job);
        }

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> work(dec.workSize());
            for (const Job& job : jobs[t]) {
                for (Which w : kBoth) {
                    std::vector<uint8_t> word = job.word;
                    const Status s = dec.decode(w, word, job.erasures, work.data());
                    if (s != STATUS_OK || word != job.codeword) wrong.fetch_add(1);
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0) << "poly " << poly << " k " << k;
}

}  // namespace

TEST(DecodeThreads, SharedFastPathContext) { decodeConcurrently(8, 0x11D, 223); }
TEST(DecodeThreads, SharedGenericPathContext) { decodeConcurrently(5, 0x25, 21); }

namespace {

constexpr int kThreads = 16;

// Seeds for the threads, drawn from one printed seed.
std::vector<uint64_t> threadSeeds(const std::string& what, uint64_t seed) {
    auto rng = seededRng(what + " (thread t takes draw t)", seed);
    std::vector<uint64_t> seeds(kThreads);
    for (auto& v : seeds) v = rng();
    return seeds;
}

// Erasures and errors within the capability, 2 nu + e <= d, at distinct
// random positions: error values alpha^j from the shared field, erased
// bytes any element. Returns the erased positions.
template <class Rng, class AlphaPow>
std::vector<int32_t> damage(std::vector<uint8_t>& word, Rng& rng, int order, int d, AlphaPow alphaPow) {
    const int erasures = static_cast<int>(rng() % static_cast<uint64_t>(d + 1));
    const int errors = static_cast<int>(rng() % static_cast<uint64_t>((d - erasures) / 2 + 1));
    const std::vector<int32_t> at = randomPositions(rng, static_cast<int>(word.size()), errors + erasures);
    for (int i = 0; i < errors; ++i)
        word[static_cast<std::size_t>(at[static_cast<std::size_t>(i)])] ^=
            alphaPow(static_cast<int32_t>(rng() % static_cast<uint64_t>(order - 1)));
    std::vector<int32_t> erased(at.begin() + errors, at.end());
    for (int32_t p : erased) word[static_cast<std::size_t>(p)] = static_cast<uint8_t>(rng() % static_cast<uint64_t>(order));
    return erased;
}

// One field, encoder and decoder context, all made by the library in
// guarded buffers, shared by every thread; each thread has its own message,
// codeword and work buffers. Afterwards none of the shared objects has
// changed by a byte.
void codeConcurrently(int m, uint32_t poly, int32_t k, int wordsPerThread) {
    const TestField ref(m, poly);
    const RefCode code(ref, k, ref.alpha());
    const int32_t n = ref.order() - 1, d = n - k;
    const int order = ref.order();

    Guarded fieldBuf(fieldContextSize(m), 1);
    auto* field = reinterpret_cast<GFContext_8u*>(fieldBuf.data());
    const std::vector<uint8_t> c = bitsToCoeffs(poly, m);
    ASSERT_EQ(kelsGFInit_8u(m, c.data(), field), STATUS_OK);
    uint8_t root = 0;
    ASSERT_EQ(kelsGFExpAlpha_8u(1, &root, field), STATUS_OK);
    ASSERT_EQ(root, ref.alpha());
    int32_t encSize = 0, decSize = 0, bm = 0, ee = 0;
    ASSERT_EQ(kelsRSEncodeGetSize_8u(n, k, &encSize), STATUS_OK);
    ASSERT_EQ(kelsRSDecodeGetSize_8u(n, k, &decSize), STATUS_OK);
    Guarded encBuf(static_cast<std::size_t>(encSize), 3), decBuf(static_cast<std::size_t>(decSize), 5);
    auto* enc = reinterpret_cast<RSEncodeContext_8u*>(encBuf.data());
    auto* dec = reinterpret_cast<RSDecodeContext_8u*>(decBuf.data());
    ASSERT_EQ(kelsRSEncodeInit_8u(n, k, field, root, enc), STATUS_OK);
    ASSERT_EQ(kelsRSDecodeInit_8u(n, k, field, root, dec), STATUS_OK);
    ASSERT_EQ(kelsRSDecodeBMGetBufferSize_8u(dec, &bm), STATUS_OK);
    ASSERT_EQ(kelsRSDecodeEEGetBufferSize_8u(dec, &ee), STATUS_OK);
    const std::vector<uint8_t> fieldBefore(fieldBuf.data(), fieldBuf.data() + fieldBuf.size());
    const std::vector<uint8_t> encBefore(encBuf.data(), encBuf.data() + encBuf.size());
    const std::vector<uint8_t> decBefore(decBuf.data(), decBuf.data() + decBuf.size());

    const std::vector<uint64_t> seeds =
        threadSeeds("codeConcurrently m=" + std::to_string(m) + " k=" + std::to_string(k), 0xC0DE0000u + poly);
    std::atomic<int> badEncodings{0}, badDecodings{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(seeds[static_cast<std::size_t>(t)]);
            std::vector<uint8_t> encWork(static_cast<std::size_t>(2 * n - k));
            std::vector<uint8_t> decWork(static_cast<std::size_t>(std::max(bm, ee)));
            auto alphaPow = [&](int32_t e) {
                uint8_t v = 0;
                if (kelsGFExpAlpha_8u(static_cast<uint8_t>(e), &v, field) != STATUS_OK) badEncodings.fetch_add(1);
                return v;
            };
            for (int i = 0; i < wordsPerThread; ++i) {
                const std::vector<uint8_t> message = randomSymbols(rng, static_cast<std::size_t>(k), order);
                std::vector<uint8_t> codeword(static_cast<std::size_t>(n));
                if (kelsRSEncode_8u(message.data(), codeword.data(), enc, encWork.data()) != STATUS_OK ||
                    codeword != code.encode(message)) {
                    badEncodings.fetch_add(1);
                    continue;
                }
                std::vector<uint8_t> received = codeword;
                const std::vector<int32_t> erased = damage(received, rng, order, d, alphaPow);
                const int32_t* list = erased.empty() ? nullptr : erased.data();
                const int32_t count = static_cast<int32_t>(erased.size());
                for (Which w : kBoth) {
                    std::vector<uint8_t> word = received;
                    const Status s = w == Which::BM ? kelsRSDecodeBM_8u(list, count, word.data(), dec, decWork.data())
                                                    : kelsRSDecodeEE_8u(list, count, word.data(), dec, decWork.data());
                    if (s != STATUS_OK || word != codeword) badDecodings.fetch_add(1);
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(badEncodings.load(), 0) << "m=" << m << " k=" << k;
    EXPECT_EQ(badDecodings.load(), 0) << "m=" << m << " k=" << k;
    EXPECT_TRUE(std::equal(fieldBefore.begin(), fieldBefore.end(), fieldBuf.data())) << "the field changed";
    EXPECT_TRUE(std::equal(encBefore.begin(), encBefore.end(), encBuf.data())) << "the encoder changed";
    EXPECT_TRUE(std::equal(decBefore.begin(), decBefore.end(), decBuf.data())) << "the decoder changed";
    EXPECT_TRUE(fieldBuf.intact() && encBuf.intact() && decBuf.intact());
}

// The same through keldi.hpp: one encoder, one decoder and the encoder's
// field shared by every thread. Each codeword is checked against the
// generator's roots with the shared field's elements, and each decode must
// restore it and report exactly the positions it changed.
void codeConcurrentlyCxx(const keldi::code& shape, int wordsPerThread) {
    const keldi::encoder enc(shape);
    const keldi::decoder dec(shape);
    const keldi::field& f = enc.field_of();
    const int order = static_cast<int>(f.order()), d = shape.parity();
    std::ostringstream name;
    name << shape;
    const std::vector<uint64_t> seeds = threadSeeds("codeConcurrentlyCxx " + name.str(), 0xC0DE1000u + static_cast<uint64_t>(shape.n));
    std::atomic<int> badEncodings{0}, badDecodings{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(seeds[static_cast<std::size_t>(t)]);
            auto alphaPow = [&](int32_t e) { return f.alpha_pow(e).value(); };
            for (int i = 0; i < wordsPerThread; ++i) {
                const std::vector<uint8_t> message = randomSymbols(rng, static_cast<std::size_t>(shape.k), order);
                const std::vector<uint8_t> sent = enc.encode(message);
                bool good = std::equal(message.begin(), message.end(), sent.begin());
                // The roots as the field's elements; Horner's rule on the
                // field's context itself (element values would share one
                // reference count among all threads, and time would go to
                // that).
                for (int r = 0; r < d && good; ++r) {
                    const uint8_t beta = f.alpha_pow(shape.first_root + r).value();
                    uint8_t acc = 0;
                    for (uint8_t v : sent) {
                        good = good && kelsGFMul_8u(acc, beta, &acc, f.context()) == STATUS_OK &&
                               kelsGFAdd_8u(acc, v, &acc, f.context()) == STATUS_OK;
                    }
                    good = good && acc == 0;
                }
                if (!good) {
                    badEncodings.fetch_add(1);
                    continue;
                }
                std::vector<uint8_t> received = sent;
                const std::vector<int32_t> erased32 = damage(received, rng, order, d, alphaPow);
                const std::vector<int> erased(erased32.begin(), erased32.end());
                std::vector<int> changed;
                for (int p = 0; p < shape.n; ++p)
                    if (received[static_cast<std::size_t>(p)] != sent[static_cast<std::size_t>(p)]) changed.push_back(p);
                for (keldi::algorithm a : {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid}) {
                    std::vector<uint8_t> word = received;
                    const keldi::decode_result r = dec.decode(word, erased, a);
                    const std::vector<int> positions(r.positions().begin(), r.positions().end());
                    if (!r || word != sent || positions != changed) badDecodings.fetch_add(1);
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(badEncodings.load(), 0) << shape;
    EXPECT_EQ(badDecodings.load(), 0) << shape;
}

}  // namespace

TEST(CodeThreads, SharedFieldEncoderDecoderFastPath) { codeConcurrently(8, 0x11D, 223, 24); }
TEST(CodeThreads, SharedFieldEncoderDecoderGenericPath) { codeConcurrently(6, 0x43, 47, 24); }
// DVB's shortened code, and a code over GF(32).
TEST(CodeThreads, SharedCxxObjectsFastPath) { codeConcurrentlyCxx(keldi::code{8, 0x11D, 204, 188, 0}, 24); }
TEST(CodeThreads, SharedCxxObjectsGenericPath) { codeConcurrentlyCxx(keldi::code{5, 0x25, 31, 19, 1}, 24); }
