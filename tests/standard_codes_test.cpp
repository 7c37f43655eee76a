// The named standard codes of keldi/codes.hpp against the standards' own
// published tables: for the QR code the codeword capacity of every version
// and the data capacity of every version and level, for Data Matrix ECC 200
// the data and parity codewords and blocks of every symbol size, whose
// totals are also rederived here from the symbol's data regions. The block
// layouts must be ones an encoder can take: one or two groups, lengths
// within GF(2^8), the same parity in every block. The worked examples of
// both symbologies pin the field and the generator's roots through the
// shipped library; every distinct block shape must build an encoder and a
// decoder there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keldi/codes.hpp"
#include "support/standard_shapes.h"

namespace {

namespace codes = keldi::codes;
using codes::qr_level;

constexpr qr_level kQrLevels[] = {qr_level::L, qr_level::M, qr_level::Q, qr_level::H};
constexpr const char* kQrLevelNames = "LMQH";

// Codewords of each QR version 1..40.
constexpr int kQrTotal[40] = {26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,  581,
                              655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921,
                              2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Data codewords of each QR version 1..40 at levels L, M, Q, H.
constexpr int kQrData[40][4] = {
    {19, 16, 13, 9},          {34, 28, 22, 16},         {55, 44, 34, 26},         {80, 64, 48, 36},
    {108, 86, 62, 46},        {136, 108, 76, 60},       {156, 124, 88, 66},       {194, 154, 110, 86},
    {232, 182, 132, 100},     {274, 216, 154, 122},     {324, 254, 180, 140},     {370, 290, 206, 158},
    {428, 334, 244, 180},     {461, 365, 261, 197},     {523, 415, 295, 223},     {589, 453, 325, 253},
    {647, 507, 367, 283},     {721, 563, 397, 313},     {795, 627, 445, 341},     {861, 669, 485, 385},
    {932, 714, 512, 406},     {1006, 782, 568, 442},    {1094, 860, 614, 464},    {1174, 914, 664, 514},
    {1276, 1000, 718, 538},   {1370, 1062, 754, 596},   {1468, 1128, 808, 628},   {1531, 1193, 871, 661},
    {1631, 1267, 911, 701},   {1735, 1373, 985, 745},   {1843, 1455, 1033, 793},  {1955, 1541, 1115, 845},
    {2071, 1631, 1171, 901},  {2191, 1725, 1231, 961},  {2306, 1812, 1286, 986},  {2434, 1914, 1354, 1054},
    {2566, 1992, 1426, 1096}, {2702, 2102, 1502, 1142}, {2812, 2216, 1582, 1222}, {2956, 2334, 1666, 1276},
};

std::string qrName(int version, int level) { return std::to_string(version) + "-" + kQrLevelNames[level]; }

// What every group of a layout must be: a code the encoder takes, over the
// standard's field, lengths differing by one symbol between groups.
void expectWellFormed(const codes::block_layout& layout, unsigned polynomial, int firstRoot) {
    ASSERT_GE(layout.group_count, 1);
    ASSERT_LE(layout.group_count, 2);
    for (const codes::block_group& g : layout) {
        EXPECT_GE(g.blocks, 1);
        EXPECT_EQ(g.code.m, 8);
        EXPECT_EQ(g.code.polynomial, polynomial);
        EXPECT_EQ(g.code.first_root, firstRoot);
        EXPECT_GE(g.code.k, 1);
        EXPECT_GT(g.code.n, g.code.k);
        EXPECT_LE(g.code.n, 255);
    }
    if (layout.group_count == 2) {
        const keldi::code& a = layout.groups[0].code;
        const keldi::code& b = layout.groups[1].code;
        EXPECT_EQ(a.parity(), b.parity());
        EXPECT_EQ(std::abs(a.n - b.n), 1);
    } else {
        EXPECT_EQ(layout.groups[1].blocks, 0);
    }
}

TEST(QrLayout, EveryVersionAndLevelMatchesTheCapacityTables) {
    for (int v = 1; v <= 40; ++v) {
        for (int l = 0; l < 4; ++l) {
            SCOPED_TRACE(qrName(v, l));
            const codes::block_layout layout = codes::qr(v, kQrLevels[l]);
            expectWellFormed(layout, 0x11D, 0);
            EXPECT_EQ(layout.total_codewords(), kQrTotal[v - 1]);
            EXPECT_EQ(layout.data_codewords(), kQrData[v - 1][l]);
            EXPECT_EQ(layout.ecc_codewords(), kQrTotal[v - 1] - kQrData[v - 1][l]);
            // Short blocks first.
            if (layout.group_count == 2) {
                EXPECT_EQ(layout.groups[1].code.n, layout.groups[0].code.n + 1);
            }
        }
    }
}

// Block shapes as the standard's error correction table lists them.
TEST(QrLayout, BlockShapesOfTheStandardsTable) {
    struct Shape {
        int n, k, blocks;
    };
    struct Case {
        int version;
        qr_level level;
        Shape first, second;  // second.blocks = 0: one group
    };
    const Case cases[] = {
        {1, qr_level::L, {26, 19, 1}, {}},
        {1, qr_level::M, {26, 16, 1}, {}},
        {1, qr_level::Q, {26, 13, 1}, {}},
        {1, qr_level::H, {26, 9, 1}, {}},
        {3, qr_level::H, {35, 13, 2}, {}},
        {5, qr_level::Q, {33, 15, 2}, {34, 16, 2}},
        {7, qr_level::H, {39, 13, 4}, {40, 14, 1}},
        {10, qr_level::M, {69, 43, 4}, {70, 44, 1}},
        {40, qr_level::L, {148, 118, 19}, {149, 119, 6}},
        {40, qr_level::H, {45, 15, 20}, {46, 16, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qrName(c.version, static_cast<int>(c.level)));
        const codes::block_layout layout = codes::qr(c.version, c.level);
        ASSERT_EQ(layout.group_count, c.second.blocks == 0 ? 1 : 2);
        const Shape* want[] = {&c.first, &c.second};
        for (int g = 0; g < layout.group_count; ++g) {
            EXPECT_EQ(layout.groups[g].code, (keldi::code{8, 0x11D, want[g]->n, want[g]->k, 0})) << "group " << g;
            EXPECT_EQ(layout.groups[g].blocks, want[g]->blocks) << "group " << g;
        }
    }
}

// ECC 200 symbol sizes with their data regions (down and across) and the
// table's data codewords, parity codewords and blocks.
struct DmSize {
    int rows, columns, regionsDown, regionsAcross, data, ecc, blocks;
};
constexpr DmSize kDmSizes[] = {
    {10, 10, 1, 1, 3, 5, 1},        {12, 12, 1, 1, 5, 7, 1},        {14, 14, 1, 1, 8, 10, 1},
    {16, 16, 1, 1, 12, 12, 1},      {18, 18, 1, 1, 18, 14, 1},      {20, 20, 1, 1, 22, 18, 1},
    {22, 22, 1, 1, 30, 20, 1},      {24, 24, 1, 1, 36, 24, 1},      {26, 26, 1, 1, 44, 28, 1},
    {32, 32, 2, 2, 62, 36, 1},      {36, 36, 2, 2, 86, 42, 1},      {40, 40, 2, 2, 114, 48, 1},
    {44, 44, 2, 2, 144, 56, 1},     {48, 48, 2, 2, 174, 68, 1},     {52, 52, 2, 2, 204, 84, 2},
    {64, 64, 4, 4, 280, 112, 2},    {72, 72, 4, 4, 368, 144, 4},    {80, 80, 4, 4, 456, 192, 4},
    {88, 88, 4, 4, 576, 224, 4},    {96, 96, 4, 4, 696, 272, 4},    {104, 104, 4, 4, 816, 336, 6},
    {120, 120, 6, 6, 1050, 408, 6}, {132, 132, 6, 6, 1304, 496, 8}, {144, 144, 6, 6, 1558, 620, 10},
    {8, 18, 1, 1, 5, 7, 1},         {8, 32, 1, 2, 10, 11, 1},       {12, 26, 1, 1, 16, 14, 1},
    {12, 36, 1, 2, 22, 18, 1},      {16, 36, 1, 2, 32, 24, 1},      {16, 48, 1, 2, 49, 28, 1},
};

TEST(DataMatrixLayout, EverySymbolSizeMatchesItsTable) {
    for (const DmSize& s : kDmSizes) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.columns));
        const codes::block_layout layout = codes::data_matrix(s.rows, s.columns);
        expectWellFormed(layout, 0x12D, 1);
        EXPECT_EQ(layout.data_codewords(), s.data);
        EXPECT_EQ(layout.ecc_codewords(), s.ecc);
        EXPECT_EQ(layout.block_count(), s.blocks);
        for (const codes::block_group& g : layout) EXPECT_EQ(g.code.parity() * s.blocks, s.ecc);
        // Each data region has a one-module finder and timing border on every
        // side; what the regions leave holds 8 modules per codeword.
        const int mapped = (s.rows - 2 * s.regionsDown) * (s.columns - 2 * s.regionsAcross);
        EXPECT_EQ(layout.total_codewords(), mapped / 8);
    }
}

