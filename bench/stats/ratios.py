#!/usr/bin/env python3
"""Ratio of bench_stats' JSON output: the statistics window against the grouped SELECT of the same run.

    bench_stats --benchmark_out=stats.json --benchmark_out_format=json
    bench/stats/ratios.py stats.json
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dw"))
import ratios  # noqa: E402

PAIRS = [("BM_GroupedSelect", "BM_StatsWindow", 3.0)]

if __name__ == "__main__":
    sys.exit(ratios.main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin", PAIRS, memory=()))
