#!/usr/bin/env python3
"""Ratios of bench_dw's JSON output: each data-window benchmark against its raw twin of the same run.

    bench_dw --benchmark_out=dw.json --benchmark_out_format=json
    bench/dw/ratios.py dw.json
"""
import json
import sys

PAIRS = [  # (raw, data window, bound)
    ("BM_RetrieveRaw", "BM_RetrieveDw", 1.5),
    ("BM_InsertRaw", "BM_UpdateDw", 1.5),
    ("BM_SortTextStd", "BM_SortTextDw", 2.0),
    ("BM_SortDecimalStd", "BM_SortDecimalDw", 2.0),
]


def main(path, pairs=PAIRS, memory=("BM_RetrieveRaw", "BM_RetrieveDw")):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # With --benchmark_repetitions the medians count; otherwise the single runs.
    medians = any(r.get("aggregate_name") == "median" for r in runs)
    times = {}
    counters = {}
    for r in runs:
        if medians and r.get("aggregate_name") != "median":
            continue
        if not medians and r.get("run_type") != "iteration":
            continue
        name = r.get("run_name", r["name"]).split("/")[0]
        times[name] = r["real_time"]
        counters[name] = {k: r[k] for k in ("heap_MB", "peak_rss_MB") if k in r}
    missed = 0
    for raw, dw, bound in pairs:
        if raw not in times or dw not in times:
            print(f"{dw}: not in the output")
            missed += 1
            continue
        ratio = times[dw] / times[raw]
        verdict = "ok" if ratio <= bound else "MISSES"
        missed += ratio > bound
        print(f"{dw} / {raw}: {times[dw]:.2f} / {times[raw]:.2f} ms = {ratio:.2f}x "
              f"(bound {bound}x) {verdict}")
    for name in memory:
        if counters.get(name):
            print(f"{name}: " + ", ".join(f"{k} {v:.1f}" for k, v in counters[name].items()))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin"))
