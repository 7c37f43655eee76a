#!/bin/sh
# Installs the Debian packages the build, the tests and the benchmarks need.
# Skips apt entirely when everything is already present.
set -eu
# libclang-rt-14-dev holds clang's sanitizer and libFuzzer runtimes, which the
# clang packages only recommend. make, pkgconf and lld (lld-link, an MSVC-style
# linker) build the consumer programs of the installed-package test. The keldi
# tool parses its command line with CLI11 (libcli11-dev, header only) and
# hashes rows with xxHash's XXH3 (libxxhash-dev); par2 is the peer its
# comparison script runs; GNU time (time) measures the peak memory of the
# large-file test. gnuplot-nox draws the scaling study's chart and valgrind
# (callgrind) counts the instructions tools/profile_case.sh reports.
packages="cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev libfec-dev libisal-dev
g++-mingw-w64-x86-64 wine wine64 binutils-mingw-w64-x86-64 clang libclang-rt-14-dev make pkgconf lld
libcli11-dev libxxhash-dev par2 time gnuplot-nox valgrind"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
