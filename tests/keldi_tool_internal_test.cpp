// The sidecar format's arithmetic inside the keldi tool (tool/sidecar.h):
// row size and stripes per group, where every row of a layout goes, the
// burst a layout is said to survive (checked against every span), and the
// header's encoding with each way a copy can be unusable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "errors.h"
#include "hash.h"
#include "sidecar.h"

using namespace keldi::tool;

namespace {

// The sizes sit at the edges of the rule: the row size starts at 64 and doubles until the 255 -
// parity data rows of one stripe hold the file, and stops at 65536. So 223 * 64 bytes still get
// 64, and one byte more gets 128.
TEST(KeldiToolLayout, RowSizeAndStripesFollowTheFileSize) {
    struct row_case {
        uint64_t file_size;
        int parity;
        uint32_t row_size;
    };
    for (const row_case& c :
         {row_case{0, 32, 64}, row_case{1, 32, 64}, row_case{223 * 64, 32, 64}, row_case{223 * 64 + 1, 32, 128},
          row_case{223 * 1000, 32, 1024}, row_case{uint64_t{223} << 16, 32, 65536},
          row_case{uint64_t{1} << 40, 32, 65536}, row_case{253 * 128, 2, 128}, row_case{127 * 512 + 1, 128, 1024}}) {
        EXPECT_EQ(default_row_size(c.file_size, c.parity), c.row_size) << c.file_size << " bytes, d = " << c.parity;
    }
    struct stripe_case {
        uint32_t row_size;
        int parity;
        uint64_t burst;
        uint32_t stripes;
    };
    // A burst of B bytes can touch one row more than its length in rows, as it may start on the
    // last byte of a row. With B = 4096 and R = 64 that is 64 + 1 = 65 rows; at 32 rows per stripe
    // they need 3 stripes, where 64 rows would need 2.
    for (const stripe_case& c :
         {stripe_case{65536, 32, kBurstBytes, 5}, stripe_case{64, 32, kBurstBytes, 4097},
          stripe_case{16u << 20, 32, kBurstBytes, 1}, stripe_case{4096, 128, kBurstBytes, 17},
          stripe_case{64, 32, 4096, 3}, stripe_case{64, 32, 1, 1}, stripe_case{8192, 2, kBurstBytes, 513}}) {
        EXPECT_EQ(stripes_for(c.row_size, c.parity, c.burst), c.stripes) << c.row_size << ", d = " << c.parity;
    }
}

// `stripes` is the count asked for, S. A group can end up with fewer, so the tests compare against
// group_shape::stripes and not against this field alone.
struct layout_case {
    uint64_t file_size;
    uint32_t row_size;
    int parity;
    uint32_t stripes;
};

// Small layouts of every kind: empty, single group of one and several
// stripes, several groups with a short last group, one with fewer rows than
// S, tiny and large parity.
const std::vector<layout_case> kLayouts = {
    {0, 64, 32, 4097},
    {1, 64, 32, 4097},
    {64 * 223, 64, 32, 4097},
    {64 * 224, 64, 32, 4097},
    {64 * 669 * 3 - 5, 64, 32, 3},
    {64 * (669 * 2 + 2), 64, 32, 3},
    {10000, 10, 2, 7},
    {5000, 7, 128, 2},
    {123456, 100, 16, 4},
    {700, 1, 8, 3},
};

// Walks the layout forward, from group, stripe and index to a row number, and checks that the
// place_of functions lead back to the same spot. The sizes and offsets are then compared with
// formulas written out here.
TEST(KeldiToolLayout, EveryRowHasOnePlaceAndTheSizesAddUp) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(std::to_string(c.file_size) + " bytes, R = " + std::to_string(c.row_size) +
                     ", d = " + std::to_string(c.parity) + ", S = " + std::to_string(c.stripes));
        const layout l(c.file_size, c.row_size, c.parity, c.stripes);
        // A codeword over bytes has at most 255 symbols, so a stripe with d parity rows has room
        // for 255 - d data rows.
        const uint64_t K = static_cast<uint64_t>(255 - c.parity);
        EXPECT_EQ(l.data_rows(), (c.file_size + c.row_size - 1) / c.row_size);
        // Rejecting duplicates is half of the proof. With the count and the largest value checked
        // after the loop, n distinct rows ending at n - 1 must be exactly 0 to n - 1, with no gap.
        std::set<uint64_t> data_seen, parity_seen;
        uint64_t next_parity = 0;
        for (uint64_t g = 0; g < l.groups(); ++g) {
            const group_shape gs = l.group(g);
            EXPECT_EQ(gs.first_row, g * c.stripes * K);
            EXPECT_EQ(gs.first_parity, next_parity);
            // A single group takes just the stripes its rows need: 224 rows at K = 223 make 2,
            // whatever S is. With several groups each has S stripes, unless it has fewer rows than
            // that: the 2 rows left after two groups of 669 make 2 stripes, not 3, so no stripe is
            // empty.
            if (l.groups() == 1) {
                EXPECT_EQ(gs.stripes, std::max<uint64_t>(1, (gs.rows + K - 1) / K));
            } else {
                EXPECT_EQ(gs.stripes, std::min<uint64_t>(c.stripes, gs.rows));
            }
            uint64_t rows = 0;
            for (uint32_t s = 0; s < gs.stripes; ++s) {
                const uint32_t k = gs.stripe_rows(s);
                EXPECT_GE(k, 1u);
                EXPECT_LE(k, K);
                rows += k;
                for (uint32_t j = 0; j < k; ++j) {
                    const uint64_t r = gs.data_row(s, j);
                    EXPECT_TRUE(data_seen.insert(r).second) << "data row " << r << " twice";
                    const row_place p = l.place_of_data_row(r);
                    EXPECT_EQ(p.group, g);
                    EXPECT_EQ(p.stripe, s);
                    EXPECT_EQ(p.index, j);
                }
                for (uint32_t q = 0; q < static_cast<uint32_t>(c.parity); ++q) {
                    const uint64_t pr = gs.parity_row(s, q);
                    EXPECT_TRUE(parity_seen.insert(pr).second) << "parity row " << pr << " twice";
                    const row_place p = l.place_of_parity_row(pr);
                    EXPECT_EQ(p.group, g);
                    EXPECT_EQ(p.stripe, s);
                    EXPECT_EQ(p.index, q);
                }
            }
            EXPECT_EQ(rows, gs.rows);
            // Advances by the stripes the group really has, since a short last group also has less
            // parity.
            next_parity += uint64_t{gs.stripes} * static_cast<uint64_t>(c.parity);
        }
        EXPECT_EQ(data_seen.size(), l.data_rows());
        // An empty file has no data rows, and rbegin() of an empty set must not be dereferenced.
        if (!data_seen.empty()) {
            EXPECT_EQ(*data_seen.rbegin(), l.data_rows() - 1);
        }
        EXPECT_EQ(parity_seen.size(), l.parity_rows());
        if (!parity_seen.empty()) {
            EXPECT_EQ(*parity_seen.rbegin(), l.parity_rows() - 1);
        }
        EXPECT_EQ(next_parity, l.parity_rows());

