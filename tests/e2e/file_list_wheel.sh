#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Saves four pictures through the save dialog with real key events, shows the file list with
# Ctrl+F and turns the real mouse wheel over the canvas and over a combo box: from the first
# notch on, every notch moves the list one row and reloads it (the caption names the file).
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for_window "$app_pid"

caption() { xdotool getwindowname "$window"; }
wait_caption() { # expected file name
    for _ in $(seq 50); do
        case "$(caption)" in "$tmp/$1 "*) return 0 ;; esac
        sleep 0.1
    done
    fail "caption '$(caption)', expected $1"
}

focus_window
for name in a b c d; do
    chord ctrl b
    wait_for_dialog '비트맵 저장'
    answer_file_dialog "$tmp/$name.bmp"
    wait_caption "$name.bmp"
    focus_window
done

window_height() {
    xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, s, "x"); print s[2]}'
}
# Rows, newest first: d c b a; d is current. The list takes the focus as the window grows for it.
base_height=$(window_height)
chord ctrl f
for _ in $(seq 50); do
    [ "$(window_height)" -gt "$base_height" ] && break
    sleep 0.1
done
[ "$(window_height)" -gt "$base_height" ] || fail "ctrl+f: the file list is not shown"
# Over the canvas, then over the pen-width box, whose own wheel handling must not take over. The
# server delivers the move before the notches that follow it: nothing to wait for in between.
for spot in "100 100" "320 272"; do
    xdotool mousemove --window "$window" $spot
    for name in c b a; do
        xdotool click 5
        wait_caption "$name.bmp"
    done
    for name in b c d; do
        xdotool click 4
        wait_caption "$name.bmp"
    done
done
echo "PASS: every wheel notch moves the file list one row"
