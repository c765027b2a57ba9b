#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints one line per performance goal or measure from the Google Benchmark JSON files given as
arguments.

A goal is the ratio of two benchmarks' median times, measured in the same run. CPU time rather
than wall time where the work stays on our one thread (time spent descheduled by other work on the
machine is not the code's); wall time for benchmarks that say so (UseRealTime), such as those that
run another program as a whole process.
"""
import json
import operator
import re
import sys

# name, numerator, denominator, comparison, goal
GOALS = [
    # Throughput of the effects over memcpy's on the same bytes: memcpy's time over the effects'.
    ("effects_vs_memcpy_400x220", "BM_Memcpy/400/220", "BM_Effects/400/220", ">=", 0.5),
    ("effects_vs_memcpy_4000x3000", "BM_Memcpy/4000/3000", "BM_Effects/4000/3000", ">=", 0.5),
    # A shape-preview move must not copy the picture: a huge picture costs what a small one does.
    ("preview_move_8000x8000_vs_400x220", "BM_PreviewMove/8000", "BM_PreviewMove/400", "<=", 2),
    # Opening and saving a 6000 × 4000 JPEG against libjpeg-turbo's own tools.
    ("jpeg_open_vs_djpeg", "BM_JpegDecode", "BM_Djpeg", "<=", 1.1),
    ("jpeg_save_vs_cjpeg", "BM_JpegEncode", "BM_Cjpeg", "<=", 1.1),
    # Opening a 4000 × 3000 BMP through our decoder against Qt's BMP reader.
    ("bmp_open_24bit_vs_qt", "BM_BmpDecode/24", "BM_QtBmpRead/24", "<=", 1.0),
    ("bmp_open_8bit_vs_qt", "BM_BmpDecode/8", "BM_QtBmpRead/8", "<=", 1.0),
    # Playing every corpus metafile at its reference size against libjpeg-turbo decoding JPEGs of
    # the same total pixel count.
    ("metafile_corpus_vs_jpeg_decode", "BM_MetafileCorpus", "BM_JpegSamePixels", "<=", 2),
    # Converting every corpus metafile to SVG against converting it to PNG, at the same sizes.
    ("metafile_svg_vs_png", "BM_MetafileToSvg", "BM_MetafileToPng", "<=", 1.5),
    # From process start to the painted first frame, against a plain Qt window of the same size
    # with Korean captions in common controls and the program's fonts.
    ("startup_vs_korean_qt_window", "BM_QuilloStartup", "BM_KoreanQtWindowStartup", "<=", 1.3),
]

# name, numerator, denominator, counter, comparison, goal: ratios of a counter's medians.
COUNTER_GOALS = [
    # Resident memory once the first frame is painted, against that window's.
    ("rss_vs_korean_qt_window", "BM_QuilloStartup", "BM_KoreanQtWindowStartup", "rss_kib", "<=",
     1.3),
]

# name, benchmark (or a prefix ending in "/" for one line per benchmark), unit, counter or None,
# comparison and goal or None
MEASURES = [
    ("magnifier_capture_200_ms", "BM_MagnifierCapture/200", "ms", None, None),
    ("magnifier_capture_10_ms", "BM_MagnifierCapture/10", "ms", None, None),
    ("magnifier_idle_tick_ns", "BM_MagnifierIdleTick", "ns", None, None),
    ("magnifier_idle_tick_allocs", "BM_MagnifierIdleTick", None, "allocs_per_tick", ("==", 0)),
    ("metafile_play_ms_", "BM_MetafilePlay/", "ms", None, None),
    # The longest stretch without event processing on the GUI thread while the open dialog
    # previews a 16000 x 12000 JPEG.
    ("preview_stall_ms", "BM_OpenDialogPreviewStall", "ms", None, ("<=", 100)),
    # The same while the invert box is switched on a 16000 x 12000 picture shown at its own size.
    ("effect_stall_ms", "BM_EffectStall", "ms", None, ("<=", 100)),
]

COMPARISONS = {">=": operator.ge, "<=": operator.le, "==": operator.eq}
NANOSECONDS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(paths):
    """The median run of each benchmark, by name without the '/iterations:N' and '/real_time'
    suffixes."""
    runs = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    name = re.sub(r"/iterations:\d+", "", b["run_name"])
                    name = name.removesuffix("/real_time").removesuffix("/manual_time")
                    b["real"] = b["run_name"].endswith(("/real_time", "/manual_time"))
                    runs[name] = b
    return runs


def nanoseconds(run):
    time = run["real_time"] if run["real"] else run["cpu_time"]
    return time * NANOSECONDS[run.get("time_unit", "ns")]


def main():
    runs = medians(sys.argv[1:])
    ok = True
    for name, numerator, denominator, comparison, goal in GOALS:
        if numerator not in runs or denominator not in runs:
            print(f"{name}: not measured (goal {comparison} {goal})")
            ok = False
            continue
        ratio = nanoseconds(runs[numerator]) / nanoseconds(runs[denominator])
        ok = ok and COMPARISONS[comparison](ratio, goal)
        print(f"{name}: {ratio:.2f} (goal {comparison} {goal})")
    for name, numerator, denominator, counter, comparison, goal in COUNTER_GOALS:
        if numerator not in runs or denominator not in runs:
            print(f"{name}: not measured (goal {comparison} {goal})")
            ok = False
            continue
        ratio = runs[numerator].get(counter, float("nan")) / runs[denominator].get(counter, 1)
        ok = ok and COMPARISONS[comparison](ratio, goal)
        print(f"{name}: {ratio:.2f} (goal {comparison} {goal})")
    for name, benchmark, unit, counter, goal in MEASURES:
        names = [n for n in sorted(runs) if n.startswith(benchmark)] if benchmark.endswith("/") \
            else [benchmark]
        for run_name in names:
            label = name + run_name[len(benchmark):] if benchmark.endswith("/") else name
            if run_name not in runs:
                print(f"{label}: not measured")
                continue
            run = runs[run_name]
            value = run.get(counter, float("nan")) if counter else nanoseconds(run) / NANOSECONDS[unit]
            line = f"{label}: {value:.3g}"
            if goal:
                met = COMPARISONS[goal[0]](value, goal[1])
                ok = ok and met
                line += f" (goal {goal[0]} {goal[1]})"
            print(line)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