        const uint64_t N = l.entries();
        // Each entry takes 8 bytes, and each chunk of up to 511 entries ends with 8 more, so a
        // full chunk is 4096 bytes. 512 entries need two chunks: 4096 + 16 = 4112 bytes.
        EXPECT_EQ(l.table_bytes(), N * 8 + (N + 510) / 511 * 8);
        // 256 is the header and its copy at the end, 128 bytes each; the table is also stored
        // twice, the parity rows once.
        EXPECT_EQ(l.sidecar_size(), 256 + 2 * l.table_bytes() + l.parity_rows() * c.row_size);
        uint64_t entries = 0;
        for (uint64_t ch = 0; ch < l.chunks(); ++ch) {
            entries += l.chunk_entries(ch);
            // Chunks must touch: each ends where the next begins, and the last one of copy 0 ends
            // where copy 1 starts.
            EXPECT_EQ(l.chunk_offset(0, ch) + l.chunk_size(ch),
                      ch + 1 < l.chunks() ? l.chunk_offset(0, ch + 1) : l.table_offset(1));
        }
        EXPECT_EQ(entries, N);
        EXPECT_EQ(l.parity_offset(0), 128 + 2 * l.table_bytes());
        EXPECT_EQ(l.trailer_offset() + 128, l.sidecar_size());
    }
}

