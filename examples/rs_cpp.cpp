// RS(255,223) from C++: encode, damage with errors and erasures, decode and
// see what was corrected.
#include <iostream>
#include <vector>

#include <keldi.hpp>

int main() {
    const keldi::code rs{.m = 8, .polynomial = 0x11D, .n = 255, .k = 223, .first_root = 1};
    const keldi::encoder encoder(rs);
    const keldi::decoder decoder(rs);

    std::vector<uint8_t> message(rs.k);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> word = encoder.encode(message);  // message, then 32 parity bytes
    const std::vector<uint8_t> sent = word;

    for (int p : {3, 50, 100, 200, 254}) word[p] ^= 0xFF;  // five errors nobody knows of
    const std::vector<int> erasures = {10, 11, 12};         // three bytes known to be bad
    for (int p : erasures) word[p] = 0;

    const keldi::decode_result r = decoder.decode(word, erasures);
    std::cout << (r ? "corrected " : "could not correct; ") << r.corrected << " symbols at";
    for (int p : r.positions()) std::cout << ' ' << p;
    std::cout << '\n' << (word == sent ? "the codeword sent is restored" : "NOT restored") << '\n';
    return r && word == sent ? 0 : 1;
}
