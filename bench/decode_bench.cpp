// Decoder throughput against libfec's decode_rs_char, in one process on the
// same received words. Every case times this library and libfec alternately
// inside one benchmark and reports, in MB/s of codeword (n bytes per word):
//   ours_MB/s, peer_MB/s and ratio = ours / peer;
// the benchmark's own time and bytes_per_second are this library's.
//
// Each case decodes a batch of 64 received words (rs_workload.h: random
// codewords with errors and erasures, the same words for libfec) through the
// exports. Before timing, both decoders' results are checked against the
// transmitted codewords.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "rs_workload.h"
// The library's own processor-level selection, compiled into this program,
// so the banner shows the level the library runs at on this machine.
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

using keldi_bench::Case;
using keldi_bench::Decoder;

void versusLibfec(benchmark::State& state, Case c, Decoder which) {
    keldi_bench::Workload ours(c);
    RSDecodeContext_8u* coder = ours.dec();
    const auto bm = [coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
        return kelsRSDecodeBM_8u(list, count, w, coder, buffer);
    };
    const auto ee = [coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
        return kelsRSDecodeEE_8u(list, count, w, coder, buffer);
    };
    if (which == Decoder::BM)
        keldi_bench::decodeVersusLibfec(state, c, ours, bm);
    else
        keldi_bench::decodeVersusLibfec(state, c, ours, ee);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi decoder benchmark: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    // The eight codes of the table, each in four columns: clean, t = d/2
    // errors, d erasures and d/4 errors with d/2 erasures (d = n - k).
    for (const auto& [label, c] : keldi_bench::tableCases())
        for (Decoder which : {Decoder::BM, Decoder::EE})
            benchmark::RegisterBenchmark(
                ("decode/" + label + "/" + keldi_bench::decoderName(which) + "/vs_libfec").c_str(), versusLibfec, c,
                which)
                ->UseManualTime();
    return keldi_bench::runRegistered(argc, argv);
}
