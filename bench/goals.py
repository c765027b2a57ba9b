#!/usr/bin/env python3
"""Prints one line per performance goal from Google Benchmark JSON files given as arguments."""
import json
import sys

GOAL = 0.5
SIZES = ["400x220", "4000x3000"]


def medians(paths):
    """Median real time per benchmark run name, e.g. 'BM_Effects/400/220'."""
    times = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    times[b["run_name"]] = b["real_time"]
    return times


def main():
    times = medians(sys.argv[1:])
    ok = True
    for size in SIZES:
        args = size.replace("x", "/")
        # Same bytes on both sides, so the throughput ratio is the inverse ratio of the times.
        ratio = times[f"BM_Memcpy/{args}"] / times[f"BM_Effects/{args}"]
        ok = ok and ratio >= GOAL
        print(f"effects_vs_memcpy_{size}: {ratio:.2f} (goal >= {GOAL})")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
