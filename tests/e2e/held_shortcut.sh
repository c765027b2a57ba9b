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
focus_window
sleep 0.2

# Every width the window takes while `$1` seconds pass, one a line.
widths_during() {
    local end=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$end" ]; do
        window_width
        sleep 0.05
    done | uniq
}

[ "$(window_width)" = 564 ] || fail "the basic layout is not there at start: width $(window_width)"
xdotool keydown ctrl keydown m
held=$(widths_during 3)
xdotool keyup m keyup ctrl
after=$(widths_during 2)
[ "$held" = 564 ] || fail "the layout changed while the key was held: $(echo $held)"
[ "$after" = "$(printf '564\n726')" ] || [ "$after" = 726 ] ||
    fail "not one layout change at the release: $(echo $after)"
echo "PASS: held Ctrl+M changed the layout once, at the release"
