// XXH3 with AVX2: only called after the processor was found to have it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "hash_impl.h"

namespace keldi::tool::xxh {

functions avx2_functions() {
    return {[](const void* p, std::size_t n) -> uint64_t { return XXH3_64bits(p, n); },
            [](void* s, const void* p, std::size_t n) { XXH3_64bits_update(static_cast<XXH3_state_t*>(s), p, n); }};
}

}  // namespace keldi::tool::xxh
