// The C++ layer on shortened codes as deployed, against libfec set up for the
// same code (field polynomial, fcr, prim 1, n - k roots, pad = 255 - n), in
// one process on the same words, alternately (see paired_timing.h). MB/s of
// codeword (n bytes per word); ratio = ours / libfec.
//
// Ours is keldi::encoder / keldi::decoder as a caller uses them: lengths and
// erasure positions checked, the zero padding, and the report of corrected
// positions included. Each case runs a batch of 64 words with the same number
// of random errors; both results are checked against the sent codewords
// before timing.
#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keldi.hpp"
#include "paired_timing.h"
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

constexpr int kBatch = 64;

[[noreturn]] void fail(const char* what) { keldi_bench::fail("cxx_bench", what); }

// One benchmark input: a code and the number of symbols damaged in each word. errors must not
// exceed half the parity symbols, since decodeVersusLibfec stops the program unless both decoders
// restore each codeword.
struct Case {
    const char* name;
    keldi::code code;
    int errors;
};

// Buffers for one case, kBatch words back to back: word i starts at k * i in messages and at n * i
// in the others. sent and received stay fixed after construction; ours and peers are the working
// copies that the runs overwrite.
struct Workload {
    keldi::code code;
    keldi::encoder encoder;
    keldi::decoder decoder;
    void* rs;
    std::vector<uint8_t> messages, sent, received, ours, peers;

    // libfec takes the parity count and the padding instead of n and k: for RS(204,188) that is 16
    // roots and 255 - 204 = 51 padding symbols.
    explicit Workload(const Case& c)
        : code(c.code), encoder(c.code), decoder(c.code),
          rs(init_rs_char(c.code.m, static_cast<int>(c.code.polynomial), c.code.first_root, 1, c.code.parity(),
                          c.code.shortened_by())) {
        if (rs == nullptr) fail("init_rs_char");
        // The seed depends only on the case, so repeated runs of a build get the same words: n =
        // 204 with 8 errors gives 777 + 20400 + 8 = 21185.
        std::mt19937 rng(777u + static_cast<uint32_t>(c.code.n * 100 + c.errors));
        const std::size_t n = static_cast<std::size_t>(code.n), k = static_cast<std::size_t>(code.k);
        messages.resize(k * kBatch);
        for (auto& b : messages) b = static_cast<uint8_t>(rng());
        sent.resize(n * kBatch);
        for (int i = 0; i < kBatch; ++i) {
            encoder.encode(std::span<const uint8_t>(messages).subspan(k * i, k), std::span<uint8_t>(sent).subspan(n * i, n));
        }
        received = sent;
        std::vector<int> positions(n);
        for (int i = 0; i < kBatch; ++i) {
            for (std::size_t p = 0; p < n; ++p) positions[p] = static_cast<int>(p);
            // The first c.errors entries of a shuffled permutation are distinct, so exactly that
            // many symbols are hit; independent draws could pick one position twice.
            std::shuffle(positions.begin(), positions.end(), rng);
            // The XOR value lies in 1..255, never 0, so each chosen symbol really changes.
            for (int e = 0; e < c.errors; ++e) received[n * i + static_cast<std::size_t>(positions[static_cast<std::size_t>(e)])] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        ours = received;
        peers = received;
    }
    ~Workload() { free_rs_char(rs); }
    // rs is a raw handle freed by the destructor, so a copy would free it twice.
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // Both decoders correct in place. Without putting the damage back, every run after the first
    // would decode words that are already clean.
    void restore() {
        std::memcpy(ours.data(), received.data(), received.size());
        std::memcpy(peers.data(), received.data(), received.size());
    }
    void decodeOurs() {
        const std::size_t n = static_cast<std::size_t>(code.n);
        for (int i = 0; i < kBatch; ++i) {
            const keldi::decode_result r = decoder.decode(std::span<uint8_t>(ours).subspan(n * i, n));
            benchmark::DoNotOptimize(r.corrected);
        }
        benchmark::ClobberMemory();
    }
    void decodePeer() {
        for (int i = 0; i < kBatch; ++i) {
            const int r = decode_rs_char(rs, peers.data() + static_cast<std::size_t>(code.n) * i, nullptr, 0);
            benchmark::DoNotOptimize(r);
        }
        benchmark::ClobberMemory();
    }
    void encodeOurs() {
        const std::size_t n = static_cast<std::size_t>(code.n), k = static_cast<std::size_t>(code.k);
        for (int i = 0; i < kBatch; ++i) {
            encoder.encode(std::span<const uint8_t>(messages).subspan(k * i, k), std::span<uint8_t>(ours).subspan(n * i, n));
        }
        benchmark::ClobberMemory();
    }
    // encode_rs_char writes only the parity, so the message is copied in first; both sides then
    // produce whole codewords of n bytes.
    void encodePeer() {
        const std::size_t n = static_cast<std::size_t>(code.n), k = static_cast<std::size_t>(code.k);
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(peers.data() + n * i, messages.data() + k * i, k);
            encode_rs_char(rs, peers.data() + n * i, peers.data() + n * i + k);
        }
        benchmark::ClobberMemory();
    }
};

