// Test helpers for the byte-vector kernels: composite-field arithmetic written
// from its definition (sharing nothing with the library's tables), the kernel
// levels this machine can run and a fixture run once per level.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "support/test_support.h"

namespace keldi_test {

// GF(16) = GF(2)[z]/(z^4 + z + 1), bit by bit.
inline uint8_t gf16MulRule(uint8_t a, uint8_t b) { return slowMul(a, b, 0x13, 4); }

// (a_h y + a_l)(b_h y + b_l) = (a_h b_l + a_l b_h + a_h b_h) y + (a_l b_l + 9 a_h b_h).
inline uint8_t compositeMulRule(uint8_t a, uint8_t b) {
    const uint8_t al = a & 15, ah = a >> 4, bl = b & 15, bh = b >> 4;
    const uint8_t hh = gf16MulRule(ah, bh);
    const uint8_t high = gf16MulRule(ah, bl) ^ gf16MulRule(al, bh) ^ hh;
    const uint8_t low = gf16MulRule(al, bl) ^ gf16MulRule(9, hh);
    return static_cast<uint8_t>(high << 4 | low);
}

// log16 by search, 0xC0 for 0.
inline uint8_t gf16LogRule(uint8_t v) {
    uint8_t power = 1;
    for (uint8_t i = 0; i < 15; ++i, power = gf16MulRule(power, 2))
        if (power == v) return i;
    return 0xC0;
}

// The four NibbleLogBlock lanes of an element b: log16 of b_l, b_h, 9 b_h,
// b_l + b_h.
struct LogLanes {
    uint8_t low, high, high9, lowHigh;
};
inline LogLanes logLanesRule(uint8_t b) {
    const uint8_t l = b & 15, h = b >> 4;
    return LogLanes{gf16LogRule(l), gf16LogRule(h), gf16LogRule(gf16MulRule(9, h)), gf16LogRule(l ^ h)};
}

inline const char* levelName(keldi::CpuLevel level) { return keldi::cpuLevelName(level); }

// Every level up to the one this processor supports.
inline bool levelSupported(keldi::CpuLevel level) {
    return static_cast<int32_t>(level) <= static_cast<int32_t>(keldi::cpuLevel());
}

inline constexpr keldi::CpuLevel kAllLevels[] = {keldi::CpuLevel::Scalar, keldi::CpuLevel::Ssse3,
                                                 keldi::CpuLevel::Avx2};

inline std::vector<keldi::CpuLevel> supportedLevels() {
    std::vector<keldi::CpuLevel> levels;
    for (keldi::CpuLevel level : kAllLevels)
        if (levelSupported(level)) levels.push_back(level);
    return levels;
}

// A suite run once per kernel level, instantiated with
// ::testing::ValuesIn(kAllLevels) and levelParamName; a level this processor
// lacks is skipped, so every level is listed on every machine.
class KernelLevelTest : public ::testing::TestWithParam<keldi::CpuLevel> {
protected:
    void SetUp() override {
        if (!levelSupported(GetParam()))
            GTEST_SKIP() << keldi::cpuLevelName(GetParam()) << " is not supported by this processor";
    }
    const keldi::KernelSet& k() const { return keldi::kernelsFor(GetParam()); }
};

inline std::string levelParamName(const ::testing::TestParamInfo<keldi::CpuLevel>& level) {
    return keldi::cpuLevelName(level.param);
}

}  // namespace keldi_test
