#!/bin/sh
# Builds and runs the whole suite: native release, native with
# AddressSanitizer + UndefinedBehaviorSanitizer, native with ThreadSanitizer,
# the Windows DLL with its tests under wine, native release and native
# AddressSanitizer + UndefinedBehaviorSanitizer again with clang, and a
# link-time-optimised build that fails on any One Definition Rule violation or
# type mismatch between units, and the libFuzzer targets of fuzz/, each run
# for a bounded time on its seed corpus. Prints each run's time.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
summary=""
run() {
    preset=$1
    start=$(date +%s)
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
    summary="$summary
$preset: $(( $(date +%s) - start )) s"
}
for preset in ${KELDI_PRESETS:-release sanitize tsan windows clang clang-sanitize lto fuzz}; do
    run "$preset"
done
echo "all suites passed:$summary"
