#!/bin/sh
# Builds the release preset with the benchmarks and runs every benchmark
# program in turn. Arguments go to each program (Google Benchmark options,
# for example --benchmark_filter=encode or --benchmark_min_time=2).
# KELDI_BENCH_DIR picks another build folder (default build/release).
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
dir=${KELDI_BENCH_DIR:-build/release}
cmake --preset release -B "$dir" -DKELDI_BUILD_BENCH=ON >/dev/null
cmake --build "$dir"
for bench in "$dir"/bench/*_bench; do
    # The scaling study has its own script (tools/scaling_study.sh) with
    # short timings; at the default ones it takes over ten minutes.
    [ "$(basename "$bench")" = scaling_bench ] && continue
    echo "== $(basename "$bench")"
    "$bench" "$@"
done