TEST(DataMatrixLayout, LargestSymbolHasEightLongerBlocksFirst) {
    const codes::block_layout layout = codes::data_matrix(144, 144);
    ASSERT_EQ(layout.group_count, 2);
    EXPECT_EQ(layout.groups[0], (codes::block_group{keldi::code{8, 0x12D, 218, 156, 1}, 8}));
    EXPECT_EQ(layout.groups[1], (codes::block_group{keldi::code{8, 0x12D, 217, 155, 1}, 2}));
}

TEST(StandardCodes, SingleCodesHaveTheirStandardsParameters) {
    struct Case {
        const char* name;
        keldi::code got, want;
    };
    const Case cases[] = {
        {"DVB", codes::dvb(), {8, 0x11D, 204, 188, 0}},
        {"CD C1", codes::cd_c1(), {8, 0x11D, 32, 28, 0}},
        {"CD C2", codes::cd_c2(), {8, 0x11D, 28, 24, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(StandardCodes, UnknownSymbolsThrowOutOfRange) {
    const auto expectOutOfRange = [](auto call, const std::string& what) {
        try {
            call();
            ADD_FAILURE() << what << ": no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), make_error_code(keldi::status::out_of_range)) << what;
        }
    };
    struct QrCase {
        int version;
        int level;
    };
    for (const QrCase c : {QrCase{0, 0}, QrCase{41, 1}, QrCase{-1, 2}, QrCase{1, 4}, QrCase{40, -1}})
        expectOutOfRange([&] { codes::qr(c.version, static_cast<qr_level>(c.level)); },
                         "qr(" + std::to_string(c.version) + ", " + std::to_string(c.level) + ")");
    struct DmCase {
        int rows, columns;
    };
    // Sizes next to real ones, a rectangle turned round, nonsense.
    for (const DmCase c : {DmCase{18, 8}, DmCase{32, 8}, DmCase{11, 11}, DmCase{28, 28}, DmCase{144, 145}, DmCase{8, 8},
                           DmCase{0, 0}, DmCase{-10, -10}, DmCase{146, 146}})
        expectOutOfRange([&] { codes::data_matrix(c.rows, c.columns); },
                         "data_matrix(" + std::to_string(c.rows) + ", " + std::to_string(c.columns) + ")");
}

// Published worked examples: the message codewords of a symbol's one block
// and the parity the standard gives for them.
TEST(StandardCodes, WorkedExamplesGetTheirPublishedParity) {
    struct Case {
        const char* name;
        keldi::code code;
        std::vector<uint8_t> message, parity;
    };
    const Case cases[] = {
        {"QR 1-M, \"HELLO WORLD\" in alphanumeric mode",
         codes::qr(1, qr_level::M).groups[0].code,
         {32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17},
         {196, 35, 39, 119, 235, 215, 231, 226, 93, 23}},
        {"Data Matrix 10x10, \"123456\"",
         codes::data_matrix(10, 10).groups[0].code,
         {142, 164, 186},
         {114, 25, 5, 88, 102}},
    };
    for (const Case& c : cases) {
        const keldi::encoder enc(c.code);
        std::vector<uint8_t> parity(c.parity.size());
        enc.append_parity(c.message, parity);
        EXPECT_EQ(parity, c.parity) << c.name;
    }
}

// The cross-check against libfec covers these codes in depth on native
// builds; this runs everywhere: as many errors as the code corrects, spread
// over the word, undone by both decoders.
TEST(StandardCodes, EveryBlockShapeCorrectsItsCapability) {
    for (const keldi_test::NamedShape& s : keldi_test::standardShapes()) {
        SCOPED_TRACE(s.where);
        std::vector<uint8_t> message(static_cast<std::size_t>(s.code.k));
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 37 + 11);
        const std::vector<uint8_t> sent = keldi::encoder(s.code).encode(message);
        const int t = s.code.parity() / 2;
        std::vector<uint8_t> received = sent;
        for (int i = 0; i < t; ++i) received[static_cast<std::size_t>(i * s.code.n / t)] ^= 0xA5;
        const keldi::decoder dec(s.code);
        for (keldi::algorithm a : {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid}) {
            std::vector<uint8_t> word = received;
            const keldi::decode_result r = dec.decode(word, {}, a);
            EXPECT_TRUE(r);
            EXPECT_EQ(r.corrected, t);
            EXPECT_EQ(word, sent);
        }
    }
}

// Usable where a constant is needed.
static_assert(codes::qr(5, qr_level::Q).groups[1].code.k == 16);
static_assert(codes::qr(40, qr_level::H).total_codewords() == 3706);
static_assert(codes::data_matrix(144, 144).block_count() == 10);
static_assert(codes::dvb().parity() == 16);

}  // namespace
