#!/bin/sh
# Checks the import library made for MSVC's linker (keldiq5-7.0.lib):
#   - it names keldiq5-7.0.dll as the DLL to load;
#   - it defines an import pointer __imp_<name> and a call thunk <name> for
#     exactly the expected exports: none missing, none extra.
#
#   check_implib_pe.sh NM DLLTOOL IMPORT_LIBRARY EXPECTED_EXPORTS
# EXPECTED_EXPORTS holds "name ordinal" lines.
set -eu
nm=$1
dlltool=$2
lib=$3
expected=$4
fail=0
err() { echo "$lib: $*"; fail=1; }

dll=$("$dlltool" -I "$lib")
[ "$dll" = "keldiq5-7.0.dll" ] || err "names the DLL '$dll', expected keldiq5-7.0.dll"

symbols=$("$nm" --defined-only "$lib")
wanted=$(awk '{print $1}' "$expected" | LC_ALL=C sort)
pointers=$(echo "$symbols" | awk '$2 == "I" && $3 ~ /^__imp_/ {sub(/^__imp_/, "", $3); print $3}' | LC_ALL=C sort)
thunks=$(echo "$symbols" | awk '$2 == "T" {print $3}' | LC_ALL=C sort)
for what in pointers thunks; do
    eval "actual=\$$what"
    if [ "$actual" != "$wanted" ]; then
        err "import $what differ from $expected"
        echo "--- expected"; echo "$wanted"
        echo "--- actual"; echo "$actual"
    fi
done

[ "$fail" -eq 0 ] || exit 1
echo "$(echo "$wanted" | wc -l) imports (__imp_ pointer and thunk each) from $dll"
