// Decoder throughput against libfec's decode_rs_char, in one process on the
// same received words. Every case times this library and libfec alternately
// inside one benchmark and reports, in MB/s of codeword (n bytes per word):
//   ours_MB/s, peer_MB/s and ratio = ours / peer;
// the benchmark's own time and bytes_per_second are this library's.
//
// Each case decodes a batch of 64 received words: random codewords with the
// same number of random errors (random nonzero values at random positions)
// and erasures (random values, positions passed to both decoders). libfec's
// code is the same (field polynomial, first root alpha^1, prim 1, n - k
// roots, no padding); its erasure positions are codeword byte indexes in the
// same order as ours, and it writes its corrections' positions into the
// list, so each call gets a fresh copy. Before timing, both decoders' results
// are checked against the transmitted codewords. The words are restored from
// the batch before every pass, outside the timed regions.
#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "keldi.h"
#include "paired_timing.h"
// The library's own processor-level selection, compiled into this program,
// so the banner shows the level the library runs at on this machine.
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

enum class Decoder { BM, EE };

struct Case {
    const char* name;
    int32_t m;
    uint32_t polynomial;
    int32_t k;
    int32_t errors;
    int32_t erasures;
};

constexpr int32_t kBatch = 64;

[[noreturn]] void fail(const char* what) { keldi_bench::fail("decode_bench", what); }

// A field, an encoder and a decoder of this library for one code, a batch of
// transmitted codewords and the received words made from them.
struct Workload {
    int32_t n, k, d;
    std::vector<uint8_t> field, encoder, decoder, work;
    std::vector<uint8_t> sent, received, words;
    std::vector<std::vector<int32_t>> erasures;

    explicit Workload(const Case& c) : n((1 << c.m) - 1), k(c.k), d(n - c.k) {
        int32_t size = 0;
        field = keldi_bench::makeField("decode_bench", c.m, c.polynomial);
        if (kelsRSEncodeGetSize_8u(n, k, &size) != STATUS_OK) fail("encoder size");
        encoder.resize(static_cast<std::size_t>(size));
        uint8_t root = 0;  // alpha^1, libfec's fcr 1
        if (kelsGFExpAlpha_8u(1, &root, gf()) != STATUS_OK) fail("root");
        if (kelsRSEncodeInit_8u(n, k, gf(), root, enc()) != STATUS_OK) fail("encoder init");
        if (kelsRSDecodeGetSize_8u(n, k, &size) != STATUS_OK) fail("decoder size");
        decoder.resize(static_cast<std::size_t>(size));
        if (kelsRSDecodeInit_8u(n, k, gf(), root, dec()) != STATUS_OK) fail("decoder init");
        int32_t bm = 0, ee = 0, encWork = 0;
        if (kelsRSDecodeBMGetBufferSize_8u(dec(), &bm) != STATUS_OK) fail("BM buffer size");
        if (kelsRSDecodeEEGetBufferSize_8u(dec(), &ee) != STATUS_OK) fail("EE buffer size");
        if (kelsRSEncodeGetBufferSize_8u(enc(), &encWork) != STATUS_OK) fail("encoder buffer size");
        work.resize(static_cast<std::size_t>(std::max({bm, ee, encWork})));

        std::mt19937 rng(20260101u + static_cast<uint32_t>(n * 1000 + c.errors * 31 + c.erasures));
        sent.resize(static_cast<std::size_t>(n) * kBatch);
        std::vector<uint8_t> message(static_cast<std::size_t>(k));
        for (int32_t i = 0; i < kBatch; ++i) {
            for (auto& b : message) b = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
            if (kelsRSEncode_8u(message.data(), word(sent, i), enc(), work.data()) != STATUS_OK) fail("encode");
        }
        received = sent;
        erasures.resize(kBatch);
        std::vector<int32_t> positions(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < kBatch; ++i) {
            for (int32_t p = 0; p < n; ++p) positions[static_cast<std::size_t>(p)] = p;
            std::shuffle(positions.begin(), positions.end(), rng);
            uint8_t* w = word(received, i);
            for (int32_t e = 0; e < c.errors; ++e)
                w[positions[static_cast<std::size_t>(e)]] ^= static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(n));
            for (int32_t e = c.errors; e < c.errors + c.erasures; ++e) {
                w[positions[static_cast<std::size_t>(e)]] = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
                erasures[static_cast<std::size_t>(i)].push_back(positions[static_cast<std::size_t>(e)]);
            }
        }
        words = received;
    }
    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* enc() { return reinterpret_cast<RSEncodeContext_8u*>(encoder.data()); }
    RSDecodeContext_8u* dec() { return reinterpret_cast<RSDecodeContext_8u*>(decoder.data()); }
    uint8_t* word(std::vector<uint8_t>& v, int32_t i) { return v.data() + static_cast<std::size_t>(i) * n; }

    void restore() { std::memcpy(words.data(), received.data(), received.size()); }

    void decodeAll(Decoder which) {
        for (int32_t i = 0; i < kBatch; ++i) {
            const std::vector<int32_t>& e = erasures[static_cast<std::size_t>(i)];
            const int32_t* list = e.empty() ? nullptr : e.data();
            const int32_t count = static_cast<int32_t>(e.size());
            const Status s = which == Decoder::BM ? kelsRSDecodeBM_8u(list, count, word(words, i), dec(), work.data())
                                                  : kelsRSDecodeEE_8u(list, count, word(words, i), dec(), work.data());
            benchmark::DoNotOptimize(s);
        }
        benchmark::ClobberMemory();
    }
};

