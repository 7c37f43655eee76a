#!/bin/sh
# Main job: build the release library and run the example program.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target keldi_example
./build/release/keldi_example
