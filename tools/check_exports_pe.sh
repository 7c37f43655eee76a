#!/bin/sh
# Checks the export and import tables of the Windows DLL:
#   - the DLL names itself "keldiq5-7.0.dll";
#   - the exports, by name and ordinal, are exactly the expected list: every
#     expected name at its ordinal, no other name, no export by ordinal only;
#   - kelMalloc and kelFree, when the library's objects refer to them, are
#     imported from "kelcore-7.0.dll" and from no other DLL (an allocator
#     linked into the DLL would show as a missing import);
#   - the DLL needs no runtime DLL beyond the system's and our core library.
#
#   check_exports_pe.sh OBJDUMP NM DLL EXPECTED_EXPORTS STATIC_ARCHIVE
# EXPECTED_EXPORTS holds "name ordinal" lines; STATIC_ARCHIVE holds the same
# objects as the DLL and tells whether the library refers to the allocator.
set -eu
objdump=$1
nm=$2
dll=$3
expected=$4
archive=$5
fail=0
err() { echo "$dll: $*"; fail=1; }

dump=$("$objdump" -p "$dll")

name=$(echo "$dump" | awk '$1=="Name" && NF>=3 {print $NF; exit}')
[ "$name" = "keldiq5-7.0.dll" ] || err "export directory names '$name', expected keldiq5-7.0.dll"

# The name table lists "[index] name"; the index counts from the ordinal base
# unless the header already says the numbers are ordinals.
actual=$(echo "$dump" | awk '
    /^Ordinal Base/ { base = $3 }
    /^\[Ordinal\/Name Pointer\] Table/ { inNames = 1; biased = /Ordinal Base/; next }
    inNames && /^[ \t]*\[/ {
        line = $0; sub(/^[ \t]*\[ */, "", line)
        idx = line; sub(/\].*/, "", idx)
        nm = line; sub(/^[^]]*\] */, "", nm)
        print nm, (biased ? idx : idx + base)
        next
    }
    inNames { inNames = 0 }' | LC_ALL=C sort)
wanted=$(LC_ALL=C sort "$expected")
if [ "$actual" != "$wanted" ]; then
    err "exports differ from $expected"
    echo "--- expected"; echo "$wanted"
    echo "--- actual"; echo "$actual"
fi

# Every filled slot of the address table must carry a name.
slots=$(echo "$dump" | awk '/^Export Address Table -- Ordinal Base/ {t = 1; next}
    t && /^[ \t]*\[/ {n++; next} t && NF == 0 {t = 0} END {print n + 0}')
names=$(echo "$actual" | grep -c . || true)
[ "$slots" = "$names" ] || err "$slots export address entries but $names names"

# Imports: "DLL Name: X" followed by the functions taken from X.
imports=$(echo "$dump" | awk '
    /^[ \t]*DLL Name:/ { dllName = $3; next }
    /^The Export Tables|^There is an export/ { dllName = "" }
    dllName != "" && /^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ { print dllName, $3 }')
for dep in $(echo "$imports" | awk '{print $1}' | sort -u); do
    case $(echo "$dep" | tr 'A-Z' 'a-z') in
        kernel32.dll|msvcrt.dll|kelcore-7.0.dll) ;;
        *) err "imports from $dep (only the system's KERNEL32/msvcrt and kelcore-7.0.dll are expected)";;
    esac
done
for fn in kelMalloc kelFree; do
    if "$nm" -u "$archive" 2>/dev/null | grep -Eq "[[:space:]](__imp_)?$fn\$"; then
        from=$(echo "$imports" | awk -v f="$fn" '$2 == f {print $1}')
        [ "$from" = "kelcore-7.0.dll" ] || err "$fn must be imported from kelcore-7.0.dll only; imported from: '${from:-nowhere}'"
    else
        from=$(echo "$imports" | awk -v f="$fn" '$2 == f {print $1}')
        [ -z "$from" ] || [ "$from" = "kelcore-7.0.dll" ] || err "$fn imported from '$from'"
    fi
done

[ "$fail" -eq 0 ] || exit 1
uses=$(echo "$imports" | awk '$1=="kelcore-7.0.dll" {printf " %s", $2}')
echo "$names exports at their ordinals; DLL name $name; from kelcore-7.0.dll:${uses:- nothing yet}"
