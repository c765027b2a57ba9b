#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts a pattern of coloured squares on the root window of its own Xvfb display and runs the
# magnifier's X11 test program over it: the magnifier reads the real screen.
set -euo pipefail
program=$1
test_program="$(dirname "$program")/tests/tst_magnifier_x11"
source "$(dirname "$0")/lib/xvfb.sh"

if [ ! -x "$test_program" ]; then
    echo "FAIL: $test_program not built"
    exit 1
fi

start_xvfb

# 10 × 10 squares, colour (column + 3 × row) mod 5; one 50 × 50 period, tiled over the root.
awk 'BEGIN {
    print "P3\n50 50\n255"
    split("255 0 0|0 0 255|255 255 0|0 128 0|0 255 255", colours, "|")
    for (y = 0; y < 50; y++)
        for (x = 0; x < 50; x++)
            print colours[(int(x / 10) + 3 * int(y / 10)) % 5 + 1]
}' >"$tmp/pattern.ppm"
display -window root "$tmp/pattern.ppm" || true

# In sanitizer builds: the xcb platform's D-Bus connection is never freed, which is not ours.
printf 'leak:libdbus-1.so\n' >"$tmp/lsan.supp"
export LSAN_OPTIONS="suppressions=$tmp/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
QT_QPA_PLATFORM=xcb QUILLO_ROOT_PATTERN=1 "$test_program" || status=$?
# The program skips (77) only without the X server and the pattern, which this script provides.
if [ "$status" -eq 77 ]; then
    echo "FAIL: $test_program skipped under Xvfb"
    exit 1
fi
exit "$status"