void decodeVersusLibfec(benchmark::State& state, Case c) {
    Workload w(c);
    // No restore is needed here, as the constructor leaves the received words in both buffers.
    w.decodeOurs();
    w.decodePeer();
    if (w.ours != w.sent) fail("the C++ decoder did not restore the codewords");
    if (w.peers != w.sent) fail("libfec did not restore the codewords");
    keldi_bench::timePaired(state, double(kBatch) * c.code.n, [&] { w.restore(); }, [&] { w.decodeOurs(); },
                            [&] { w.decodePeer(); });
}

void encodeVersusLibfec(benchmark::State& state, Case c) {
    Workload w(c);
    w.encodeOurs();
    w.encodePeer();
    // sent came from keldi::encoder, so comparing peers with it is the check of one library
    // against the other.
    if (w.ours != w.sent || w.peers != w.sent) fail("the encoders disagree");
    // The preparation step is empty because each encoding run overwrites its whole output.
    keldi_bench::timePaired(state, double(kBatch) * c.code.n, [] {}, [&] { w.encodeOurs(); }, [&] { w.encodePeer(); });
}

// Apart from the clean case, each code carries its full correction capacity, half the parity: (128
// - 86) / 2 = 21. Entries sharing a code must stay adjacent, because main compares only neighbours
// when it skips repeated encodings.
const Case kCases[] = {
    {"DVB_RS(204,188)/clean", {8, 0x11D, 204, 188, 0}, 0},
    {"DVB_RS(204,188)/8_errors", {8, 0x11D, 204, 188, 0}, 8},
    {"CD_C1_RS(32,28)/2_errors", {8, 0x11D, 32, 28, 0}, 2},
    {"QR_5Q_RS(33,15)/9_errors", {8, 0x11D, 33, 15, 0}, 9},
    {"DataMatrix_36x36_RS(128,86)/21_errors", {8, 0x12D, 128, 86, 1}, 21},
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi C++ layer benchmark: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("cxx/decode/") + c.name + "/vs_libfec").c_str(), decodeVersusLibfec, c)
            ->UseManualTime();
    }
    // Encoding once per code: the cases' names up to the damage.
    const keldi::code* previous = nullptr;
    for (const Case& c : kCases) {
        if (previous != nullptr && *previous == c.code) continue;
        // Points into kCases, which outlives the loop; c must stay a reference for this to hold.
        previous = &c.code;
        // Every case name needs a slash, which ends the range: "DVB_RS(204,188)/clean" becomes
        // "DVB_RS(204,188)".
        const std::string name(c.name, std::strchr(c.name, '/'));
        benchmark::RegisterBenchmark(("cxx/encode/" + name + "/vs_libfec").c_str(), encodeVersusLibfec, c)
            ->UseManualTime();
    }
    return keldi_bench::runRegistered(argc, argv);
}
