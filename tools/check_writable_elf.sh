#!/bin/sh
# The library keeps no mutable global state. Its writable sections that stay
# writable at run time (.data, .bss) may hold only what the toolchain's start
# files put there; constant tables with addresses live in .data.rel.ro, which
# the loader makes read-only after relocation (RELRO with immediate binding).
set -eu
lib=$1
allowed='completed.0 __TMC_END__ __dso_handle'
bad=$(objdump -t "$lib" | awk '$4==".data"||$4==".bss"||$4==".tm_clone_table"{print $NF}' | while read -r sym; do
    case " $allowed " in *" $sym "*) ;; *) echo "$sym";; esac
done)
if [ -n "$bad" ]; then
    echo "writable data of our own in $lib:"; echo "$bad"; exit 1
fi
size=0
for hex in $(readelf -SW "$lib" | awk '$2==".data"||$2==".bss"{print $6}'); do size=$((size + 0x$hex)); done
if [ "$size" -gt 16 ]; then
    echo ".data + .bss hold $size bytes; only the toolchain's few bytes are expected"; exit 1
fi
readelf -lW "$lib" | grep -q GNU_RELRO || { echo "no RELRO segment"; exit 1; }
readelf -dW "$lib" | grep -q 'BIND_NOW\|FLAGS.*NOW' || { echo "not linked with immediate binding"; exit 1; }
echo ".data/.bss: $size bytes, toolchain symbols only; RELRO with immediate binding"
