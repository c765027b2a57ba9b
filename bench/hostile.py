#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every file in tests/data/hostile/ through every host of the metafile player, each run a
process of its own, and prints one line per host and measure: the worst wall time and the largest
peak resident memory over the files (the median of a few runs of each), with their goals.

Usage: bench/hostile.py BUILD-DIR   (a build with the tools, the plug-in and hostile_image_reader)
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_SECONDS = 10
GOAL_MB = 400
RUNS = 3


def hosts(build):
    readers = [build / "bench" / "hostile_image_reader", build / "tests" / "hostile_image_reader"]
    reader = next((r for r in readers if r.exists()), readers[0])
    render = str(build / "metafile-render")
    return [
        ("render_png", lambda f, out: [render, f, out / "out.png"]),
        ("render_svg", lambda f, out: [render, f, out / "out.svg"]),
        ("thumbnailer_256", lambda f, out: [str(build / "quillo-thumbnailer"), "-s", "256", f,
                                            out / "out.png"]),
        ("plugin_read", lambda f, out: [str(reader), str(build / "plugins"), f]),
    ]


def measure(command):
    """Wall seconds and peak resident memory in MB of one run of command."""
    start = time.monotonic()
    child = subprocess.Popen([str(c) for c in command], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    if child.returncode < 0:
        print(f"  {command[0]} {command[-2]}: ended by signal {-child.returncode}",
              file=sys.stderr)
    return seconds, usage.ru_maxrss / 1024


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    root = pathlib.Path(__file__).resolve().parent.parent
    files = sorted(p for p in (root / "tests" / "data" / "hostile").iterdir()
                   if p.suffix.lower() in (".emf", ".wmf"))
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    ok = True
    for name, command in hosts(build):
        worst_seconds, worst_mb = (0, ""), (0, "")
        for f in files:
            with tempfile.TemporaryDirectory() as out:
                runs = [measure(command(str(f), pathlib.Path(out))) for _ in range(RUNS)]
            seconds = statistics.median(r[0] for r in runs)
            mb = statistics.median(r[1] for r in runs)
            worst_seconds = max(worst_seconds, (seconds, f.name))
            worst_mb = max(worst_mb, (mb, f.name))
        ok = ok and worst_seconds[0] <= GOAL_SECONDS and worst_mb[0] <= GOAL_MB
        print(f"hostile_{name}_worst_s: {worst_seconds[0]:.2f} (goal <= {GOAL_SECONDS}) "
              f"{worst_seconds[1]}")
        print(f"hostile_{name}_peak_rss_mb: {worst_mb[0]:.0f} (goal <= {GOAL_MB}) {worst_mb[1]}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
