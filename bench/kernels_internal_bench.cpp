// Kernel micro-benchmarks: each byte-vector kernel at every level this
// processor runs, on typical lengths. Reports bytes/s (the kernel's length in
// bytes per call; for vecEvaluate16 the coefficient count, for vecPolyMul the
// source length times the 16 coefficients) and, as the counter x_scalar, the
// speed-up over the scalar reference timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "paired_timing.h"

namespace {

using keldi::CpuLevel;
using keldi::KernelSet;

// Each member's size is a multiple of 16, so the one alignas puts every array on a 16-byte
// boundary. Keep that when resizing, and keep a and b no shorter than the longest length in main's
// table, now 256.
struct alignas(16) Buffers {
    uint8_t a[1024];
    uint8_t b[1024];
    uint8_t out[4096];
    uint8_t matrix[128];
    uint8_t block[64];
    uint8_t q[16];
};

Buffers makeBuffers() {
    // Zeroing matters for out: vecMulLinear gets no source, so out's content is what it works on.
    Buffers buf{};
    std::mt19937 rng(12345);
    for (auto& v : buf.a) v = static_cast<uint8_t>(rng());
    for (auto& v : buf.b) v = static_cast<uint8_t>(rng());
    for (auto& v : buf.matrix) v = static_cast<uint8_t>(rng());
    // Setting the low bit keeps each coefficient nonzero: a draw of 0x00 becomes 0x01.
    for (auto& v : buf.q) v = static_cast<uint8_t>(rng() | 1);
    // A valid block: the logarithms of 16 random elements.
    keldi::kernelsFor(CpuLevel::Scalar).vecLogNibbles(buf.block, buf.b, 16);
    return buf;
}

enum class Kernel { BitMatrix, LogNibbles, Evaluate16, Scale, ScaleAdd, PolyMul, MulLinear };

constexpr int32_t kPolyMulCoefficients = 16;

// The reference and the measured level both go through this switch, so its cost is in both times.
void call(Kernel kernel, const KernelSet& k, Buffers& buf, int32_t length) {
    switch (kernel) {
        case Kernel::BitMatrix: k.vecBitMatrix(buf.out, buf.a, length, buf.matrix); break;
        case Kernel::LogNibbles: k.vecLogNibbles(buf.out, buf.a, length); break;
        case Kernel::Evaluate16: k.vecEvaluate16(buf.out, buf.a, length, buf.block); break;
        case Kernel::Scale: k.vecScale(buf.out, buf.a, length, 0x5B); break;
        case Kernel::ScaleAdd: k.vecScaleAdd(buf.out, buf.a, length, 0x5B); break;
        case Kernel::PolyMul:
            // The source must be zero past its length: b is cleared there.
            k.vecPolyMul(buf.out, buf.b, length, buf.q, kPolyMulCoefficients);
            break;
        case Kernel::MulLinear: k.vecMulLinear(buf.out, length, 0x5B); break;
    }
    // Makes the compiler treat memory as read and changed here, so the writes to out count as used
    // and calls can't be merged.
    benchmark::ClobberMemory();
}

// vecPolyMul at length 128 counts 128 * 16 = 2048 bytes, vecScale at 255 just 255.
int64_t bytesPerCall(Kernel kernel, int32_t length) {
    return kernel == Kernel::PolyMul ? int64_t{length} * kPolyMulCoefficients : length;
}

// Nanoseconds per call of the scalar reference, over about 20 ms.
double referenceNs(Kernel kernel, Buffers& buf, int32_t length) {
    const KernelSet& ref = keldi::kernelsFor(CpuLevel::Scalar);
    using Clock = std::chrono::steady_clock;
    int64_t calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        // The clock is read once per 64 calls, so its cost hardly shows in a short kernel's time.
        // The first batch runs unconditionally, so calls is never zero in the division.
        for (int i = 0; i < 64; ++i) call(kernel, ref, buf, length);
        calls += 64;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(20));
    return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(calls);
}

// Google Benchmark may call this several times while it settles the iteration count, and each call
// rebuilds the buffers and times the reference again.
void runKernel(benchmark::State& state, Kernel kernel, CpuLevel level, int32_t length) {
    Buffers buf = makeBuffers();
    // At length 32 this clears b[32] to b[1023]. It must follow makeBuffers, which fills all of b.
    if (kernel == Kernel::PolyMul) std::memset(buf.b + length, 0, sizeof buf.b - static_cast<std::size_t>(length));
    const KernelSet& k = keldi::kernelsFor(level);
    const double refNs = referenceNs(kernel, buf, length);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) call(kernel, k, buf, length);
    const double ownNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerCall(kernel, length));
    // Above 1 means faster than scalar: 80 ns against 10 ns gives 8. The Scalar rows should sit
    // near 1, which shows the noise.
    state.counters["x_scalar"] = refNs / ownNs;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("keldi kernel level", keldi::cpuLevelName(keldi::cpuLevel()));
    struct Case {
        const char* name;
        Kernel kernel;
        std::initializer_list<int32_t> lengths;
    };
    // 255 = 7 * 32 + 31 and 17 = 16 + 1 leave a tail after whole 16- or 32-byte blocks, while 32
    // and 256 leave none.
    const Case cases[] = {
        {"vecBitMatrix", Kernel::BitMatrix, {32, 255, 256}},  {"vecLogNibbles", Kernel::LogNibbles, {32, 256}},
        {"vecEvaluate16", Kernel::Evaluate16, {8, 17, 32, 255}},    {"vecScale", Kernel::Scale, {32, 255, 256}},
        {"vecScaleAdd", Kernel::ScaleAdd, {32, 255, 256}},    {"vecPolyMul", Kernel::PolyMul, {32, 128}},
        {"vecMulLinear", Kernel::MulLinear, {32, 255}},
    };
    for (const Case& c : cases)
        for (CpuLevel level : {CpuLevel::Scalar, CpuLevel::Ssse3, CpuLevel::Avx2}) {
            // Relies on CpuLevel's values rising with capability: if cpuLevel() is Ssse3, the Avx2
            // cases are not registered.
            if (static_cast<int32_t>(level) > static_cast<int32_t>(keldi::cpuLevel())) continue;
            for (int32_t length : c.lengths) {
                const std::string name = std::string(c.name) + "/" + keldi::cpuLevelName(level) + "/" + std::to_string(length);
                benchmark::RegisterBenchmark(name.c_str(), runKernel, c.kernel, level, length);
            }
        }
    return keldi_bench::runRegistered(argc, argv);
}
