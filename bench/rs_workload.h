// The Reed-Solomon workloads the decoder and encoder benchmarks share: the
// codes and damage columns of the performance table, a batch of received
// words made from random codewords, libfec on the same words, and a batch of
// messages with libfec's encoder beside ours.
//
// Received words: random codewords with the same number of random errors
// (random nonzero values at random positions) and erasures (random values,
// positions passed to both decoders). libfec's code is the same (field
// polynomial, first root alpha^1, prim 1, n - k roots, no padding); its
// erasure positions are codeword byte indexes in the same order as ours, and
// it writes its corrections' positions into the list, so each call gets a
// fresh copy. Every seed is fixed and derived from the case, so every program
// decodes the same words for the same case.
#pragma once

#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "keldi.h"
#include "paired_timing.h"

namespace keldi_bench {

enum class Decoder { BM, EE };

inline const char* decoderName(Decoder which) { return which == Decoder::BM ? "BM" : "EE"; }

// One code: its name in benchmark labels, the field and the message length.
struct Code {
    const char* name;
    int32_t m;
    uint32_t polynomial;
    int32_t k;
};

// The eight codes of the performance table, first root alpha^1.
inline constexpr Code kTableCodes[] = {
    {"RS(255,223)/0x11D", 8, 0x11D, 223}, {"RS(255,239)/0x11D", 8, 0x11D, 239}, {"RS(255,251)/0x11D", 8, 0x11D, 251},
    {"RS(255,127)/0x11D", 8, 0x11D, 127}, {"RS(127,111)/0x89", 7, 0x89, 111},   {"RS(63,47)/0x43", 6, 0x43, 47},
    {"RS(15,11)/0x13", 4, 0x13, 11},      {"RS(7,3)/0xB", 3, 0xB, 3},
};

// One code with one kind of damage.
struct Case {
    const char* name;
    int32_t m;
    uint32_t polynomial;
    int32_t k;
    int32_t errors;
    int32_t erasures;
};

struct Damage {
    int32_t errors, erasures;
};

// The table's four damage columns for d = n - k: clean, t = d/2 errors,
// d erasures, d/4 errors with d/2 erasures.
inline std::vector<Damage> tableColumns(int32_t d) { return {{0, 0}, {d / 2, 0}, {0, d}, {d / 4, d / 2}}; }

// "clean", "16_errors", "32_erasures" or "8_errors_16_erasures"; the table
// script reads these labels back.
inline std::string damageLabel(Damage damage) {
    if (damage.errors == 0 && damage.erasures == 0) return "clean";
    std::string label;
    if (damage.errors != 0) label += std::to_string(damage.errors) + "_errors";
    if (damage.errors != 0 && damage.erasures != 0) label += "_";
    if (damage.erasures != 0) label += std::to_string(damage.erasures) + "_erasures";
    return label;
}

// Every code of the table in its four columns, labelled "<code>/<damage>".
inline std::vector<std::pair<std::string, Case>> tableCases() {
    std::vector<std::pair<std::string, Case>> cases;
    for (const Code& code : kTableCodes) {
        const int32_t d = (1 << code.m) - 1 - code.k;
        for (const Damage& col : tableColumns(d))
            cases.push_back({std::string(code.name) + "/" + damageLabel(col),
                             Case{code.name, code.m, code.polynomial, code.k, col.errors, col.erasures}});
    }
    return cases;
}

constexpr int32_t kBatch = 64;

[[noreturn]] inline void workloadFail(const char* what) { fail("rs_workload", what); }

// A field, an encoder and a decoder of this library for one code, a batch of
// transmitted codewords and the received words made from them.
struct Workload {
    int32_t n, k, d;
    std::vector<uint8_t> field, encoder, decoder, work;
    std::vector<uint8_t> sent, received, words;
    std::vector<std::vector<int32_t>> erasures;

