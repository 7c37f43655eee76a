// Instrumented core allocator for the tests: same exports as the real one,
// plus failure injection, counters and a choice of block placement.
// Thread-safe: one mutex guards it all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "kelcore_test_control.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KELCORE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KELCORE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KELCORE_POISON(p, n) ((void)(p), (void)(n))
#define KELCORE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kGuard = 32;
constexpr uint8_t kCanary = 0xCD;

// A block as handed out: where it came from on the C heap (the same address
// for a plain block) and, for a placed one, its size and the whole area
// around it.
struct Block {
    uint8_t* base;
    std::size_t size;
    std::size_t total;  // 0 for a plain block
};

struct State {
    std::mutex lock;
    int32_t failAt = 0;
    int32_t placement = -1;
    uint32_t junk = 0x6B;
    KelcoreTestStats stats{};
    std::map<void*, Block> live;
};

State& state() {
    static State s;
    return s;
}

// A block starting `offset` bytes past a 16-byte boundary, guards on both
// sides, contents that a caller must not rely on.
void* placedBlock(State& s, std::size_t size, std::size_t offset) {
    const std::size_t total = kGuard + 16 + size + kGuard;
    auto* base = static_cast<uint8_t*>(std::malloc(total));
    if (base == nullptr) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(base) + kGuard;
    uint8_t* block = base + (((at + 15) & ~std::uintptr_t{15}) - reinterpret_cast<std::uintptr_t>(base)) + offset;
    std::memset(base, kCanary, total);
    for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(s.junk + 0x3D * i);
    s.junk = s.junk * 0x9E37u + 0x79u;
    KELCORE_POISON(base, static_cast<std::size_t>(block - base));
    KELCORE_POISON(block + size, total - static_cast<std::size_t>(block - base) - size);
    s.live[block] = Block{base, size, total};
    return block;
}

// Frees a placed block, reporting whether its guards were intact.
bool freePlaced(void* block, const Block& b) {
    KELCORE_UNPOISON(b.base, b.total);
    const auto* start = static_cast<const uint8_t*>(block);
    bool intact = true;
    for (std::size_t i = 0; i < b.total; ++i) {
        const uint8_t* p = b.base + i;
        if ((p < start || p >= start + b.size) && *p != kCanary) intact = false;
    }
    std::free(b.base);
    return intact;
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
    const std::size_t bytes = size == 0 ? 1 : static_cast<std::size_t>(size);
    void* block = nullptr;
    if (s.placement >= 0) {
        block = placedBlock(s, bytes, static_cast<std::size_t>(s.placement));
    } else {
        block = std::malloc(bytes);
        if (block != nullptr) s.live[block] = Block{static_cast<uint8_t*>(block), bytes, 0};
    }
    if (block == nullptr) {
        ++s.stats.failed;
        return nullptr;
    }
    ++s.stats.given;
    return block;
}

KELCORE_API void kelFree(void* block) {
    if (block == nullptr) return;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.live.find(block);
    if (it == s.live.end()) {
        ++s.stats.strayFrees;
        return;  // never hand a foreign address to the heap
    }
    const Block b = it->second;
    s.live.erase(it);
    ++s.stats.returned;
    if (b.total == 0) {
        std::free(block);
    } else if (!freePlaced(block, b)) {
        ++s.stats.damaged;
    }
}

KELCORE_API void kelcoreTestReset(int32_t failAt) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failAt = failAt;
    s.stats = KelcoreTestStats{};
}

KELCORE_API void kelcoreTestPlacement(int32_t offset) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.placement = offset >= 0 && offset < 16 ? offset : -1;
}

KELCORE_API void kelcoreTestStats(KelcoreTestStats* stats) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    *stats = s.stats;
}

}
