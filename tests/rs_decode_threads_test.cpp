// Several threads decoding at once with one shared decoder context (and one
// shared field), each with its own codewords and work buffer. Run under
// ThreadSanitizer in CI: the decoders only read the context, the field and
// the constant tables.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
