// A program built against an installed keldi through its C++ layer: encodes
// one RS(255,223) codeword, damages three bytes, corrects them and checks the
// word, the count and the positions reported. Exits 0 on success.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include <keldi.hpp>

int main() {
    const keldi::code rs{8, 0x11D, 255, 223, 0};
    const keldi::encoder enc(rs);
    const keldi::decoder dec(rs);

    std::vector<std::uint8_t> message(static_cast<std::size_t>(rs.k));
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::vector<std::uint8_t> codeword = enc.encode(message);

    const std::vector<int> damaged{0, 100, 254};
    std::vector<std::uint8_t> word = codeword;
    for (int p : damaged) word[static_cast<std::size_t>(p)] ^= 0x5A;

    const keldi::decode_result r = dec.decode(word);
    const bool ok = r && r.corrected == 3 && std::ranges::equal(r.positions(), damaged) && word == codeword;
    const std::error_code outcome = r.outcome;
    std::printf("decode: %s, %d corrected, codeword %s\n", outcome.message().c_str(), r.corrected,
                ok ? "restored" : "NOT restored");
    return ok ? 0 : 1;
}
