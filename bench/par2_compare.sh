#!/bin/sh
# keldi against par2 on the same generated file, side by side in one run:
# protect / create, verify, and repair after the same damage (on 256 MiB, 200
# small damaged spots and one 1 MiB damaged span), with one thread and with
# four.
# Prints MB/s of protected file for each and the ratios keldi / par2.
# Timing is reported, never judged: the script fails only when a tool fails
# or a repair is not the original.
#
#   bench/par2_compare.sh KELDI_BINARY [SIZE_MIB] [WORK_DIR]
#
# SIZE_MIB defaults to 256; the file is random data, made once and read once
# before timing so both tools work from the page cache. Each repair starts
# from its own copy of the same damaged file. par2 is Debian's (package par2),
# at 12 % redundancy, the default redundancy of keldi (32 parity symbols per
# 223) being 14 %.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 KELDI_BINARY [SIZE_MIB] [WORK_DIR]" >&2; exit 2; }
keldi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
size_mib=${2:-256}
work=${3:-$(mktemp -d)}
command -v par2 >/dev/null || { echo "$0: par2 not found (tools/install_deps.sh installs it)" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
rm -f data* ./*.par2 ./*.kel

now() { date +%s.%N; }
# MB/s of the protected file for a run that took $1..$2 seconds.
rate() { awk -v a="$1" -v b="$2" -v s="$size_mib" 'BEGIN { printf "%.1f", s * 1.048576 / (b - a) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Runs "$@" and prints its MB/s; the tool's output is kept in run.log.
timed() {
    t0=$(now)
    "$@" >run.log 2>&1 || { status=$?; cat run.log >&2; echo "$0: '$*' failed with $status" >&2; exit 1; }
    t1=$(now)
    rate "$t0" "$t1"
}

# The same damage for every copy: 200 spots of 1..16 bytes and one 1 MiB
# span on 256 MiB, in proportion on other sizes (at least 10 spots), at
# positions from a fixed linear congruential sequence (seed printed).
seed=20261224
spots=$(( size_mib * 200 / 256 ))
[ $spots -ge 10 ] || spots=10
span=$(( size_mib * 1048576 / 256 ))
damage() {
    file=$1
    bytes=$(( size_mib * 1048576 ))
    x=$seed
    i=0
    while [ $i -lt $spots ]; do
        x=$(( (x * 1103515245 + 12345) % 2147483648 ))
        at=$(( x % (bytes - 16) ))
        len=$(( x % 16 + 1 ))
        head -c "$len" /dev/zero | tr '\0' '\377' | dd of="$file" bs="$len" seek="$at" oflag=seek_bytes conv=notrunc status=none
        i=$(( i + 1 ))
    done
    head -c $span /dev/zero | dd of="$file" bs=$span seek=$(( bytes / 3 + 12345 )) oflag=seek_bytes conv=notrunc status=none
}

echo "par2 comparison: $size_mib MiB of random data in $work; damage: $spots spots and a span of $span bytes, seed $seed"
head -c $(( size_mib * 1048576 )) /dev/urandom >data
cat data >/dev/null
cp data data.par2src

printf '%-26s %12s %12s %8s\n' case keldi_MB/s par2_MB/s ratio
for threads in 1 4; do
    rm -f ./*.par2 data.kel
    k_protect=$(timed "$keldi" protect data --threads "$threads" --quiet)
    p_create=$(timed par2 create -q -r12 -n1 -t"$threads" data.par2src.par2 data.par2src)
    k_verify=$(timed "$keldi" verify data --threads "$threads" --quiet)
    p_verify=$(timed par2 verify -q -t"$threads" data.par2src.par2)

    cp data damaged.keldi
    damage damaged.keldi
    cp damaged.keldi damaged.par2src
    cp data.kel damaged.keldi.kel
    mv data.par2src data.clean
    cp damaged.par2src data.par2src
    k_repair=$(timed "$keldi" repair damaged.keldi -o repaired --threads "$threads" --quiet)
    p_repair=$(timed par2 repair -q -t"$threads" data.par2src.par2)
    cmp -s repaired data || { echo "$0: keldi's repair is not the original" >&2; exit 1; }
    cmp -s data.par2src data || { echo "$0: par2's repair is not the original" >&2; exit 1; }
    rm -f data.par2src.1 repaired damaged.*
    mv data.clean data.par2src

    printf '%-26s %12s %12s %8s\n' "protect, $threads thread(s)" "$k_protect" "$p_create" "$(ratio "$k_protect" "$p_create")"
    printf '%-26s %12s %12s %8s\n' "verify, $threads thread(s)" "$k_verify" "$p_verify" "$(ratio "$k_verify" "$p_verify")"
    printf '%-26s %12s %12s %8s\n' "repair, $threads thread(s)" "$k_repair" "$p_repair" "$(ratio "$k_repair" "$p_repair")"
done
