#!/bin/sh
# Checks the dynamic symbol table of libkeldibatch.so: every symbol it
# defines is in namespace keldi::batch (no internals, no instantiation of a
# standard library template, nothing of the C library's level choice it
# carries), its SONAME is libkeldibatch.so.7 and it loads libkeldiq5.so.7.
set -eu
lib=$1
exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | c++filt | LC_ALL=C sort)
stray=$(echo "$exports" | grep -v '^keldi::batch::' || true)
if [ -n "$stray" ]; then
    echo "$lib exports names outside keldi::batch:"; echo "$stray"; exit 1
fi
echo "$exports" | grep -qx 'keldi::batch::level_name()' || { echo "$lib does not export keldi::batch::level_name()"; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkeldibatch.so.7" ] || { echo "unexpected SONAME '$soname'"; exit 1; }
readelf -d "$lib" | grep -q '(NEEDED).*\[libkeldiq5.so.7\]' || { echo "$lib does not load libkeldiq5.so.7"; exit 1; }
echo "$(echo "$exports" | wc -l) exports, all in keldi::batch; SONAME $soname"
