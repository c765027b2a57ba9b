#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the keyboard commands with real key events on its own Xvfb display: the layouts by
# Ctrl+1/2/3, the invert effect and the tools by Shift+digit, also with a German keymap, where
# Shift makes other symbols of the digit keys; a list opened by its synthesized click; the exit.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb
setxkbmap us 2>/dev/null || true

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

wait_for_window "$app_pid"
# The server queues the focus change before the keys that follow: nothing to wait for.
focus_window

# The colours of a client-area rectangle as "#RRGGBB" lines, one a pixel.
pixels() {
    import -window "$window" -crop "$1" +repage txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | tr 'a-f' 'A-F' || true
}
# Polls until `$@` succeeds, at most 5 seconds.
until_true() {
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
width_is() { [ "$(window_width)" = "$1" ]; }
pixel_is() { [ "$(pixels "1x1+$1+$2")" = "$3" ]; }
some_black() { pixels "$1" | grep -q '#000000'; }

chord ctrl 1
until_true width_is 407 || fail "ctrl+1: width $(window_width), expected 407"
chord ctrl 3
until_true width_is 726 || fail "ctrl+3: width $(window_width), expected 726"
chord ctrl 2
until_true width_is 564 || fail "ctrl+2: width $(window_width), expected 564"

until_true pixel_is 10 10 '#FFFFFF' || fail "the canvas is not white at start"
chord shift 6
until_true pixel_is 10 10 '#000000' || fail "shift+6 did not invert the canvas"

keymap=us
# The server tells the program of the new keymap before it sends the keys that follow.
if setxkbmap de 2>/dev/null; then
    keymap=de
fi
# On the German keymap Shift+6 is "&", Shift+2 is '"': the physical key decides.
chord shift 6
until_true pixel_is 10 10 '#FFFFFF' || fail "shift+6 ($keymap) did not undo the inversion"

drag() {
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1 \
        mousemove --window "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2)) \
        mousemove --window "$window" "$3" "$4" mouseup 1
}
chord shift 2
drag 40 40 120 120
# An ellipse: its top edge is drawn, its centre is not.
until_true some_black 9x2+76+40 || fail "shift+2 ($keymap): no ellipse drawn"
pixel_is 80 80 '#FFFFFF' || fail "shift+2 ($keymap): a line instead of an ellipse"
chord shift 1
drag 200 40 280 120
until_true some_black 3x3+239+79 || fail "shift+1 ($keymap): no line drawn"

# Ctrl+P clicks the pen-style list open through the real pointer; Down and Enter choose.
windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
list_open() { [ "$(windows)" -ge 2 ]; }
list_closed() { [ "$(windows)" -eq 1 ]; }
chord ctrl p
until_true list_open || fail "ctrl+p did not open the pen-style list"
xdotool key Down Return
until_true list_closed || fail "Enter did not close the pen-style list"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
chord ctrl x
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "ctrl+x did not end the program"
app_pid=""
echo "PASS: layouts, invert, tools and lists by key ($keymap keymap)"