// The most rows any one stripe has within [begin, end) of the file.
uint64_t worst_stripe(const layout& l, uint64_t begin, uint64_t end) {
    // Stripe numbers start again in each group, so the key needs both; otherwise a span across a
    // group boundary would add up rows of unrelated stripes.
    std::map<std::pair<uint64_t, uint32_t>, uint64_t> hits;
    uint64_t worst = 0;
    // A row touched by a single byte counts in full. With R = 64, the two bytes [63, 65) hit rows
    // 0 and 1.
    for (uint64_t r = begin / l.row_size(); r * l.row_size() < end; ++r) {
        const row_place p = l.place_of_data_row(r);
        worst = std::max(worst, ++hits[{p.group, p.stripe}]);
    }
    return worst;
}

// Checks the promise from both sides: no tried span of L bytes puts more than d rows in one
// stripe, and some span of L + 1 bytes does. For R = 64, d = 32 and S = 3, L is 6081: from the
// last byte of a row it touches 96 rows, 32 per stripe, and one byte more reaches a 97th.
TEST(KeldiToolLayout, GuaranteedBurstIsTight) {
    for (const auto& c : kLayouts) {
        if (c.file_size == 0) continue;
        SCOPED_TRACE(std::to_string(c.file_size) + " bytes, R = " + std::to_string(c.row_size) +
                     ", d = " + std::to_string(c.parity) + ", S = " + std::to_string(c.stripes));
        const layout l(c.file_size, c.row_size, c.parity, c.stripes);
        const uint64_t L = l.guaranteed_burst();
        const auto d = static_cast<uint64_t>(c.parity);
        // Spans of L bytes from the first bytes and the last bytes of rows,
        // where they touch the most rows, and from the middle.
        const uint64_t R = c.row_size;
        // The layouts above have at most 2007 rows, which gives a step of 1, so every row is
        // tried; rows are skipped from 3000 on.
        const uint64_t row_step = std::max<uint64_t>(1, l.data_rows() / 1500);
        // If the guarantee covers the whole file, no longer span exists that could break it.
        bool tight = L >= c.file_size;
        for (uint64_t r = 0; r < l.data_rows(); r += row_step) {
            for (uint64_t in_row : {uint64_t{0}, uint64_t{1}, R / 2, R - 2, R - 1}) {
                // For one-byte rows R - 2 wraps around to a huge unsigned value; this drops it,
                // along with offset 1.
                if (in_row >= R) continue;
                const uint64_t at = r * R + in_row;
                if (at + std::min(L, c.file_size) > c.file_size) continue;
                ASSERT_LE(worst_stripe(l, at, at + L), d) << "span at " << at;
                if (!tight && at + L + 1 <= c.file_size && worst_stripe(l, at, at + L + 1) > d) tight = true;
            }
        }
        EXPECT_TRUE(tight) << "a span one byte longer than " << L << " never exceeds d rows in a stripe";
    }
}

// The first layout has 2^62 rows, whose 8-byte table entries alone would overflow 64 bits. Parity
// 1 and 129 lie just outside the range, as kLayouts uses both 2 and 128.
TEST(KeldiToolLayout, OutOfRangeLayoutsAreRefused) {
    EXPECT_THROW(layout(uint64_t{1} << 62, 1, 32, 1), tool_error);
    EXPECT_THROW(layout(100, 0, 32, 1), tool_error);
    EXPECT_THROW(layout(100, 64, 1, 1), tool_error);
    EXPECT_THROW(layout(100, 64, 129, 1), tool_error);
    EXPECT_THROW(layout(100, 64, 32, 0), tool_error);
}

header sample_header() {
    header h;
    h.file_size = 123456;
    h.row_size = 1024;
    h.parity = 32;
    h.stripes = 257;
    h.file_hash = 0x0123456789abcdefull;
    // Must come after the fields the layout is computed from. Here 121 data rows fit one stripe
    // with 32 parity rows, so the size is 256 + 2 * 1232 + 32 * 1024 = 35488.
    h.sidecar_size = layout::of(h).sidecar_size();
    h.name = "data.bin";
    return h;
}