// libfec on the same words: its own copy of the received words and fresh
// erasure lists (it overwrites them with the corrected positions).
struct Peer {
    void* rs;
    std::vector<uint8_t> words;
    std::vector<std::vector<int>> lists, scratch;

    Peer(const Case& c, const Workload& w) : words(w.received) {
        rs = init_rs_char(c.m, static_cast<int>(c.polynomial), 1, 1, w.d, 0);
        if (rs == nullptr) fail("init_rs_char");
        for (const auto& e : w.erasures) {
            std::vector<int> list(e.begin(), e.end());
            list.resize(static_cast<std::size_t>(w.d) + 1);
            lists.push_back(list);
        }
        scratch = lists;
    }
    ~Peer() { free_rs_char(rs); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void restore(const Workload& w) {
        std::memcpy(words.data(), w.received.data(), w.received.size());
        for (std::size_t i = 0; i < lists.size(); ++i)
            std::memcpy(scratch[i].data(), lists[i].data(), lists[i].size() * sizeof(int));
    }
    void decodeAll(const Workload& w) {
        for (int32_t i = 0; i < kBatch; ++i) {
            const int r = decode_rs_char(rs, words.data() + static_cast<std::size_t>(i) * w.n,
                                         scratch[static_cast<std::size_t>(i)].data(),
                                         static_cast<int>(w.erasures[static_cast<std::size_t>(i)].size()));
            benchmark::DoNotOptimize(r);
        }
        benchmark::ClobberMemory();
    }
};

void versusLibfec(benchmark::State& state, Case c, Decoder which) {
    Workload ours(c);
    Peer peer(c, ours);
    ours.decodeAll(which);
    peer.decodeAll(ours);
    if (ours.words != ours.sent) fail("our decoder did not restore the codewords");
    if (peer.words != ours.sent) fail("libfec did not restore the codewords");

    keldi_bench::timePaired(
        state, double(kBatch) * ours.n, [&] { ours.restore(); peer.restore(ours); },
        [&] { ours.decodeAll(which); }, [&] { peer.decodeAll(ours); });
}

// The codes, each in five columns: clean, t = d/2 errors, d erasures and
// d/4 errors with d/2 erasures (d = n - k).
struct Code {
    const char* name;
    int32_t m;
    uint32_t polynomial;
    int32_t k;
};

const Code kCodes[] = {
    {"RS(255,223)/0x11D", 8, 0x11D, 223}, {"RS(255,239)/0x11D", 8, 0x11D, 239}, {"RS(255,251)/0x11D", 8, 0x11D, 251},
    {"RS(255,127)/0x11D", 8, 0x11D, 127}, {"RS(127,111)/0x89", 7, 0x89, 111},   {"RS(63,47)/0x43", 6, 0x43, 47},
    {"RS(15,11)/0x13", 4, 0x13, 11},      {"RS(7,3)/0xB", 3, 0xB, 3},
};

std::vector<std::pair<std::string, Case>> allCases() {
    std::vector<std::pair<std::string, Case>> cases;
    for (const Code& code : kCodes) {
        const int32_t d = (1 << code.m) - 1 - code.k;
        const struct {
            int32_t errors, erasures;
        } columns[] = {{0, 0}, {d / 2, 0}, {0, d}, {d / 4, d / 2}};
        for (const auto& col : columns) {
            std::string label = col.errors == 0 && col.erasures == 0 ? std::string("clean") : std::string();
            if (col.errors != 0) label += std::to_string(col.errors) + "_errors";
            if (col.errors != 0 && col.erasures != 0) label += "_";
            if (col.erasures != 0) label += std::to_string(col.erasures) + "_erasures";
            cases.push_back({std::string(code.name) + "/" + label,
                             Case{code.name, code.m, code.polynomial, code.k, col.errors, col.erasures}});
        }
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi decoder benchmark: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    for (const auto& [label, c] : allCases())
        for (Decoder which : {Decoder::BM, Decoder::EE})
            benchmark::RegisterBenchmark(
                ("decode/" + label + (which == Decoder::BM ? "/BM" : "/EE") + "/vs_libfec").c_str(), versusLibfec, c,
                which)
                ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
