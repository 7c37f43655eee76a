// Shared pieces of the benchmark programs: field set-up, and timing of this
// library against a peer inside one benchmark: both run on
// the same inputs, alternately in every iteration, so load on the machine
// hits both alike; the benchmark's own time is ours, and the counters give
// our MB/s, the peer's MB/s and the ratio (ours / peer speed).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "keldi.h"

namespace keldi_bench {

[[noreturn]] inline void fail(const char* program, const char* what) {
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::abort();
}

// A field context for GF(2^m) from the polynomial's bit mask.
inline std::vector<uint8_t> makeField(const char* program, int32_t m, uint32_t polynomial) {
    int32_t size = 0;
    if (kelsGFGetSize_8u(m, &size) != STATUS_OK) fail(program, "field size");
    std::vector<uint8_t> field(static_cast<std::size_t>(size));
    std::vector<uint8_t> bits(static_cast<std::size_t>(m) + 1);
    for (int32_t i = 0; i <= m; ++i) bits[static_cast<std::size_t>(i)] = (polynomial >> i) & 1;
    if (kelsGFInit_8u(m, bits.data(), reinterpret_cast<GFContext_8u*>(field.data())) != STATUS_OK)
        fail(program, "field init");
    return field;
}

// prepare() runs untimed before each iteration (for example to restore
// corrupted words); bytesPerIteration is the codeword bytes one call of
// ours() or peer() processes.
template <class Prepare, class Ours, class Peer>
void timePaired(benchmark::State& state, double bytesPerIteration, Prepare prepare, Ours ours, Peer peer) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    double oursTime = 0, peerTime = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        peer();
        const auto t2 = Clock::now();
        oursTime += seconds(t0, t1);
        peerTime += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ours_MB/s"] = bytes / oursTime / 1e6;
    state.counters["peer_MB/s"] = bytes / peerTime / 1e6;
    state.counters["ratio"] = peerTime / oursTime;
}

// main's tail in every benchmark program: the registered cases with the
// command line's Google Benchmark options.
inline int runRegistered(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace keldi_bench
