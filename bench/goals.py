#!/usr/bin/env python3
"""Prints one line per performance goal from the Google Benchmark JSON files given as arguments.

Each goal is the ratio of two benchmarks' median CPU times, measured in the same run. CPU time
rather than wall time: the benchmarks run on one thread, and time spent descheduled by other work
on the machine is not the code's.
"""
import json
import operator
import sys

# name, numerator, denominator, comparison, goal
GOALS = [
    # Throughput of the effects over memcpy's on the same bytes: memcpy's time over the effects'.
    ("effects_vs_memcpy_400x220", "BM_Memcpy/400/220", "BM_Effects/400/220", ">=", 0.5),
    ("effects_vs_memcpy_4000x3000", "BM_Memcpy/4000/3000", "BM_Effects/4000/3000", ">=", 0.5),
    # A shape-preview move must not copy the picture: a huge picture costs what a small one does.
    ("preview_move_8000x8000_vs_400x220", "BM_PreviewMove/8000", "BM_PreviewMove/400", "<=", 2),
]

COMPARISONS = {">=": operator.ge, "<=": operator.le}


def medians(paths):
    """Median CPU time per benchmark run name, e.g. 'BM_Effects/400/220'."""
    times = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    times[b["run_name"]] = b["cpu_time"]
    return times


def main():
    times = medians(sys.argv[1:])
    ok = True
    for name, numerator, denominator, comparison, goal in GOALS:
        if numerator not in times or denominator not in times:
            print(f"{name}: not measured (goal {comparison} {goal})")
            ok = False
            continue
        ratio = times[numerator] / times[denominator]
        ok = ok and COMPARISONS[comparison](ratio, goal)
        print(f"{name}: {ratio:.2f} (goal {comparison} {goal})")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