// Fixed byte positions are checked besides the round trip, which would also pass if encoder and
// parser shared the same mistake.
TEST(KeldiToolHeader, RoundTripAndLayoutOfTheBytes) {
    const header h = sample_header();
    const auto b = encode_header(h);
    EXPECT_EQ(std::memcmp(b.data(), "KELDIPAR", 8), 0);
    EXPECT_EQ(b[8], 1);      // version
    EXPECT_EQ(b[12], 128);   // header size
    EXPECT_EQ(b[16], 0x40);  // 123456 = 0x1e240, little-endian
    EXPECT_EQ(b[17], 0xe2);
    EXPECT_EQ(b[25], 0x04);  // 1024
    EXPECT_EQ(b[28], 0x1d);  // 0x11d
    EXPECT_EQ(b[29], 0x01);
    EXPECT_EQ(b[31], 32);
    EXPECT_EQ(b[40], 0xef);
    // Reading it as a C string works because the name is shorter than its 64-byte field, leaving a
    // zero byte after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[56])), "data.bin");
    uint64_t check = 0;
    for (int i = 7; i >= 0; --i) check = (check << 8) | b[120 + static_cast<std::size_t>(i)];
    EXPECT_EQ(check, hash_bytes(b.data(), 120));
    const parsed_header p = parse_header(b.data(), b.size());
    ASSERT_EQ(p.state, header_state::ok) << p.problem;
    EXPECT_EQ(p.value, h);
}

TEST(KeldiToolHeader, LongNamesAreCutAtACharacterBoundary) {
    header h = sample_header();
    // 63 ASCII bytes and a two-byte character: the character does not fit.
    h.name = std::string(63, 'a') + "\xc3\xa9";
    // The encoded temporary lives until the end of the full expression, so the pointer stays valid
    // during the call.
    const parsed_header p = parse_header(encode_header(h).data(), kHeaderBytes);
    ASSERT_EQ(p.state, header_state::ok);
    EXPECT_EQ(p.value.name, std::string(63, 'a'));
    // Exactly 64 bytes fill the field with no terminator, so the parser has to stop at the end of
    // the field.
    h.name = std::string(64, 'b');
    EXPECT_EQ(parse_header(encode_header(h).data(), kHeaderBytes).value.name, h.name);
}

TEST(KeldiToolHeader, EveryDamagedByteIsSeen) {
    const auto good = encode_header(sample_header());
    for (std::size_t i = 0; i < kHeaderBytes; ++i) {
        auto b = good;
        b[i] ^= 0x04;
        // The first 8 bytes are the magic; without them the data is not taken for a sidecar at
        // all. Byte 8 turns version 1 into 5 and still has to give damaged, not newer: the hash
        // decides before the version is believed.
        const header_state expected = i < 8 ? header_state::foreign : header_state::damaged;
        EXPECT_EQ(parse_header(b.data(), b.size()).state, expected) << "byte " << i;
    }
    // 100 bytes still hold the whole magic, so this is a cut header; 4 bytes do not.
    EXPECT_EQ(parse_header(good.data(), 100).state, header_state::damaged);
    EXPECT_EQ(parse_header(good.data(), 4).state, header_state::foreign);
}

TEST(KeldiToolHeader, ValidChecksOverUnusableValues) {
    struct value_case {
        const char* what;
        void (*edit)(header&);
        header_state state;
    };
    const value_case cases[] = {
        {"newer version", [](header& h) { h.version = 2; }, header_state::newer},
        {"version 0", [](header& h) { h.version = 0; }, header_state::invalid},
        {"other polynomial", [](header& h) { h.polynomial = 0x12B; }, header_state::invalid},
        {"other first root", [](header& h) { h.first_root = 1; }, header_state::invalid},
        {"parity 1", [](header& h) { h.parity = 1; }, header_state::invalid},
        {"parity 129", [](header& h) { h.parity = 129; }, header_state::invalid},
        {"row size 0", [](header& h) { h.row_size = 0; }, header_state::invalid},
        {"row size above 16 MiB", [](header& h) { h.row_size = kMaxRowSize + 1; }, header_state::invalid},
        {"no stripes", [](header& h) { h.stripes = 0; }, header_state::invalid},
        {"reserved field", [](header& h) { h.reserved = 1; }, header_state::invalid},
        {"sidecar size", [](header& h) { h.sidecar_size += 1; }, header_state::invalid},
        {"file size", [](header& h) { h.file_size += 5000; }, header_state::invalid},
    };
    for (const auto& c : cases) {
        header h = sample_header();
        c.edit(h);
        // encode_header computes the hash after the edit, so the check passes and the value itself
        // must be refused. The file size case adds 5000 bytes because that changes the row count
        // from 121 to 126 and so the expected sidecar size; one byte more would still be 121 rows
        // and go unnoticed.
        EXPECT_EQ(parse_header(encode_header(h).data(), kHeaderBytes).state, c.state) << c.what;
    }
}

}  // namespace
