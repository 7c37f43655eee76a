#!/bin/sh
# The performance table: builds the release preset's benchmarks, runs
# decode_bench and encode_bench once (libfec timed alongside, same inputs)
# and prints a markdown table of ratios ours / libfec: eight codes, encode
# and four damage columns for both decoders. With --levels it also runs
# levels_internal_bench (fast paths with the level forced) and prints one
# table per level.
#
#   sh tools/bench_table.sh [--build-dir DIR] [--levels | --levels-only]
#                           [--json-dir DIR] [--no-build] [BENCHMARK ARGS...]
#
# Benchmark arguments go to every program, e.g. --benchmark_min_time=1 or
# --benchmark_repetitions=3 (the table then shows medians). The JSON and the
# console output of each program are kept in the JSON folder (default: a
# temporary one, removed afterwards).
set -eu
cd "$(dirname "$0")/.."
dir=build/release
levels=no
main=yes
build=yes
jsondir=""
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) dir=$2; shift 2 ;;
        --build-dir=*) dir=${1#*=}; shift ;;
        --levels) levels=yes; shift ;;
        --levels-only) levels=yes; main=no; shift ;;
        --json-dir) jsondir=$2; shift 2 ;;
        --json-dir=*) jsondir=${1#*=}; shift ;;
        --no-build) build=no; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
if [ "$build" = yes ]; then
    sh tools/install_deps.sh
    cmake --preset release -B "$dir" -DKELDI_BUILD_BENCH=ON >/dev/null
    cmake --build "$dir" --target decode_bench encode_bench levels_internal_bench >&2
fi
keep=yes
if [ -z "$jsondir" ]; then
    jsondir=$(mktemp -d)
    keep=no
fi
mkdir -p "$jsondir"
runall() {  # program filter, then the benchmark arguments
    prog=$1; filter=$2; shift 2
    echo "running $prog" >&2
    "$dir/bench/$prog" --benchmark_filter="$filter" --benchmark_out="$jsondir/$prog.json" \
        --benchmark_out_format=json "$@" >"$jsondir/$prog.log"
    head -n 1 "$jsondir/$prog.log" >&2
}
if [ "$main" = yes ]; then
    runall decode_bench '^decode/' "$@"
    runall encode_bench 'vs_libfec' "$@"
    echo "## Performance table: ratio ours / libfec ($(head -n 1 "$jsondir/decode_bench.log"))"
    echo
    python3 tools/bench_report.py table "$jsondir/decode_bench.json" "$jsondir/encode_bench.json"
    echo
fi
if [ "$levels" = yes ]; then
    runall levels_internal_bench '^levels/' "$@"
    echo "## Forced levels: ratio ours / libfec ($(head -n 1 "$jsondir/levels_internal_bench.log"))"
    echo
    python3 tools/bench_report.py levels "$jsondir/levels_internal_bench.json"
fi
[ "$keep" = yes ] || rm -rf "$jsondir"
