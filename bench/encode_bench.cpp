// Encoder throughput against peer libraries, in one process on the same
// inputs. Every case times this library and its peer alternately inside one
// benchmark and reports, in MB/s of codeword (n bytes per codeword):
//   ours_MB/s, peer_MB/s and ratio = ours / peer;
// the benchmark's own time and bytes_per_second are this library's.
//
// Peers:
// - libfec's encode_rs_char, the same code (field polynomial, first root
//   alpha^1, n - k parity bytes) one codeword per call; its parity is checked
//   against ours before timing.
// - ISA-L's ec_encode_data as the measure of what GF(2^8) multiply-accumulate
//   hardware code reaches. Systematic encoding is linear: parity byte u is
//   sum_j A[u][j] * message[j], where column j of A is the parity of the unit
//   message e_j. That is k * (n - k) multiply-adds per codeword, the same
//   count as the long division. ISA-L gets A (from our encoder) and L
//   codewords at once laid out by symbol: source j is the L message bytes j,
//   parity u is written to the L parity bytes u, so each of its k sources
//   has len = L bytes. We encode the same L messages one call each. Its
//   output is checked against our parity before timing.
//
// The messages and libfec's side are rs_workload.h's.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rs_workload.h"
// The library's own processor-level selection, compiled into this program,
// so the banner shows the level the library runs at on this machine.
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

using keldi_bench::Code;
using keldi_bench::EncodeWorkload;

[[noreturn]] void fail(const char* what) { keldi_bench::fail("encode_bench", what); }

void versusLibfec(benchmark::State& state, Code c) {
    EncodeWorkload ours(c, keldi_bench::kBatch);
    keldi_bench::encodeVersusLibfec(state, c, ours, ours.byExport());
}

void versusIsal(benchmark::State& state, Code c) {
    constexpr int32_t kCodewords = 1024;  // ISA-L's len: bytes per source
    EncodeWorkload ours(c, kCodewords);
    const int32_t k = ours.k, d = ours.d;

    // A[u][j]: parity byte u of the unit message e_j.
    std::vector<uint8_t> matrix(static_cast<std::size_t>(d) * k);
    {
        std::vector<uint8_t> unit(static_cast<std::size_t>(k)), codeword(static_cast<std::size_t>(ours.n));
        for (int32_t j = 0; j < k; ++j) {
            std::fill(unit.begin(), unit.end(), 0);
            unit[static_cast<std::size_t>(j)] = 1;
            if (kelsRSEncode_8u(unit.data(), codeword.data(), ours.encoder(), ours.work.data()) != STATUS_OK)
                fail("unit encode");
            for (int32_t u = 0; u < d; ++u)
                matrix[static_cast<std::size_t>(u) * k + j] = codeword[static_cast<std::size_t>(k + u)];
        }
    }
    std::vector<uint8_t> tables(32u * static_cast<std::size_t>(k) * d);
    ec_init_tables(k, d, matrix.data(), tables.data());

    // Source j holds message byte j of every codeword; parity u likewise.
    std::vector<uint8_t> sources(static_cast<std::size_t>(k) * kCodewords);
    std::vector<uint8_t> parities(static_cast<std::size_t>(d) * kCodewords);
    std::vector<uint8_t*> sourcePtr(static_cast<std::size_t>(k)), parityPtr(static_cast<std::size_t>(d));
    for (int32_t j = 0; j < k; ++j) {
        sourcePtr[static_cast<std::size_t>(j)] = sources.data() + static_cast<std::size_t>(j) * kCodewords;
        for (int32_t i = 0; i < kCodewords; ++i) sourcePtr[static_cast<std::size_t>(j)][i] = ours.message(i)[j];
    }
    for (int32_t u = 0; u < d; ++u)
        parityPtr[static_cast<std::size_t>(u)] = parities.data() + static_cast<std::size_t>(u) * kCodewords;
    auto peerAll = [&] {
        ec_encode_data(kCodewords, k, d, tables.data(), sourcePtr.data(), parityPtr.data());
        benchmark::ClobberMemory();
    };
    ours.encodeAll();
    peerAll();
    for (int32_t i = 0; i < kCodewords; ++i)
        for (int32_t u = 0; u < d; ++u)
            if (parityPtr[static_cast<std::size_t>(u)][i] != ours.codeword(i)[k + u]) fail("ISA-L parity differs");

    keldi_bench::timePaired(state, double(kCodewords) * ours.n, [] {}, [&] { ours.encodeAll(); }, peerAll);
}

const Code kIsalCodes[] = {
    {"RS(255,223)/0x11D", 8, 0x11D, 223},
    {"RS(255,239)/0x11D", 8, 0x11D, 239},
    {"RS(255,127)/0x11D", 8, 0x11D, 127},
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi encoder benchmark: processor level %s\n", keldi::cpuLevelName(keldi::cpuLevel()));
    for (const Code& c : keldi_bench::kTableCodes)
        benchmark::RegisterBenchmark((std::string("encode/") + c.name + "/vs_libfec").c_str(), versusLibfec, c)
            ->UseManualTime();
    for (const Code& c : kIsalCodes)
        benchmark::RegisterBenchmark((std::string("encode/") + c.name + "/vs_isal").c_str(), versusIsal, c)
            ->UseManualTime();
    return keldi_bench::runRegistered(argc, argv);
}
