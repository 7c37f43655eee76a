#!/bin/sh
# Compares the dynamic symbol table of the built shared library with the
# expected export list: every expected name is exported as a function, and
# nothing else is (undefined references to other libraries are not exports).
set -eu
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | LC_ALL=C sort)
wanted=$(awk '{print $1}' "$expected" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
    echo "export mismatch in $lib"
    echo "--- expected"; echo "$wanted"
    echo "--- actual"; echo "$actual"
    exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libkeldiq5.so.7" ]; then
    echo "unexpected SONAME '$soname'"; exit 1
fi
echo "$(echo "$actual" | wc -l) exports match; SONAME $soname"
