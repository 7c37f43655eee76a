#!/bin/sh
# The tool on a file of 2 GiB: protect, verify, damage, repair to a new file
# and compare; and memory that does not grow with the file: the peak resident
# size of protect and repair on 2 GiB may exceed that on 128 MiB by at most
# 32 MiB (both with the same threads and row size).
#
#   tool_large_file.sh KELDI_BINARY WORK_DIR
#
# The files are sparse with a random MiB every 61 MiB, so they are quick to
# make and still carry data the code must get right.
set -eu
keldi=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap 'cd / && rm -rf "$work"' EXIT

make_file() {  # name size_mib
    truncate -s "${2}M" "$1"
    at=0
    while [ $at -lt "$2" ]; do
        head -c 1048576 /dev/urandom | dd of="$1" bs=1048576 seek=$at conv=notrunc status=none
        at=$(( at + 61 ))
    done
}

# Peak resident size in KiB of the command "$@".
peak() {
    /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>run.log || { cat run.log >&2; echo "FAILED: $*" >&2; exit 1; }
    cat rss.txt
}

make_file small 128
make_file large 2048
small_protect=$(peak "$keldi" protect small --threads 2 --quiet)
large_protect=$(peak "$keldi" protect large --threads 2 --quiet)
"$keldi" verify large --threads 2 --quiet || { echo "FAILED: verify of the intact file" >&2; exit 1; }

# A 4 MiB span and some scattered bytes, in copies; the originals stay.
damage() {
    cp "$1" "$1.damaged"
    cp "$1.kel" "$1.damaged.kel"
    head -c 4194304 /dev/urandom | dd of="$1.damaged" bs=4194304 seek=$(( $2 / 3 + 777 )) oflag=seek_bytes conv=notrunc status=none
    for at in 5 $(( $2 / 2 )) $(( $2 - 3 )); do
        printf 'X' | dd of="$1.damaged" bs=1 seek=$at conv=notrunc status=none
    done
}
damage small $(( 128 * 1048576 ))
damage large $(( 2048 * 1048576 ))
status=0
"$keldi" verify large.damaged --threads 2 --quiet || status=$?
[ $status -eq 1 ] || { echo "FAILED: verify of the damaged file exited with $status, not 1" >&2; exit 1; }
small_repair=$(peak "$keldi" repair small.damaged -o small.repaired --threads 2 --quiet)
large_repair=$(peak "$keldi" repair large.damaged -o large.repaired --threads 2 --quiet)
cmp large large.repaired || { echo "FAILED: the repaired 2 GiB file differs from the original" >&2; exit 1; }
cmp small small.repaired || { echo "FAILED: the repaired 128 MiB file differs from the original" >&2; exit 1; }

echo "peak resident KiB: protect 128 MiB $small_protect, 2 GiB $large_protect; repair 128 MiB $small_repair, 2 GiB $large_repair"
[ "$large_protect" -le $(( small_protect + 32768 )) ] || { echo "FAILED: protect's memory grows with the file" >&2; exit 1; }
[ "$large_repair" -le $(( small_repair + 32768 )) ] || { echo "FAILED: repair's memory grows with the file" >&2; exit 1; }
echo "large file: protected, verified, repaired exactly, memory bounded"
