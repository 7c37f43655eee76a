// Large work buffers: anonymous memory asked to be backed by huge pages,
// since the rows of a group (tens of megabytes) would otherwise cost a page
// fault every 4 KiB. Contents are not kept when a buffer grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace keldi::tool {

class byte_buffer {
public:
    byte_buffer() = default;
    explicit byte_buffer(std::size_t size) { ensure(size); }
    byte_buffer(byte_buffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    byte_buffer& operator=(byte_buffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    byte_buffer(const byte_buffer&) = delete;
    byte_buffer& operator=(const byte_buffer&) = delete;
    ~byte_buffer() { release(); }

    uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // At least `size` bytes; throws std::bad_alloc.
    void ensure(std::size_t size);

private:
    void release();
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace keldi::tool
