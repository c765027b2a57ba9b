#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds Ctrl+M down for three seconds with real key events, while the X server repeats the key
# as release and press pairs: the layout changes once, when the key is let go.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb
setxkbmap us 2>/dev/null || true
# The server's own key repeat, as a desktop has it: after 300 ms, 30 a second.
xset r on 2>/dev/null || true
xset r rate 300 30 2>/dev/null || true

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

wait_for_window "$app_pid"
# The server queues the focus change before the keys that follow: nothing to wait for.
focus_window

# Every width the window takes while `$1` seconds pass, one a line: the samples of a key held as
# long as a hand holds it, so that the server repeats it.
widths_during() {
    local end=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$end" ]; do
        window_width
        sleep 0.05
    done | uniq
}
# Every width the window takes until it is `$1`, one a line, for at most five seconds.
widths_until() {
    local end=$((SECONDS + 5)) width
    while :; do
        width=$(window_width)
        echo "$width"
        if [ "$width" = "$1" ] || [ "$SECONDS" -ge "$end" ]; then break; fi
        sleep 0.05
    done | uniq
}

[ "$(window_width)" = 564 ] || fail "the basic layout is not there at start: width $(window_width)"
xdotool keydown ctrl keydown m
held=$(widths_during 3)
xdotool keyup m keyup ctrl
after=$(widths_until 726)
[ "$held" = 564 ] || fail "the layout changed while the key was held: $(echo $held)"
[ "$after" = "$(printf '564\n726')" ] || [ "$after" = 726 ] ||
    fail "not one layout change at the release: $(echo $after)"
# Nothing more comes of the hold: a later command's layout follows the expanded one directly.
chord ctrl 1
later=$(widths_until 407)
[ "$later" = "$(printf '726\n407')" ] || [ "$later" = 407 ] ||
    fail "the layout changed again after the release: $(echo $later)"
echo "PASS: held Ctrl+M changed the layout once, at the release"
