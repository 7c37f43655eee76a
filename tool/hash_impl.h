// The XXH3 entry points built by each vector level's unit (hash.cpp for the
// baseline, hash_avx2.cpp with AVX2), with xxhash inlined so that each unit
// has its own copy at its own level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldi::tool::xxh {

struct functions {
    uint64_t (*hash)(const void*, std::size_t);
    void (*update)(void* state, const void*, std::size_t);
};
functions baseline_functions();
functions avx2_functions();

}  // namespace keldi::tool::xxh
