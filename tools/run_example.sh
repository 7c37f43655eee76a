#!/bin/sh
# Main job: build the release library and run the Reed-Solomon example, then
# the field and polynomial arithmetic example.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target keldi_rs_example keldi_example
./build/release/keldi_rs_example
echo
./build/release/keldi_example
