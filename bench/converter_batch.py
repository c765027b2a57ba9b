#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Converts the shared metafile corpus to SVG and to PDF in one process each side, as a user
converting a folder would: `metafile-render --output-dir` against LibreOffice's headless
`soffice --convert-to`, the same files in the same run, repetitions interleaved. Prints, per
format, the median wall time and the median peak memory of each side and their ratios, with
their goals.

Peak memory is that of the whole process tree (LibreOffice's script starts soffice.bin): the
larger of the tree's largest process (wait4's rusage, exact) and the sum of its processes'
resident memory sampled every 10 ms.

Usage: bench/converter_batch.py BUILD-DIR [REPETITIONS]
       (QUILLO_METAFILE_CORPUS names another corpus folder)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FORMATS = ["svg", "pdf"]
TIME_GOAL = 0.5    # at most half LibreOffice's time
MEMORY_GOAL = 1.0  # in no more memory
REPETITIONS = 5
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


def tree_rss_kb(root):
    """The resident memory of root and its descendants, in KiB, from /proc."""
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/statm") as f:
                total += int(f.read().split()[1]) * PAGE_KB
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    todo.extend(int(child) for child in f.read().split())
        except (OSError, IndexError, ValueError):
            continue  # gone meanwhile
    return total


def measure(command):
    """Wall seconds, peak MB of the process tree and exit status of one run of command."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sampled = [0]
    done = threading.Event()

    def sample():
        while not done.wait(0.01):
            sampled[0] = max(sampled[0], tree_rss_kb(child.pid))

    sampler = threading.Thread(target=sample)
    sampler.start()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    done.set()
    sampler.join()
    return seconds, max(usage.ru_maxrss, sampled[0]) / 1024, os.waitstatus_to_exitcode(status)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    repetitions = int(sys.argv[2]) if len(sys.argv) == 3 else REPETITIONS
    root = pathlib.Path(__file__).resolve().parent.parent
    corpus = pathlib.Path(os.environ.get("QUILLO_METAFILE_CORPUS",
                                         root.parent / "shared" / "corpus" / "metafiles"))
    files = sorted(str(p) for p in corpus.iterdir() if p.suffix.lower() in (".emf", ".wmf"))
    soffice = shutil.which("soffice")
    if not files or not soffice:
        print(f"converter_batch: not measured ({'no corpus in ' + str(corpus) if not files else 'no soffice'})")
        return 1
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    ok = True
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        # A profile of its own, made and warmed by one conversion before anything is timed.
        profile = f"-env:UserInstallation={(scratch / 'profile').as_uri()}"
        warm = scratch / "warm"
        subprocess.run([soffice, profile, "--headless", "--convert-to", "svg", "--outdir",
                        str(warm), files[0]], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        sides = {
            "quillo": lambda fmt, out: [str(build / "metafile-render"), "--output-dir", str(out),
                                        "--format", fmt, *files],
            "libreoffice": lambda fmt, out: [soffice, profile, "--headless", "--convert-to", fmt,
                                             "--outdir", str(out), *files],
        }
        for fmt in FORMATS:
            runs = {side: [] for side in sides}
            written = {}
            for repetition in range(repetitions):
                # Each side goes first in turn, so that both see the same machine.
                order = list(sides) if repetition % 2 == 0 else list(reversed(sides))
                for side in order:
                    out = scratch / f"{side}-{fmt}"
                    seconds, mb, status = measure(sides[side](fmt, out))
                    if status != 0 and side == "quillo":
                        print(f"  metafile-render ended with status {status}", file=sys.stderr)
                    runs[side].append((seconds, mb))
                    written[side] = len(list(out.glob(f"*.{fmt}")))
                    shutil.rmtree(out, ignore_errors=True)
            ours, theirs = ([statistics.median(r[i] for r in runs[side]) for i in (0, 1)]
                            for side in ("quillo", "libreoffice"))
            time_ratio, memory_ratio = ours[0] / theirs[0], ours[1] / theirs[1]
            ok = ok and time_ratio <= TIME_GOAL and memory_ratio <= MEMORY_GOAL
            print(f"converter_batch_{fmt}_time_vs_libreoffice: {time_ratio:.2f} "
                  f"(goal <= {TIME_GOAL}) {ours[0]:.2f} s vs {theirs[0]:.2f} s")
            print(f"converter_batch_{fmt}_peak_rss_vs_libreoffice: {memory_ratio:.2f} "
                  f"(goal <= {MEMORY_GOAL}) {ours[1]:.0f} MB vs {theirs[1]:.0f} MB")
            print(f"converter_batch_{fmt}_files_written: {written['quillo']} vs "
                  f"{written['libreoffice']} of {len(files)}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
