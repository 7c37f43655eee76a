// The batch coder (keldi/batch.hpp) against ISA-L's ec_encode_data on the
// same matrix product, in one process on the same rows, timed alternately
// (paired_timing.h). Reported in MB/s of codeword rows (n rows of `width`
// bytes per call): ours_MB/s, peer_MB/s and ratio = ours / peer.
//
// - encode: RS(255,223) over 0x11D; ISA-L gets the parity matrix (column j
//   the parity of the unit message e_j, from keldi::encoder) through
//   ec_init_tables and multiplies the same 223 data rows into 32 parity
//   rows.
// - syndromes: the 255 received rows of the same code times the 32 x 255
//   matrix of beta_j^(254-i), from keldi::field, on both sides.
// Both outputs are compared before timing. Widths 4 KiB and 64 KiB.
// vs_isal is ec_encode_data, which picks ISA-L's widest code for the
// processor (AVX-512 where there is one); vs_isal_avx2 is its AVX2 code,
// ec_encode_data_avx2, the register width this library goes up to.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keldi/batch.hpp"
#include "paired_timing.h"

namespace {

using Peer = void (*)(int len, int k, int rows, unsigned char* tables, unsigned char** data, unsigned char** coding);

[[noreturn]] void fail(const char* what) { keldi_bench::fail("batch_bench", what); }

const keldi::code kCode{8, 0x11D, 255, 223, 1};

struct Rows {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> rows;
    std::vector<const uint8_t*> crows;
    Rows(std::size_t count, std::size_t width) : bytes(count * width) {
        for (std::size_t i = 0; i < count; ++i) {
            rows.push_back(bytes.data() + i * width);
            crows.push_back(rows.back());
        }
    }
};

// ISA-L's tables of an outputs x inputs matrix given row by row.
std::vector<uint8_t> isalTables(int inputs, int outputs, std::vector<uint8_t>& matrix) {
    std::vector<uint8_t> tables(32u * static_cast<std::size_t>(inputs) * static_cast<std::size_t>(outputs));
    ec_init_tables(inputs, outputs, matrix.data(), tables.data());
    return tables;
}

void encode(benchmark::State& state, std::size_t width, Peer peerCall) {
    const keldi::batch::row_coder coder(kCode);
    const keldi::encoder encoder(kCode);
    const int k = kCode.k, d = kCode.n - kCode.k;
    std::vector<uint8_t> matrix(static_cast<std::size_t>(d * k)), unit(static_cast<std::size_t>(k)),
        parity(static_cast<std::size_t>(d));
    for (int j = 0; j < k; ++j) {
        std::fill(unit.begin(), unit.end(), 0);
        unit[static_cast<std::size_t>(j)] = 1;
        encoder.append_parity(unit, parity);
        for (int u = 0; u < d; ++u) matrix[static_cast<std::size_t>(u * k + j)] = parity[static_cast<std::size_t>(u)];
    }
    std::vector<uint8_t> tables = isalTables(k, d, matrix);

    Rows data(static_cast<std::size_t>(k), width), ours(static_cast<std::size_t>(d), width),
        peer(static_cast<std::size_t>(d), width);
    std::mt19937 rng(20240611u);
    for (auto& b : data.bytes) b = static_cast<uint8_t>(rng());
    auto runOurs = [&] {
        coder.encode(data.crows, ours.rows, width);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&] {
        peerCall(static_cast<int>(width), k, d, tables.data(), data.rows.data(), peer.rows.data());
        benchmark::ClobberMemory();
    };
    runOurs();
    runPeer();
    if (ours.bytes != peer.bytes) fail("ISA-L parity differs from ours");
    keldi_bench::timePaired(state, double(kCode.n) * double(width), [] {}, runOurs, runPeer);
}

void syndromes(benchmark::State& state, std::size_t width, Peer peerCall) {
    const keldi::batch::row_coder coder(kCode);
    const keldi::field f(8, kCode.polynomial);
    const int n = kCode.n, d = kCode.n - kCode.k;
    std::vector<uint8_t> matrix(static_cast<std::size_t>(d * n));
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < n; ++i)
            matrix[static_cast<std::size_t>(j * n + i)] = f.alpha_pow((kCode.first_root + j) * (n - 1 - i)).value();
    std::vector<uint8_t> tables = isalTables(n, d, matrix);

    // Codewords with about one column in eight damaged.
    Rows received(static_cast<std::size_t>(n), width), ours(static_cast<std::size_t>(d), width),
        peer(static_cast<std::size_t>(d), width);
    std::mt19937 rng(20240612u);
    for (int i = 0; i < kCode.k; ++i)
        for (std::size_t c = 0; c < width; ++c) received.rows[static_cast<std::size_t>(i)][c] = static_cast<uint8_t>(rng());
    coder.encode(std::span(received.crows).first(static_cast<std::size_t>(kCode.k)),
                 std::span(received.rows).subspan(static_cast<std::size_t>(kCode.k)), width);
    for (std::size_t c = 0; c < width; c += 1 + rng() % 15) received.rows[rng() % static_cast<unsigned>(n)][c] ^= 0x5A;

    auto runOurs = [&] {
        coder.syndromes(received.crows, ours.rows, width);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&] {
        peerCall(static_cast<int>(width), n, d, tables.data(), received.rows.data(), peer.rows.data());
        benchmark::ClobberMemory();
    };
    runOurs();
    runPeer();
    if (ours.bytes != peer.bytes) fail("ISA-L syndromes differ from ours");
    keldi_bench::timePaired(state, double(n) * double(width), [] {}, runOurs, runPeer);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("keldi batch benchmark: processor level %s\n", keldi::batch::level_name());
    struct {
        const char* name;
        Peer call;
    } peers[] = {{"vs_isal", ec_encode_data}, {"vs_isal_avx2", ec_encode_data_avx2}};
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    for (std::size_t width : {std::size_t{4096}, std::size_t{65536}}) {
        const std::string w = std::to_string(width / 1024) + "KiB/";
        for (const auto& peer : peers) {
            if (peer.call == ec_encode_data_avx2 && !avx2) continue;
            benchmark::RegisterBenchmark(("batch/encode/RS(255,223)/" + w + peer.name).c_str(), encode, width, peer.call)
                ->UseManualTime();
            benchmark::RegisterBenchmark(("batch/syndromes/RS(255,223)/" + w + peer.name).c_str(), syndromes, width,
                                         peer.call)
                ->UseManualTime();
        }
    }
    return keldi_bench::runRegistered(argc, argv);
}
