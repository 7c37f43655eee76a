// A guarded byte area aligned to 16 bytes, shared by the kernel and decoder
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace keldi_test {

// size bytes starting `offset` bytes past a 16-byte boundary, with canaries on
// both sides; intact() reports any write outside. Under AddressSanitizer the
// canaries are also poisoned, so a read outside is reported at once.
class AlignedGuarded {
public:
    explicit AlignedGuarded(std::size_t size, std::size_t offset = 0)
        : size_(size), storage_(2 * kGuard + 16 + offset + size, kCanary) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        begin_ = static_cast<std::size_t>(((base + kGuard + 15) & ~std::uintptr_t{15}) - base) + offset;
        poison(true);
    }
    AlignedGuarded(const AlignedGuarded&) = delete;
    AlignedGuarded& operator=(const AlignedGuarded&) = delete;
    ~AlignedGuarded() { poison(false); }
    uint8_t* data() { return storage_.data() + begin_; }
    const uint8_t* data() const { return storage_.data() + begin_; }
    std::size_t size() const { return size_; }
    uint8_t& operator[](std::size_t i) { return data()[i]; }
    bool intact() {
        poison(false);
        bool ok = true;
        for (std::size_t i = 0; i < storage_.size(); ++i)
            if ((i < begin_ || i >= begin_ + size_) && storage_[i] != kCanary) ok = false;
        poison(true);
        return ok;
    }

private:
    void poison([[maybe_unused]] bool on) {
#if defined(__SANITIZE_ADDRESS__)
        uint8_t* all = storage_.data();
        uint8_t* end = all + storage_.size();
        if (on) {
            ASAN_POISON_MEMORY_REGION(all, begin_);
            ASAN_POISON_MEMORY_REGION(data() + size_, static_cast<std::size_t>(end - data() - size_));
        } else {
            ASAN_UNPOISON_MEMORY_REGION(all, storage_.size());
        }
#endif
    }

    static constexpr std::size_t kGuard = 64;
    static constexpr uint8_t kCanary = 0xCD;
    std::size_t size_;
    std::size_t begin_ = 0;
    std::vector<uint8_t> storage_;
};

}  // namespace keldi_test
