#!/bin/sh
# The scaling study: RS(255, k) over 0x11D for n - k = 2 .. 128, encoded and
# decoded (clean, d/4 and d/2 errors, d erasures; both decoders) by this
# library and by libfec in the same process (bench/scaling_bench.cpp).
# Writes docs/scaling.csv (MB/s of codeword and ratios ours / libfec) and
# draws docs/scaling.png with gnuplot. One run takes about two minutes.
#
#   sh tools/scaling_study.sh [--build-dir DIR] [--out-dir DIR] [--no-build]
#                             [BENCHMARK ARGS...]
#
# Benchmark arguments replace the defaults --benchmark_min_time=0.03
# --benchmark_repetitions=3 (the CSV holds the medians of the repetitions).
set -eu
cd "$(dirname "$0")/.."
dir=build/release
out=docs
build=yes
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) dir=$2; shift 2 ;;
        --build-dir=*) dir=${1#*=}; shift ;;
        --out-dir) out=$2; shift 2 ;;
        --out-dir=*) out=${1#*=}; shift ;;
        --no-build) build=no; shift ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || set -- --benchmark_min_time=0.03 --benchmark_repetitions=3
if [ "$build" = yes ]; then
    sh tools/install_deps.sh
    cmake --preset release -B "$dir" -DKELDI_BUILD_BENCH=ON >/dev/null
    cmake --build "$dir" --target scaling_bench >&2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
"$dir/bench/scaling_bench" --benchmark_out="$tmp/scaling.json" --benchmark_out_format=json "$@" >"$tmp/scaling.log"
python3 tools/bench_report.py scaling "$tmp/scaling.json" --out "$out/scaling.csv"
banner=$(head -n 1 "$tmp/scaling.log" | sed 's/^keldi scaling study: //')
subtitle="$banner, $(date -u +%Y-%m-%d), $(nproc) cores; $*"
gnuplot -e "csv='$out/scaling.csv'; out='$out/scaling.png'; subtitle='$subtitle'" tools/scaling_plot.gp
echo "wrote $out/scaling.csv and $out/scaling.png"
