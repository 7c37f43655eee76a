// Instrumented core allocator for the tests: same exports as the real one,
// plus failure injection and counters. Thread-safe: one mutex guards it all.
#include <cstdlib>
#include <mutex>
#include <set>

#include "kelcore_test_control.h"

namespace {

struct State {
    std::mutex lock;
    int32_t failAt = 0;
    KelcoreTestStats stats{};
    std::set<void*> live;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

extern "C" {

KELCORE_API void* kelMalloc(int32_t size) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const int32_t request = ++s.stats.requests;
    if (s.stats.logged < KELCORE_TEST_MAX_LOGGED) s.stats.sizes[s.stats.logged++] = size;
    const bool fail = size < 0 || s.failAt < 0 || (s.failAt > 0 && request == s.failAt);
    if (fail) {
        ++s.stats.failed;
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    if (block == nullptr) {
        ++s.stats.failed;
        return nullptr;
    }
    ++s.stats.given;
    s.live.insert(block);
    return block;
}

KELCORE_API void kelFree(void* block) {
    if (block == nullptr) return;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.live.erase(block) == 0) {
        ++s.stats.strayFrees;
        return;  // never hand a foreign address to the heap
    }
    ++s.stats.returned;
    std::free(block);
}

KELCORE_API void kelcoreTestReset(int32_t failAt) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failAt = failAt;
    s.stats = KelcoreTestStats{};
}

KELCORE_API void kelcoreTestStats(KelcoreTestStats* stats) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    *stats = s.stats;
}

}
