// The code shapes the Reed-Solomon size functions accept, shared by the
// encoder and the decoder: 2 <= n <= 255 and 1 <= k <= n - 1. No field is
// involved yet, so n need not be of the form 2^m - 1 here; Init checks that.
#pragma once

#include <cstdint>

#include "keldi.h"

namespace keldi {

inline Status checkCodeShape(int32_t n, int32_t k) {
    if (n < 2 || n >= 256) return STATUS_OUT_OF_RANGE;
    if (k <= 0 || k >= n) return STATUS_OUT_OF_RANGE;
    return STATUS_OK;
}

}  // namespace keldi