    explicit Workload(const Case& c) : n((1 << c.m) - 1), k(c.k), d(n - c.k) {
        int32_t size = 0;
        field = makeField("rs_workload", c.m, c.polynomial);
        if (kelsRSEncodeGetSize_8u(n, k, &size) != STATUS_OK) workloadFail("encoder size");
        encoder.resize(static_cast<std::size_t>(size));
        uint8_t root = 0;  // alpha^1, libfec's fcr 1
        if (kelsGFExpAlpha_8u(1, &root, gf()) != STATUS_OK) workloadFail("root");
        if (kelsRSEncodeInit_8u(n, k, gf(), root, enc()) != STATUS_OK) workloadFail("encoder init");
        if (kelsRSDecodeGetSize_8u(n, k, &size) != STATUS_OK) workloadFail("decoder size");
        decoder.resize(static_cast<std::size_t>(size));
        if (kelsRSDecodeInit_8u(n, k, gf(), root, dec()) != STATUS_OK) workloadFail("decoder init");
        int32_t bm = 0, ee = 0, encWork = 0;
        if (kelsRSDecodeBMGetBufferSize_8u(dec(), &bm) != STATUS_OK) workloadFail("BM buffer size");
        if (kelsRSDecodeEEGetBufferSize_8u(dec(), &ee) != STATUS_OK) workloadFail("EE buffer size");
        if (kelsRSEncodeGetBufferSize_8u(enc(), &encWork) != STATUS_OK) workloadFail("encoder buffer size");
        work.resize(static_cast<std::size_t>(std::max({bm, ee, encWork})));

        std::mt19937 rng(20260101u + static_cast<uint32_t>(n * 1000 + c.errors * 31 + c.erasures));
        sent.resize(static_cast<std::size_t>(n) * kBatch);
        std::vector<uint8_t> message(static_cast<std::size_t>(k));
        for (int32_t i = 0; i < kBatch; ++i) {
            for (auto& b : message) b = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
            if (kelsRSEncode_8u(message.data(), word(sent, i), enc(), work.data()) != STATUS_OK)
                workloadFail("encode");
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

    // decodeOne(list, count, word, work) -> Status for every word of the
    // batch; list is null when the word has no erasures.
    template <class DecodeOne>
    void decodeAllWith(DecodeOne decodeOne) {
        for (int32_t i = 0; i < kBatch; ++i) {
            const std::vector<int32_t>& e = erasures[static_cast<std::size_t>(i)];
            const int32_t* list = e.empty() ? nullptr : e.data();
            const Status s = decodeOne(list, static_cast<int32_t>(e.size()), word(words, i), work.data());
            benchmark::DoNotOptimize(s);
        }
        benchmark::ClobberMemory();
    }

    // Through the exports, as an application calls them.
    void decodeAll(Decoder which) {
        RSDecodeContext_8u* coder = dec();
        if (which == Decoder::BM)
            decodeAllWith([coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
                return kelsRSDecodeBM_8u(list, count, w, coder, buffer);
            });
        else
            decodeAllWith([coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
                return kelsRSDecodeEE_8u(list, count, w, coder, buffer);
            });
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
        if (rs == nullptr) workloadFail("init_rs_char");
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

// One decoding benchmark: both decoders checked against the transmitted
// codewords, then timed alternately on the same words, which are restored
// from the batch before every pass outside the timed regions.
template <class DecodeOne>
void decodeVersusLibfec(benchmark::State& state, const Case& c, Workload& ours, DecodeOne decodeOne) {
    Peer peer(c, ours);
    ours.decodeAllWith(decodeOne);
    peer.decodeAll(ours);
    if (ours.words != ours.sent) workloadFail("our decoder did not restore the codewords");
    if (peer.words != ours.sent) workloadFail("libfec did not restore the codewords");
    timePaired(
        state, double(kBatch) * ours.n, [&] { ours.restore(); peer.restore(ours); },
        [&] { ours.decodeAllWith(decodeOne); }, [&] { peer.decodeAll(ours); });
}

// A field and an encoder of this library for one code, with a batch of
// random messages laid out one after another.
struct EncodeWorkload {
    int32_t n, k, d;
    std::vector<uint8_t> field, coder, work;
    std::vector<uint8_t> messages, codewords;
    int32_t count;

    EncodeWorkload(const Code& c, int32_t batch) : n((1 << c.m) - 1), k(c.k), d(n - c.k), count(batch) {
        int32_t size = 0;
        field = makeField("rs_workload", c.m, c.polynomial);
        uint8_t root = 0;  // alpha^1, libfec's fcr 1
        if (kelsGFExpAlpha_8u(1, &root, fieldContext()) != STATUS_OK) workloadFail("root");
        if (kelsRSEncodeGetSize_8u(n, k, &size) != STATUS_OK) workloadFail("encoder size");
        coder.resize(static_cast<std::size_t>(size));
        if (kelsRSEncodeInit_8u(n, k, fieldContext(), root, encoder()) != STATUS_OK) workloadFail("encoder init");
        if (kelsRSEncodeGetBufferSize_8u(encoder(), &size) != STATUS_OK) workloadFail("buffer size");
        work.resize(static_cast<std::size_t>(size));
        std::mt19937 rng(20240601u + static_cast<uint32_t>(n * 256 + k));
        messages.resize(static_cast<std::size_t>(k) * static_cast<std::size_t>(batch));
        for (auto& b : messages) b = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
        codewords.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(batch));
    }
    GFContext_8u* fieldContext() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* encoder() { return reinterpret_cast<RSEncodeContext_8u*>(coder.data()); }
    const uint8_t* message(int32_t i) const { return messages.data() + static_cast<std::size_t>(i) * k; }
    uint8_t* codeword(int32_t i) { return codewords.data() + static_cast<std::size_t>(i) * n; }

    // encodeOne(message, codeword, work) for every message of the batch.
    template <class EncodeOne>
    void encodeAllWith(EncodeOne encodeOne) {
        for (int32_t i = 0; i < count; ++i) encodeOne(message(i), codeword(i), work.data());
        benchmark::ClobberMemory();
    }

    // Through the export, as an application calls it.
    auto byExport() {
        RSEncodeContext_8u* e = encoder();
        return [e](const uint8_t* message, uint8_t* codeword, uint8_t* buffer) {
            if (kelsRSEncode_8u(message, codeword, e, buffer) != STATUS_OK) workloadFail("encode");
        };
    }
    void encodeAll() { encodeAllWith(byExport()); }
};

// One encoding benchmark against libfec's encode_rs_char on the same
// messages, one codeword per call; its parity is checked against ours first.
// ours holds a batch of kBatch messages.
template <class EncodeOne>
void encodeVersusLibfec(benchmark::State& state, const Code& c, EncodeWorkload& ours, EncodeOne encodeOne) {
    if (ours.count != kBatch) workloadFail("encode batch size");
    void* rs = init_rs_char(c.m, static_cast<int>(c.polynomial), 1, 1, ours.d, 0);
    if (rs == nullptr) workloadFail("init_rs_char");
    std::vector<uint8_t> data(ours.messages);
    std::vector<uint8_t> parity(static_cast<std::size_t>(ours.d) * kBatch);
    auto peerAll = [&] {
        for (int32_t i = 0; i < kBatch; ++i)
            encode_rs_char(rs, data.data() + static_cast<std::size_t>(i) * ours.k,
                           parity.data() + static_cast<std::size_t>(i) * ours.d);
        benchmark::ClobberMemory();
    };
    ours.encodeAllWith(encodeOne);
    peerAll();
    for (int32_t i = 0; i < kBatch; ++i)
        if (std::memcmp(ours.codeword(i) + ours.k, parity.data() + static_cast<std::size_t>(i) * ours.d,
                        static_cast<std::size_t>(ours.d)) != 0)
            workloadFail("libfec parity differs from ours");
    timePaired(state, double(kBatch) * ours.n, [] {}, [&] { ours.encodeAllWith(encodeOne); }, peerAll);
    free_rs_char(rs);
}

}  // namespace keldi_bench
