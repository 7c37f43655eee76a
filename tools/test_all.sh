#!/bin/sh
# Builds and runs the whole suite: native release, native with
# AddressSanitizer + UndefinedBehaviorSanitizer, native with ThreadSanitizer,
# and the Windows DLL with its tests under wine. Prints each run's time.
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
for preset in ${KELDI_PRESETS:-release sanitize tsan windows}; do
    run "$preset"
done
echo "all suites passed:$summary"
