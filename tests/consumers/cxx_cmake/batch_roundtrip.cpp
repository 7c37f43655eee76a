// A program built against an installed keldi through keldi::batch: encodes
// 100 interleaved RS(255,223) codewords, checks one column against
// keldi::encoder, damages two columns and checks that exactly those are
// marked. Exits 0 on success.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <keldi/batch.hpp>

int main() {
    const keldi::code rs{8, 0x11D, 255, 223, 1};
    const keldi::batch::row_coder coder(rs);
    constexpr std::size_t width = 100;
    // Row i holds symbol i of all the codewords, so one codeword is a column read down the 255
    // rows.
    std::vector<std::vector<std::uint8_t>> rows(255, std::vector<std::uint8_t>(width));
    std::vector<const std::uint8_t*> in;
    std::vector<std::uint8_t*> parity, scratch;
    for (std::size_t i = 0; i < 255; ++i) {
        for (std::size_t c = 0; c < width; ++c) rows[i][c] = static_cast<std::uint8_t>(i * 31 + c * 7);
        in.push_back(rows[i].data());
        // The last 32 rows double as the parity output, so encode overwrites their filler and rows
        // then holds complete codewords.
        if (i >= 223) parity.push_back(rows[i].data());
    }
    coder.encode(std::span(in).first(223), parity, width);

    std::vector<std::uint8_t> message(223), expected(32);
    for (std::size_t i = 0; i < 223; ++i) message[i] = rows[i][42];
    keldi::encoder(rs).append_parity(message, expected);
    bool ok = true;
    for (std::size_t u = 0; u < 32; ++u) ok = ok && rows[223 + u][42] == expected[u];

    // One hit lands in message row 5 and the other in parity row 250, so damage in both parts has
    // to show.
    rows[5][3] ^= 1;
    rows[250][97] ^= 0x80;
    std::vector<std::vector<std::uint8_t>> syndromes(32, std::vector<std::uint8_t>(width));
    for (auto& s : syndromes) scratch.push_back(s.data());
    std::vector<std::uint8_t> marks(width);
    const std::size_t marked = coder.damaged_columns(in, scratch, marks, width);
    // A count of 2 together with marks at 3 and 97 is what rules out a further marked column.
    ok = ok && marked == 2 && marks[3] == 1 && marks[97] == 1;
    std::printf("batch (%s): parity %s, %zu columns marked\n", keldi::batch::level_name(), ok ? "ok" : "WRONG", marked);
    return ok ? 0 : 1;
}
