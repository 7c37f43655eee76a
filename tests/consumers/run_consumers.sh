#!/bin/sh
# The installed package as other projects use it. Installs a build into a
# fresh prefix (not the one it was configured with), builds the consumer
# projects beside this script against that tree and runs them; then moves the
# whole tree elsewhere and does it all again, which only a relocatable
# package survives.
#
#   run_consumers.sh native|windows BUILD_DIR WORK_DIR [key=value...]
#
# Keys: cc, cxx: the compilers the consumers build with (the build's own);
# cflags, ldflags: added to every consumer compile and link (sanitizer flags);
# cmake, generator, make_program: how the CMake consumer is configured;
# toolchain (windows): the CMake toolchain file; wineprefix (windows): the
# wine prefix the programs run in; clang, lld_link (windows): the compiler
# and linker of the MSVC-style consumer.
#
# native:  c_pkgconfig (pkg-config + make) and cxx_cmake (find_package; the C++
#          layer, the C library and the batch coder).
# windows: windows/ (pkg-config + make with MinGW-w64, and an MSVC-style link
#          against keldiq5-7.0.lib) and cxx_cmake cross-built with the
#          toolchain file; every program runs under wine with the DLLs beside it.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 native|windows BUILD_DIR WORK_DIR [key=value...]" >&2; exit 2; }
mode=$1
build=$(cd "$2" && pwd)
work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
cc=cc cxx=c++ cflags="" ldflags="" cmake=cmake generator=Ninja make_program="" toolchain="" wineprefix=""
clang=clang lld_link=lld-link
for arg; do
    case $arg in
        cc=* | cxx=* | cflags=* | ldflags=* | cmake=* | generator=* | make_program=* | toolchain=* | wineprefix=* | \
            clang=* | lld_link=*)
            eval "${arg%%=*}=\${arg#*=}" ;;
        *) echo "$0: unknown argument $arg" >&2; exit 2 ;;
    esac
done
case $mode in
    native) ;;
    windows)
        [ -n "$toolchain" ] && [ -n "$wineprefix" ] || { echo "$0: windows needs toolchain= and wineprefix=" >&2; exit 2; }
        for tool in "$clang" "$lld_link"; do
            command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool not found (tools/install_deps.sh installs it)" >&2; exit 1; }
        done ;;
    *) echo "$0: mode is native or windows, not $mode" >&2; exit 2 ;;
esac

fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }
wine_run() { sh "$source/tools/wine_run.sh" "$wineprefix" "$@"; }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

# consumers PREFIX OUT: builds and runs every consumer of this mode against the
# tree installed at PREFIX, in the folder OUT.
consumers() {
    prefix=$1
    out=$2
    mkdir -p "$out"
    pc=$(find "$prefix" -name keldi.pc)
    [ -n "$pc" ] && [ "$(echo "$pc" | wc -l)" -eq 1 ] || fail "expected one keldi.pc under $prefix, found: ${pc:-none}"
    pcdir=$(dirname "$pc")
    config=$(find "$prefix" -name keldiConfig.cmake)
    [ -n "$config" ] || fail "no keldiConfig.cmake under $prefix"

    # Every header of the source tree is installed, unchanged.
    includedir=$(PKG_CONFIG_LIBDIR=$pcdir pkg-config --variable=includedir keldi)
    diff -r "$source/include" "$includedir" || fail "installed headers differ from include/"

    cmake_flags="-G $generator"
    [ -z "$make_program" ] || cmake_flags="$cmake_flags -DCMAKE_MAKE_PROGRAM=$make_program"
    if [ "$mode" = native ]; then
        step "C through pkg-config and make"
        cp -R "$here/c_pkgconfig" "$out/c_pkgconfig"
        PKG_CONFIG_PATH=$pcdir make -s -C "$out/c_pkgconfig" CC="$cc" CFLAGS="-O2 $cflags" LDFLAGS="$ldflags" check

        step "C++ and C through find_package(keldi)"
        # shellcheck disable=SC2086 # cmake_flags is a list of words
        "$cmake" -S "$here/cxx_cmake" -B "$out/cxx_cmake" $cmake_flags -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" \
            -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
            >"$out/cxx_cmake.log" 2>&1 || { cat "$out/cxx_cmake.log"; fail "configuring cxx_cmake"; }
    else
        step "C through pkg-config and make, MinGW-w64 and an MSVC-style link"
        mkdir -p "$out/c_pkgconfig"
        cp "$here/c_pkgconfig/rs_roundtrip.c" "$out/c_pkgconfig/"
        cp -R "$here/windows" "$out/windows"
        PKG_CONFIG_LIBDIR=$pcdir make -s -C "$out/windows" CC="$cc" CLANG="$clang" LLD_LINK="$lld_link" \
            RUN="sh $source/tools/wine_run.sh $wineprefix" check

        step "C++ and C through find_package(keldi), cross-built with the MinGW-w64 toolchain"
        # The toolchain confines package searches to the MinGW root, so the
        # package is named by its folder.
        # shellcheck disable=SC2086
        "$cmake" -S "$here/cxx_cmake" -B "$out/cxx_cmake" $cmake_flags -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkeldi_DIR="$(dirname "$config")" \
            >"$out/cxx_cmake.log" 2>&1 || { cat "$out/cxx_cmake.log"; fail "configuring cxx_cmake"; }
    fi
    found=$(sed -n 's/^keldi_DIR:[A-Z]*=//p' "$out/cxx_cmake/CMakeCache.txt")
    [ "$found" = "$(dirname "$config")" ] || fail "find_package found keldi in '$found', not in $prefix"
    "$cmake" --build "$out/cxx_cmake" >"$out/cxx_cmake_build.log" 2>&1 ||
        { cat "$out/cxx_cmake_build.log"; fail "building cxx_cmake"; }
    for program in rs_roundtrip_cxx rs_roundtrip_c batch_roundtrip; do
        if [ "$mode" = native ]; then
            "$out/cxx_cmake/$program"
        else
            bindir=$(PKG_CONFIG_LIBDIR=$pcdir pkg-config --variable=bindir keldi)
            cp "$bindir/keldiq5-7.0.dll" "$bindir/kelcore-7.0.dll" "$out/cxx_cmake/"
            (cd "$out/cxx_cmake" && wine_run "./$program.exe")
        fi
    done
}

first=$work/first/prefix
step "install into $first (configured prefix: $configured)"
"$cmake" --install "$build" --prefix "$first" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
consumers "$first" "$work/first/build"

moved=$work/moved/to/another/place
step "move the installed tree to $moved"
mkdir -p "$(dirname "$moved")"
mv "$first" "$moved"
# No installed text file may name the first prefix, the build folder or the
# configured prefix: a moved tree would point back there.
set -- -e "$first" -e "$build"
[ -z "$configured" ] || set -- "$@" -e "$configured"
stale=$(grep -rIl "$@" "$moved" || true)
[ -z "$stale" ] || fail "installed files name a fixed path: $stale"
consumers "$moved" "$work/moved/build"
echo "installed package ($mode): every consumer built and ran from two prefixes"
