#!/usr/bin/env python3
"""Turns the benchmarks' JSON output into the tables and files of the Speed
section: the performance table (decode_bench + encode_bench), one table per
level (levels_internal_bench) and the scaling study's CSV (scaling_bench).

Every cell is a ratio ours / libfec measured in the same benchmark (the
peer timed alternately with us on the same inputs), or MB/s of codeword.
With --benchmark_repetitions the median of the repetitions is used,
otherwise the mean of the runs of a name.
"""
import argparse
import csv
import json
import re
import statistics
import sys

CODES = ["RS(255,223)/0x11D", "RS(255,239)/0x11D", "RS(255,251)/0x11D", "RS(255,127)/0x11D",
         "RS(127,111)/0x89", "RS(63,47)/0x43", "RS(15,11)/0x13", "RS(7,3)/0xB"]
COLUMNS = ["clean", "errors", "erasures", "mixed"]
HEADERS = {"clean": "clean (BM / EE)", "errors": "t = d/2 errors (BM / EE)",
           "erasures": "d erasures (BM / EE)", "mixed": "d/4 errors + d/2 erasures (BM / EE)"}


def load(paths):
    """name (without /manual_time) -> dict of counters, one entry per name."""
    runs, medians, context = {}, {}, {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = data.get("context", context)
        for b in data["benchmarks"]:
            name = b.get("run_name", b["name"])
            name = re.sub(r"/manual_time$", "", name)
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
            else:
                runs.setdefault(name, []).append(b)
    out = {}
    for name, entries in runs.items():
        if name in medians:
            out[name] = medians[name]
        else:
            keys = ("ratio", "ours_MB/s", "peer_MB/s")
            out[name] = {k: statistics.mean(e[k] for e in entries) for k in keys if k in entries[0]}
    return out, context


def column_of(label):
    if label == "clean":
        return "clean"
    has_e = "_errors" in label
    has_x = "_erasures" in label
    return "mixed" if has_e and has_x else ("errors" if has_e else "erasures")


def cell(values):
    return " / ".join("%.2f" % v if v is not None else "-" for v in values)


def footer(context, program):
    return "_%s on %s, %s CPUs, %s; cells: ours / libfec in the same run (above 1: we are faster)._" % (
        program, context.get("host_name", "?"), context.get("num_cpus", "?"), context.get("date", "?"))


def table(args):
    results, context = load(args.json)
    rows = ["| code | encode | " + " | ".join(HEADERS[c] for c in COLUMNS) + " |",
            "|---|---:|" + "---:|" * len(COLUMNS)]
    decode = {}
    for name, r in results.items():
        m = re.match(r"^decode/(RS\(\d+,\d+\)/0x[0-9A-F]+)/([^/]+)/(BM|EE)/vs_libfec$", name)
        if m:
            decode[(m.group(1), column_of(m.group(2)), m.group(3))] = r["ratio"]
    for code in CODES:
        enc = results.get("encode/%s/vs_libfec" % code, {}).get("ratio")
        cells = [cell([enc])] + [cell([decode.get((code, c, s)) for s in ("BM", "EE")]) for c in COLUMNS]
        rows.append("| %s | %s |" % (code, " | ".join(cells)))
    print("\n".join(rows))
    print()
    print(footer(context, "decode_bench and encode_bench"))


def levels(args):
    results, context = load(args.json)
    decode, encode, names = {}, {}, []
    for name, r in results.items():
        m = re.match(r"^levels/decode/(RS\(\d+,\d+\)/0x[0-9A-F]+)/([^/]+)/(\w+)/(BM|EE)/vs_libfec$", name)
        if m:
            decode[(m.group(1), column_of(m.group(2)), m.group(3), m.group(4))] = r["ratio"]
            continue
        m = re.match(r"^levels/encode/(RS\(\d+,\d+\)/0x[0-9A-F]+)/(\w+)/vs_libfec$", name)
        if m:
            encode[(m.group(1), m.group(2))] = r["ratio"]
            if m.group(2) not in names:
                names.append(m.group(2))
    order = [lv for lv in ("scalar", "ssse3", "avx2") if lv in names]
    for level in order:
        print("### Level %s (encoder: rsEncodeAtLevel; decoder: decodeFastAt over GF(2^8), decodeGenericAt for m < 8)" % level)
        print()
        print("| code | encode | " + " | ".join(HEADERS[c] for c in COLUMNS) + " |")
        print("|---|---:|" + "---:|" * len(COLUMNS))
        for code in CODES:
            cells = [cell([encode.get((code, level))])]
            for c in COLUMNS:
                vals = [decode.get((code, c, level, s)) for s in ("BM", "EE")]
                cells.append(cell(vals) if any(v is not None for v in vals) else "generic")
            print("| %s | %s |" % (code, " | ".join(cells)))
        print()
    generic = [code for code in CODES if any(k[0] == code and k[2] == "generic" for k in decode)]
    if generic:
        print("### Decoder over GF(2^m), m < 8: the generic path (decodeGeneric, no levels)")
        print()
        print("| code | " + " | ".join(HEADERS[c] for c in COLUMNS) + " |")
        print("|---|" + "---:|" * len(COLUMNS))
        for code in generic:
            print("| %s | %s |" % (code, " | ".join(
                cell([decode.get((code, c, "generic", s)) for s in ("BM", "EE")]) for c in COLUMNS)))
        print()
    print(footer(context, "levels_internal_bench"))


def scaling(args):
    results, context = load(args.json)
    rows = {}
    for name, r in results.items():
        m = re.match(r"^scaling/decode/d=(\d+)/([^/]+)/(BM|EE)/vs_libfec$", name)
        if m:
            d, label, solver = int(m.group(1)), m.group(2), m.group(3)
            rows.setdefault((d, label), {})[solver] = r
            continue
        m = re.match(r"^scaling/encode/d=(\d+)/vs_libfec$", name)
        if m:
            rows.setdefault((int(m.group(1)), "encode"), {})["encode"] = r
    kinds = {"encode": 0, "clean": 1, "d/4 errors": 2, "d/2 errors": 3, "d erasures": 4}

    def kind(d, label):
        if label in ("encode", "clean"):
            return label
        if label.endswith("_erasures"):
            return "d erasures"
        errors = int(label.split("_")[0])
        return "d/2 errors" if errors == d // 2 else "d/4 errors"

    with open(args.out, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["column", "n", "k", "d", "errors", "erasures", "ours_bm_MBps", "ours_ee_MBps",
                    "libfec_MBps", "ratio_bm", "ratio_ee"])
        for (d, label), r in sorted(rows.items(), key=lambda x: (kinds[kind(*x[0])], x[0][0])):
            col = kind(d, label)
            errors = int(label.split("_")[0]) if "errors" in label else 0
            erasures = d if col == "d erasures" else 0
            if col == "encode":
                e = r["encode"]
                w.writerow([col, 255, 255 - d, d, 0, 0, "%.2f" % e["ours_MB/s"], "", "%.2f" % e["peer_MB/s"],
                            "%.3f" % e["ratio"], ""])
                continue
            bm, ee = r.get("BM"), r.get("EE")
            peers = [x["peer_MB/s"] for x in (bm, ee) if x]
            w.writerow([col, 255, 255 - d, d, errors, erasures,
                        "%.2f" % bm["ours_MB/s"] if bm else "", "%.2f" % ee["ours_MB/s"] if ee else "",
                        "%.2f" % statistics.mean(peers), "%.3f" % bm["ratio"] if bm else "",
                        "%.3f" % ee["ratio"] if ee else ""])
    print("wrote %s (%d rows)" % (args.out, len(rows)), file=sys.stderr)


def short_function(name):
    """A callgrind function name without its parameter list, clone suffixes
    and object path: keldi::decodeWith<...>, [libkeldiq5.so.7.0]."""
    obj = ""
    m = re.search(r" \[([^\]]*)\]$", name)
    if m and "/" in m.group(1):
        obj = m.group(1).rsplit("/", 1)[-1]
        name = name[:m.start()]
    name = re.sub(r" \[clone [^\]]*\]", "", name)
    if name.startswith("???:"):
        name = name[4:]
    # Drop the trailing (parameters) [const], matching parentheses backwards.
    stripped = name.rstrip()
    if stripped.endswith(" const"):
        stripped = stripped[:-6]
    if stripped.endswith(")"):
        depth = 0
        for i in range(len(stripped) - 1, -1, -1):
            if stripped[i] == ")":
                depth += 1
            elif stripped[i] == "(":
                depth -= 1
                if depth == 0:
                    if i > 0:
                        stripped = stripped[:i]
                    break
    return stripped + ("  [" + obj + "]" if obj else "")


def callgrind(args):
    """Reads callgrind_annotate's output on stdin: instructions per call and
    the top functions by self cost."""
    text = sys.stdin.read()
    total = None
    functions = []
    for line in text.splitlines():
        m = re.match(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+PROGRAM TOTALS", line)
        if m:
            total = int(m.group(1).replace(",", ""))
            continue
        m = re.match(r"^\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(.*)$", line)
        if m and total is not None:
            functions.append((int(m.group(1).replace(",", "")), float(m.group(2)), m.group(3)))
    if total is None:
        sys.exit("bench_report: no PROGRAM TOTALS in the callgrind_annotate output")
    print("== %s" % args.title)
    print("instructions per call: %.0f  (%d instructions in %d calls)" % (total / args.calls, total, args.calls))
    print("top %d functions by self cost (instructions per call, share):" % args.top)
    for ir, share, name in functions[:args.top]:
        print("  %10.0f  %5.1f%%  %s" % (ir / args.calls, share, short_function(name)))
    print()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="mode", required=True)
    for mode, fn in (("table", table), ("levels", levels)):
        s = sub.add_parser(mode)
        s.add_argument("json", nargs="+")
        s.set_defaults(fn=fn)
    s = sub.add_parser("callgrind")
    s.add_argument("--calls", type=int, required=True)
    s.add_argument("--title", required=True)
    s.add_argument("--top", type=int, default=5)
    s.set_defaults(fn=callgrind)
    s = sub.add_parser("scaling")
    s.add_argument("json", nargs="+")
    s.add_argument("--out", required=True)
    s.set_defaults(fn=scaling)
    args = p.parse_args()
    args.fn(args)


if __name__ == "__main__":
    main()
