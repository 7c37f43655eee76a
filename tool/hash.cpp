/*
 * Computes 64-bit XXH3 hashes, in one call or piece by piece. Hashing and updating go through a
 * function table chosen by processor, while reset and digest call the library directly on the same
 * state. XXH_INLINE_ALL must come before xxhash.h to take effect.
 */
#define XXH_INLINE_ALL
#include "hash.h"

#include <xxhash.h>

#include "hash_impl.h"

namespace keldi::tool {

namespace xxh {

functions baseline_functions() {
    return {[](const void* p, std::size_t n) -> uint64_t { return XXH3_64bits(p, n); },
            [](void* s, const void* p, std::size_t n) { XXH3_64bits_update(static_cast<XXH3_state_t*>(s), p, n); }};
}

}  // namespace xxh

namespace {

const xxh::functions& active() {
    // Chosen once, on first use; C++ makes this initialisation safe across threads.
    static const xxh::functions f = __builtin_cpu_supports("avx2") ? xxh::avx2_functions() : xxh::baseline_functions();
    return f;
}

XXH3_state_t* as_state(unsigned char* p) { return reinterpret_cast<XXH3_state_t*>(p); }
const XXH3_state_t* as_state(const unsigned char* p) { return reinterpret_cast<const XXH3_state_t*>(p); }

}  // namespace

static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

uint64_t hash_bytes(const void* data, std::size_t size) { return active().hash(data, size); }

stream_hash::stream_hash() { reset(); }
void stream_hash::reset() { XXH3_64bits_reset(as_state(state_)); }
void stream_hash::update(const void* data, std::size_t size) {
    // An empty piece is skipped, so its pointer never reaches the library.
    if (size != 0) active().update(state_, data, size);
}
uint64_t stream_hash::digest() const { return XXH3_64bits_digest(as_state(state_)); }

}  // namespace keldi::tool
