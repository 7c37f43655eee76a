// The fast paths with the processor level forced, against libfec in the same
// process: the performance table's codes and columns (rs_workload.h) decoded
// with decodeFastAt at every level this processor runs (Scalar is the
// reference kernels through their kernel set) and encoded with
// rsEncodeAtLevel (Scalar is the long division through the field's tables);
// fields with m < 8 are decoded with decodeGenericAt at every level (Scalar is
// the plain table form). Counters as in decode_bench: ours_MB/s, peer_MB/s and
// ratio = ours / peer, in MB/s of codeword.
//
// Names: levels/decode/<code>/<damage>/<level>/<BM|EE>/vs_libfec and
// levels/encode/<code>/<level>/vs_libfec.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "rs/decode_pipeline.h"
#include "rs/encoder.h"
#include "rs_workload.h"

namespace {

using keldi::CpuLevel;
using keldi::KeySolver;
using keldi_bench::Case;
using keldi_bench::Code;
using keldi_bench::Decoder;

constexpr CpuLevel kLevels[] = {CpuLevel::Scalar, CpuLevel::Ssse3, CpuLevel::Avx2};

std::vector<CpuLevel> levelsHere() {
    std::vector<CpuLevel> levels;
    for (CpuLevel level : kLevels)
        if (static_cast<int32_t>(level) <= static_cast<int32_t>(keldi::cpuLevel())) levels.push_back(level);
    return levels;
}

KeySolver solverOf(Decoder which) { return which == Decoder::BM ? KeySolver::BerlekampMassey : KeySolver::Euclid; }

// The generic path (m < 8) or the fast path, at `level`.
void decodeAtLevel(benchmark::State& state, Case c, Decoder which, CpuLevel level) {
    keldi_bench::Workload ours(c);
    const keldi::DecoderView ctx = keldi::viewDecoder(ours.dec());
    const KeySolver solver = solverOf(which);
    if (c.m < 8)
        keldi_bench::decodeVersusLibfec(
            state, c, ours, [&ctx, solver, level](const int32_t* list, int32_t count, uint8_t* w, uint8_t* work) {
                return keldi::decodeGenericAt(level, solver, list, count, w, ctx, work);
            });
    else
        keldi_bench::decodeVersusLibfec(
            state, c, ours, [&ctx, solver, level](const int32_t* list, int32_t count, uint8_t* w, uint8_t* work) {
                return keldi::decodeFastAt(level, solver, list, count, w, ctx, work);
            });
}

void encodeAtLevel(benchmark::State& state, Code c, CpuLevel level) {
    keldi_bench::EncodeWorkload ours(c, keldi_bench::kBatch);
    const keldi::EncoderView view = keldi::viewEncoder(ours.encoder());
    keldi_bench::encodeVersusLibfec(state, c, ours,
                                    [&view, level](const uint8_t* message, uint8_t* codeword, uint8_t* work) {
                                        keldi::rsEncodeAtLevel(level, message, codeword, view, work);
                                    });
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi forced-level benchmark: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    const std::vector<CpuLevel> levels = levelsHere();
    for (const Code& c : keldi_bench::kTableCodes)
        for (CpuLevel level : levels)
            benchmark::RegisterBenchmark(
                (std::string("levels/encode/") + c.name + "/" + keldi::cpuLevelName(level) + "/vs_libfec").c_str(),
                encodeAtLevel, c, level)
                ->UseManualTime();
    for (const auto& [label, c] : keldi_bench::tableCases())
        for (CpuLevel level : levels)
            for (Decoder which : {Decoder::BM, Decoder::EE})
                benchmark::RegisterBenchmark(("levels/decode/" + label + "/" + keldi::cpuLevelName(level) + "/" +
                                              keldi_bench::decoderName(which) + "/vs_libfec")
                                                 .c_str(),
                                             decodeAtLevel, c, which, level)
                    ->UseManualTime();
    return keldi_bench::runRegistered(argc, argv);
}
