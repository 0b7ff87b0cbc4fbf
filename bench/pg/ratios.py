#!/usr/bin/env python3
"""Ratios of bench_pg's JSON output: each system benchmark against its raw twin of the same run.

    bench_pg --benchmark_out=pg.json --benchmark_out_format=json
    bench/pg/ratios.py pg.json
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dw"))
import ratios  # noqa: E402  (bench/dw/ratios.py: the medians, the bounds, the verdicts)

PAIRS = [  # (raw, system, bound)
    ("BM_RetrieveLibpq", "BM_RetrieveDw", 1.5),
    ("BM_InsertLibpq", "BM_UpdateDw", 1.5),
    ("BM_CopyPsql", "BM_Restore", 1.5),
]
# Shown beside them, without a bound: how far each is from the floor of its kind.
FLOORS = [
    ("BM_CopyLibpq", "BM_Restore", float("inf")),
]

if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin"
    status = ratios.main(path, PAIRS, memory=("BM_RetrieveLibpq", "BM_RetrieveDw", "BM_Restore"))
    ratios.main(path, FLOORS, memory=())
    sys.exit(status)
