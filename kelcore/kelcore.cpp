// The core allocator: a thin, thread-safe layer over the C runtime heap with a
// signed 32-bit size.
#include "kelcore.h"

#include <cstdlib>

extern "C" {

KELCORE_API void* kelMalloc(int32_t size) {
    if (size < 0) return nullptr;
    // A request of 0 bytes still gets a distinct block, so null always means
    // "no memory".
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

KELCORE_API void kelFree(void* block) { std::free(block); }

}
