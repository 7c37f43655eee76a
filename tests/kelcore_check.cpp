// The real core allocator (not the instrumented twin the other tests load):
// signed sizes, null for a negative size, distinct blocks for size 0, and
// safe use from several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "kelcore.h"

TEST(Kelcore, SizesAndNull) {
    EXPECT_EQ(kelMalloc(-1), nullptr);
    EXPECT_EQ(kelMalloc(INT32_MIN), nullptr);
    void* a = kelMalloc(0);
    void* b = kelMalloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    kelFree(a);
    kelFree(b);
    kelFree(nullptr);
    auto* block = static_cast<uint8_t*>(kelMalloc(600));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 600);
    kelFree(block);
}

TEST(Kelcore, ManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                auto* p = static_cast<uint8_t*>(kelMalloc(33 + (i + t) % 300));
                ASSERT_NE(p, nullptr);
                p[0] = uint8_t(i);
                kelFree(p);
            }
        });
    }
    for (auto& th : threads) th.join();
}
