#include "buffer.h"

#include <sys/mman.h>

#include <new>

namespace keldi::tool {

void byte_buffer::ensure(std::size_t size) {
    if (size <= size_) return;
    release();
    if (size == 0) return;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: without huge pages the buffer works the same.
    ::madvise(p, size, MADV_HUGEPAGE);
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
}

void byte_buffer::release() {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace keldi::tool
