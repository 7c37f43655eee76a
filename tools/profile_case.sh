#!/bin/sh
# Profiles one case of the performance table under callgrind: the fixed
# batch of bench/profile_driver.cpp (64 words, PASSES passes, through the
# exports of the shipped library) and prints the instructions per call of
# the library and the top functions by self cost (callgrind_annotate).
#
#   sh tools/profile_case.sh [--build-dir DIR] [--passes P] [--top T] [--no-build]
#                            N K BM|EE|encode [ERRORS [ERASURES]]
#   sh tools/profile_case.sh [options] --all    # the list below, one summary each
#
# e.g. tools/profile_case.sh 255 223 EE 0 32 (RS(255,223), 32 erasures,
# Euclidean decoder). Only the passes are counted (--toggle-collect), not the
# set-up or the restoring of the words. The release build has no debug
# information, so inlined work is charged to the function it is inlined in.
set -eu
cd "$(dirname "$0")/.."
dir=build/release
passes=20
top=5
build=yes
all=no
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) dir=$2; shift 2 ;;
        --build-dir=*) dir=${1#*=}; shift ;;
        --passes) passes=$2; shift 2 ;;
        --passes=*) passes=${1#*=}; shift ;;
        --top) top=$2; shift 2 ;;
        --top=*) top=${1#*=}; shift ;;
        --no-build) build=no; shift ;;
        --all) all=yes; shift ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
if [ "$build" = yes ]; then
    sh tools/install_deps.sh
    cmake --preset release -B "$dir" -DKELDI_BUILD_BENCH=ON >/dev/null
    cmake --build "$dir" --target profile_driver >&2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

profile() {  # N K JOB ERRORS ERASURES
    n=$1 k=$2 job=$3 errors=${4:-0} erasures=${5:-0}
    valgrind --tool=callgrind --toggle-collect=keldi_profile_pass --callgrind-out-file="$tmp/callgrind.out" \
        "$dir/bench/profile_driver" "$n" "$k" "$job" "$errors" "$erasures" "$passes" >"$tmp/driver.txt" \
        2>"$tmp/valgrind.txt" || { cat "$tmp/valgrind.txt" >&2; exit 1; }
    level=$(sed -n 's/^level //p' "$tmp/driver.txt")
    calls=$(sed -n 's/^calls //p' "$tmp/driver.txt")
    if [ "$job" = encode ]; then
        what="encode"
    elif [ "$errors" = 0 ] && [ "$erasures" = 0 ]; then
        what="$job clean"
    else
        what="$job $errors errors, $erasures erasures"
    fi
    callgrind_annotate --threshold=100 "$tmp/callgrind.out" |
        python3 tools/bench_report.py callgrind --calls "$calls" --top "$top" \
            --title "RS($n,$k) $what (level $level, $calls calls)"
}

if [ "$all" = yes ]; then
    # The list the performance work is followed with.
    profile 255 223 BM 0 0
    profile 255 223 BM 16 0
    profile 255 223 BM 0 32
    profile 255 223 EE 0 32
    profile 255 251 BM 2 0
    profile 127 111 BM 0 16
    profile 127 111 BM 0 0
    profile 15 11 BM 0 0
    profile 15 11 BM 2 0
    profile 7 3 BM 0 0
    profile 255 223 encode
    profile 255 251 encode
    profile 7 3 encode
else
    [ $# -ge 3 ] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
    profile "$@"
fi
