#!/bin/sh
# Main job: build the keldi tool (release) and run its demo: a generated file
# protected, damaged with scattered bytes and one long burst, verified,
# repaired and compared with an untouched copy. Options are passed on to
# `keldi demo` (--size BYTES, --dir DIR, --threads N).
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target keldi
./build/release/tool/keldi demo "$@"
