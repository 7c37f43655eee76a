// Shortened codes as deployed: a DVB transport packet under RS(204,188), and
// the error-correction blocks of a QR code symbol (version 5, level Q).
// Positions are always in the caller's own word; the layer supplies the
// leading zeros that shortening leaves out.
#include <iostream>
#include <vector>

#include <keldi/codes.hpp>

namespace {

// Damages `errors` bytes of a copy of sent, decodes it and says what happened.
bool roundTrip(const keldi::decoder& decoder, const std::vector<uint8_t>& sent, int errors, keldi::algorithm a) {
    std::vector<uint8_t> word = sent;
    const int n = static_cast<int>(word.size());
    for (int i = 0; i < errors; ++i) word[static_cast<std::size_t>((i * 37 + 5) % n)] ^= static_cast<uint8_t>(0x55 + i);
    const keldi::decode_result r = decoder.decode(word, {}, a);
    std::cout << "  " << decoder.shape() << ": " << errors << " errors, ";
    if (!r) {
        std::cout << "not correctable\n";
        return false;
    }
    std::cout << "corrected " << r.corrected << " at";
    for (int p : r.positions()) std::cout << ' ' << p;
    std::cout << (word == sent ? ", restored\n" : ", NOT the word sent\n");
    return word == sent;
}

}  // namespace

int main() {
    bool ok = true;

    // DVB: a 188-byte MPEG transport packet (sync byte 0x47) and 16 parity
    // bytes; up to 8 damaged bytes anywhere in the 204 are corrected.
    std::cout << "DVB packet\n";
    const keldi::code dvb = keldi::codes::dvb();
    std::vector<uint8_t> packet(188);
    packet[0] = 0x47;
    for (std::size_t i = 1; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> frame = keldi::encoder(dvb).encode(packet);
    ok = roundTrip(keldi::decoder(dvb), frame, 8, keldi::algorithm::berlekamp_massey) && ok;

    // QR version 5-Q: 62 data codewords in four blocks, two of 15 and two of
    // 16, each with 18 error-correction codewords (9 correctable errors).
    std::cout << "QR code version 5, level Q\n";
    const keldi::codes::block_layout layout = keldi::codes::qr(5, keldi::codes::qr_level::Q);
    uint8_t next = 0x20;
    for (const keldi::codes::block_group& group : layout) {
        const keldi::encoder encoder(group.code);
        const keldi::decoder decoder(group.code);
        for (int b = 0; b < group.blocks; ++b) {
            std::vector<uint8_t> data(static_cast<std::size_t>(group.code.k));
            for (auto& d : data) d = next++;
            ok = roundTrip(decoder, encoder.encode(data), 9, keldi::algorithm::euclid) && ok;
        }
    }
    std::cout << (ok ? "all restored\n" : "FAILED\n");
    return ok ? 0 : 1;
}
