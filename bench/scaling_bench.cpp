// How speed scales with the redundancy: RS(255, 255 - d) over 0x11D for
// d = 2, 4, ..., 128, decoded clean, with d/4 and d/2 errors and with d
// erasures by both decoders, and encoded, each against libfec in the same
// process on the same words (rs_workload.h). d/4 errors is left out for
// d = 2, where it would be the clean column again. Counters as in
// decode_bench: ours_MB/s, peer_MB/s and ratio = ours / peer, in MB/s of
// codeword. tools/scaling_study.sh turns the output into docs/scaling.csv
// and docs/scaling.png.
//
// Names: scaling/decode/d=<d>/<damage>/<BM|EE>/vs_libfec and
// scaling/encode/d=<d>/vs_libfec.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rs_workload.h"
// The library's own processor-level selection, compiled into this program,
// so the banner shows the level the library runs at on this machine.
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

using keldi_bench::Case;
using keldi_bench::Code;
using keldi_bench::Damage;
using keldi_bench::Decoder;

constexpr int32_t kRedundancies[] = {2, 4, 8, 16, 32, 64, 128};

void decode(benchmark::State& state, Case c, Decoder which) {
    keldi_bench::Workload ours(c);
    RSDecodeContext_8u* coder = ours.dec();
    if (which == Decoder::BM)
        keldi_bench::decodeVersusLibfec(state, c, ours,
                                        [coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
                                            return kelsRSDecodeBM_8u(list, count, w, coder, buffer);
                                        });
    else
        keldi_bench::decodeVersusLibfec(state, c, ours,
                                        [coder](const int32_t* list, int32_t count, uint8_t* w, uint8_t* buffer) {
                                            return kelsRSDecodeEE_8u(list, count, w, coder, buffer);
                                        });
}

void encode(benchmark::State& state, Code c) {
    keldi_bench::EncodeWorkload ours(c, keldi_bench::kBatch);
    keldi_bench::encodeVersusLibfec(state, c, ours, ours.byExport());
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi scaling study: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    for (int32_t d : kRedundancies) {
        const std::string prefix = "d=" + std::to_string(d);
        const Code code{"RS(255,k)/0x11D", 8, 0x11D, 255 - d};
        benchmark::RegisterBenchmark(("scaling/encode/" + prefix + "/vs_libfec").c_str(), encode, code)
            ->UseManualTime();
        std::vector<Damage> columns{{0, 0}};
        if (d / 4 != 0) columns.push_back({d / 4, 0});
        columns.push_back({d / 2, 0});
        columns.push_back({0, d});
        for (const Damage& damage : columns) {
            const Case c{code.name, code.m, code.polynomial, code.k, damage.errors, damage.erasures};
            for (Decoder which : {Decoder::BM, Decoder::EE})
                benchmark::RegisterBenchmark(("scaling/decode/" + prefix + "/" + keldi_bench::damageLabel(damage) +
                                              "/" + keldi_bench::decoderName(which) + "/vs_libfec")
                                                 .c_str(),
                                             decode, c, which)
                    ->UseManualTime();
        }
    }
    return keldi_bench::runRegistered(argc, argv);
}
