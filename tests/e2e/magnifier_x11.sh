#!/usr/bin/env bash
# Puts a pattern of coloured squares on the root window of its own Xvfb display and runs the
# magnifier's X11 test program over it: the magnifier reads the real screen.
set -euo pipefail
program=$1
test_program="$(dirname "$program")/tests/tst_magnifier_x11"
tmp=$(mktemp -d)
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

if [ ! -x "$test_program" ]; then
    echo "FAIL: $test_program not built"
    exit 1
fi

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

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

QT_QPA_PLATFORM=xcb QUILLO_ROOT_PATTERN=1 "$test_program"
