// A fixed amount of work for a profiler: one code and column of the
// performance table (rs_workload.h) decoded or encoded through the exports,
// the same batch of 64 words a fixed number of times. Every pass over the
// batch is one call of keldi_profile_pass, which tools/profile_case.sh has
// callgrind count alone (--toggle-collect), so the restoring of the words
// between passes and the set-up stay out of the figures.
//
//   profile_driver N K BM|EE|encode ERRORS ERASURES PASSES
//
// The field is the one of the table for n (0x11D, 0x89, 0x43, 0x25, 0x13,
// 0xB, 0x7), the first root alpha^1. Prints the processor level and the
// number of calls of the library made inside the passes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rs_workload.h"
// The library's own processor-level selection, compiled into this program,
// so the report shows the level the library runs at here (under valgrind,
// the processor valgrind presents).
#include "kernels/cpu.cpp"
#include "kernels/cpu_resolver.cpp"

namespace {

using keldi_bench::Decoder;

enum class Job { BM, EE, Encode };

struct Work {
    Job job;
    keldi_bench::Workload* decode;
    keldi_bench::EncodeWorkload* encode;
};

}  // namespace

// One pass over the batch; not inlined, so that callgrind can count it alone.
extern "C" __attribute__((noinline)) void keldi_profile_pass(Work* w) {
    switch (w->job) {
        case Job::BM: w->decode->decodeAll(Decoder::BM); break;
        case Job::EE: w->decode->decodeAll(Decoder::EE); break;
        case Job::Encode: w->encode->encodeAll(); break;
    }
}

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s N K BM|EE|encode ERRORS ERASURES PASSES\n", argv[0]);
        return 2;
    }
    const int32_t n = std::atoi(argv[1]), k = std::atoi(argv[2]);
    const std::string what = argv[3];
    const int32_t errors = std::atoi(argv[4]), erasures = std::atoi(argv[5]), passes = std::atoi(argv[6]);
    int32_t m = 0;
    uint32_t polynomial = 0;
    switch (n) {
        case 255: m = 8; polynomial = 0x11D; break;
        case 127: m = 7; polynomial = 0x89; break;
        case 63: m = 6; polynomial = 0x43; break;
        case 31: m = 5; polynomial = 0x25; break;
        case 15: m = 4; polynomial = 0x13; break;
        case 7: m = 3; polynomial = 0xB; break;
        case 3: m = 2; polynomial = 0x7; break;
        default: std::fprintf(stderr, "profile_driver: n must be 2^m - 1, 2 <= m <= 8\n"); return 2;
    }
    if (k <= 0 || k >= n || errors < 0 || erasures < 0 || 2 * errors + erasures > n - k || passes <= 0) {
        std::fprintf(stderr, "profile_driver: k, the damage or the pass count is out of range\n");
        return 2;
    }
    const Job job = what == "BM" ? Job::BM : what == "EE" ? Job::EE : what == "encode" ? Job::Encode : Job(-1);
    if (static_cast<int>(job) < 0) {
        std::fprintf(stderr, "profile_driver: the job is BM, EE or encode\n");
        return 2;
    }
    const keldi_bench::Case c{"profile", m, polynomial, k, errors, erasures};
    const keldi_bench::Code code{"profile", m, polynomial, k};
    keldi_bench::Workload decode(c);
    keldi_bench::EncodeWorkload encode(code, keldi_bench::kBatch);
    Work w{job, &decode, &encode};
    for (int32_t p = 0; p < passes; ++p) {
        decode.restore();
        keldi_profile_pass(&w);
        if (job != Job::Encode && decode.words != decode.sent) {
            std::fprintf(stderr, "profile_driver: the decoder did not restore the codewords\n");
            return 1;
        }
    }
    std::printf("level %s\ncalls %d\n", keldi::cpuLevelName(keldi::cpuLevel()), passes * keldi_bench::kBatch);
    return 0;
}
