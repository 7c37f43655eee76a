#!/bin/sh
# One bounded fuzz run, as a test: fuzz_run.sh TARGET CORPUS WORKDIR SECONDS.
# New inputs go to WORKDIR/new (the committed CORPUS is only read); a crash,
# a leak, a timeout or an expectation the target checks fails the test and
# leaves the input in WORKDIR as crash-*, leak-*, timeout-* or oom-*.
# The seed is fixed, so a run is repeatable on the same build. With -jobs=1
# the run's log is WORKDIR/fuzz-0.log, which libFuzzer prints at the end.
set -eu
target=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
corpus=$(cd "$2" && pwd)
work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/new"
cd "$work"
echo "fuzz run: $target -seed=1 -max_total_time=$seconds on $corpus"
status=0
"$target" -seed=1 -max_total_time="$seconds" -jobs=1 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -print_final_stats=1 -artifact_prefix="$work/" new "$corpus" || status=$?
exit $status
