#!/bin/sh
# The library keeps no mutable global state. In the DLL, every byte of a
# writable section (.data, .bss, .tls, .CRT) must come from the MinGW
# runtime's own start-up objects; our constant tables belong in .rdata.
#
#   check_writable_pe.sh OBJDUMP DLL
#
# The unstripped DLL keeps the COFF symbol table: a ".file" record opens the
# local symbols of each linked object, and the object's section symbols carry
# the number of bytes it put into each section. Two rules:
#   1. every non-empty contribution to a writable section comes from an object
#      of the list below;
#   2. every named symbol in a writable section lies inside such a
#      contribution, or at the very end of its section (the linker's end
#      markers such as __bss_end__, which name no byte). This catches what has
#      no contribution of its own, such as common symbols.
# The import tables (.idata) are left out: the loader writes the import
# addresses there, and check_exports_pe.sh checks what is imported.
set -eu
objdump=$1
dll=$2

# Start-up objects of the MinGW-w64 CRT that every DLL links, by the source
# file name their symbol table records (compared on the first 14 characters,
# as short names are cut there):
#   crtdll.c            DLL entry point (dllcrt2.o): attach state, atexit table
#   gccmain.c           runs the constructor list; keeps its place in it
#   natstart.c          start-up lock and state shared with the CRT
#   tlssup.c            TLS directory and TLS callback list (.tls, .CRT$XL*)
#   cinitexe.c          bounds of the initialiser tables (.CRT$XC*, .CRT$XI*)
#   mingw_helpers.c     the application-type flag
#   pseudo-reloc.c      state of the runtime pseudo-relocator
#   pseudo-reloc-list.c bounds of the pseudo-relocation list
#   tlsthrd.c           TLS key destructor list and its lock
#   tlsmcrt.c           the _CRT_MT flag
#   acrt_iob_func.c     pointer to msvcrt's stream table
#   onexit_table.c      pointers to msvcrt's onexit functions
allowed="crtdll.c gccmain.c natstart.c tlssup.c cinitexe.c mingw_helpers.c pseudo-reloc.c
pseudo-reloc-list.c tlsthrd.c tlsmcrt.c acrt_iob_func.c onexit_table.c"

# Writable sections: allocated and not READONLY. "index=name=size"; the symbol
# table numbers sections from 1.
writable=$("$objdump" -h "$dll" | awk '
    /^ *[0-9]+ / { idx = $1; name = $2; size = $3; getline flags
                   if (flags ~ /ALLOC/ && flags !~ /READONLY/ && name !~ /^\.idata/)
                       printf "%d=%s=%s ", idx + 1, name, size }')
[ -n "$writable" ] || { echo "$dll: no writable section found (unexpected layout)"; exit 1; }

bad=$("$objdump" -t "$dll" | awk -v writable="$writable" -v allowed="$allowed" '
    function hex(s,    v, i) {
        v = 0; s = tolower(s); sub(/^0x/, "", s)
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v
    }
    BEGIN {
        n = split(writable, w, " ")
        for (i = 1; i <= n; i++) { split(w[i], kv, "="); sect[kv[1]] = kv[2]; size[kv[1]] = hex(kv[3]) }
        n = split(allowed, a, /[ \n]+/)
        for (i = 1; i <= n; i++) ok[substr(a[i], 1, 14)] = 1
    }
    /\(scl 103\)/ { file = $NF; getline; next }   # .file record and its aux line
    /^\[/ {
        match($0, /\(sec +-?[0-9]+\)/)
        sec = substr($0, RSTART + 5, RLENGTH - 6) + 0
        name = $NF
        value = hex($(NF - 1))
        if ((sec in sect) && name !~ /^\./) { ns++; symSec[ns] = sec; symVal[ns] = value; symName[ns] = name }
        next
    }
    /^AUX scnlen/ && (sec in sect) && name ~ /^\./ {
        len = hex($3)
        if (len == 0) next
        if (!(substr(file, 1, 14) in ok)) { printf "%s: %d bytes in %s\n", file, len, sect[sec]; next }
        nc++; cSec[nc] = sec; cBegin[nc] = value; cEnd[nc] = value + len
    }
    END {
        for (i = 1; i <= ns; i++) {
            s = symSec[i]; v = symVal[i]
            if (v == size[s]) continue
            inside = 0
            for (j = 1; j <= nc && !inside; j++) inside = cSec[j] == s && v >= cBegin[j] && v < cEnd[j]
            if (!inside) printf "%s in %s at offset %d, outside the runtime'"'"'s data\n", symName[i], sect[s], v
        }
    }')
if [ -n "$bad" ]; then
    echo "$dll: writable data that is not the runtime's own:"
    echo "$bad"
    exit 1
fi
echo "writable sections ($(echo "$writable" | sed 's/[0-9]*=\([^=]*\)=[0-9a-f]*/\1/g; s/ $//')) hold only the MinGW runtime's start-up data"
