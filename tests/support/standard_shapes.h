// Every distinct block shape of the named standard codes (keldi/codes.hpp):
// the single codes, each group of every QR version and level and of every
// Data Matrix ECC 200 size, each shape once.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "keldi/codes.hpp"

namespace keldi_test {

struct NamedShape {
    keldi::code code;
    std::string where;  // the first symbol it was found in
};

inline std::vector<NamedShape> standardShapes() {
    namespace codes = keldi::codes;
    std::vector<NamedShape> all{{codes::dvb(), "DVB"}, {codes::cd_c1(), "CD C1"}, {codes::cd_c2(), "CD C2"}};
    const auto addLayout = [&](const codes::block_layout& layout, const std::string& where) {
        for (const codes::block_group& g : layout) all.push_back({g.code, where});
    };
    for (int v = 1; v <= 40; ++v) {
        for (int l = 0; l < 4; ++l)
            addLayout(codes::qr(v, static_cast<codes::qr_level>(l)), "QR " + std::to_string(v) + "-" + "LMQH"[l]);
    }
    // Every ECC 200 size, rows first.
    const int sizes[][2] = {{10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
                            {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
                            {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
                            {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48}};
    for (const auto& s : sizes)
        addLayout(codes::data_matrix(s[0], s[1]), "Data Matrix " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
    const auto key = [](const keldi::code& c) { return std::tie(c.polynomial, c.first_root, c.n, c.k); };
    std::stable_sort(all.begin(), all.end(),
                     [&](const NamedShape& a, const NamedShape& b) { return key(a.code) < key(b.code); });
    all.erase(
        std::unique(all.begin(), all.end(), [](const NamedShape& a, const NamedShape& b) { return a.code == b.code; }),
        all.end());
    return all;
}

}  // namespace keldi_test
