// XXH3-64 (seed 0), the hash of every row, hash table chunk, header and of
// the whole protected file. The vector unit is picked once from the
// processor (AVX2 where there is one, else SSE2); every path gives the same
// values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldi::tool {

uint64_t hash_bytes(const void* data, std::size_t size);

// The hash of a byte stream given in pieces; equal to hash_bytes of their
// concatenation.
class stream_hash {
public:
    stream_hash();
    stream_hash(const stream_hash&) = delete;
    stream_hash& operator=(const stream_hash&) = delete;
    void reset();
    void update(const void* data, std::size_t size);
    uint64_t digest() const;

private:
    // XXH3_state_t, kept opaque so that xxhash.h stays inside hash*.cpp.
    alignas(64) unsigned char state_[640];
};

}  // namespace keldi::tool
