// The codes of a sidecar's stripes: RS(k + d, k) over GF(2^8) mod 0x11D,
// first root alpha^0, one for each number k of data rows a stripe has. The
// batch coder and the decoder of each are built on first use and shared by
// every thread.
#pragma once

#include <keldi/batch.hpp>
#include <map>
#include <memory>
#include <mutex>

#include "keldi.hpp"
#include "sidecar.h"

namespace keldi::tool {

inline keldi::code stripe_code(uint32_t k, int parity) {
    return keldi::code{.m = 8,
                       .polynomial = kFieldPolynomial,
                       .n = static_cast<int>(k) + parity,
                       .k = static_cast<int>(k),
                       .first_root = kFirstRoot};
}

class code_set {
public:
    explicit code_set(int parity) : parity_(parity) {}
    int parity() const { return parity_; }

    const keldi::batch::row_coder& coder(uint32_t k) { return entry(k).coder; }
    const keldi::decoder& decoder(uint32_t k) { return entry(k).decoder; }

private:
    struct codes {
        explicit codes(const keldi::code& c) : coder(c), decoder(c) {}
        keldi::batch::row_coder coder;
        keldi::decoder decoder;
    };
    codes& entry(uint32_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = codes_[k];
        if (!slot) slot = std::make_unique<codes>(stripe_code(k, parity_));
        return *slot;
    }

    int parity_;
    std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<codes>> codes_;
};

}  // namespace keldi::tool
