#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A whole working session with the built program under Xvfb, driven by real keys, drags, dialogs
# and the X clipboard only: draw, invert, save as JPG and BMP, start anew, reopen both files from
# the list by click and by wheel, resize, undo, copy and paste, and leave with Ctrl+X.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "$tmp/last.png" 2>/dev/null &&
        cp "$tmp/last.png" /tmp/typical_run_failure.png && echo "window shot: /tmp/typical_run_failure.png"
    cat "$tmp/app.log"
    exit 1
}

start_xvfb
unset DBUS_SESSION_BUS_ADDRESS

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" --name 'bmp' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "main window not shown"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the client origin on the screen
xdotool mousemove $((X + 200)) $((Y + 110))
# No window manager: give the window the keyboard focus ourselves, and see that it has it.
for _ in $(seq 50); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowfocus)" = "$window" ] || fail "the window does not take the keyboard focus"

# A shortcut as a hand types it: the modifier held down around the key. The server delivers the
# keys before whatever comes next, so nothing needs waiting for here.
chord() { # modifier key
    xdotool keydown "$1" keydown "$2" keyup "$2" keyup "$1"
}
title() { xdotool getwindowname "$window"; }
wait_title() { # pattern
    for _ in $(seq 100); do
        [[ "$(title)" == $1 ]] && return 0
        sleep 0.1
    done
    fail "title '$(title)', expected '$1'"
}
# The colour of one client pixel of the main window, as "r,g,b".
pixel() {
    import -window "$window" "$tmp/shot.png"
    convert "$tmp/shot.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
file_pixel() { # file x y
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
expect_pixel() { # what x y expected
    local got
    for _ in $(seq 30); do
        got=$(pixel "$2" "$3")
        [ "$got" = "$4" ] && return 0
        sleep 0.1
    done
    fail "$1: pixel ($2,$3) is $got, expected $4"
}
drag() { # x1 y1 x2 y2 (client coordinates), in small steps a moment apart, like a hand
    xdotool mousemove $((X + $1)) $((Y + $2)) mousedown 1
    local i
    for i in 1 2 3 4 5; do
        xdotool mousemove $((X + $1 + ($3 - $1) * i / 5)) $((Y + $2 + ($4 - $2) * i / 5))
        sleep 0.03
    done
    xdotool mouseup 1
}
# Types a path into the file dialog that the last command opened and accepts it.
answer_dialog() { # path
    wait_for_dialog '*저장'
    answer_file_dialog "$1"
    for _ in $(seq 100); do
        if [ -s "$1" ] && [ -z "$(windows_named "$app_pid" '*저장')" ]; then
            break
        fi
        sleep 0.1
    done
    [ -s "$1" ] || fail "nothing saved to $1"
}

# The first frame is on the screen: the canvas shows white.
expect_pixel "blank canvas" 100 30 "255,255,255"

# Draw a freehand line and, after Shift+2, an ellipse; then invert with Shift+6.
drag 20 30 180 30
expect_pixel "line" 100 30 "0,0,0"
chord shift 2
drag 220 40 380 200
# Some black in the row through the ellipse's left edge.
outline_shown() {
    import -window "$window" "$tmp/shot.png"
    [ "$(convert "$tmp/shot.png" -crop 12x1+214+120 -format '%[fx:minima.r]' info:)" = 0 ]
}
for _ in $(seq 30); do
    outline_shown && break
    sleep 0.1
done
outline_shown || fail "no ellipse outline near (220,120)"
expect_pixel "ellipse inside" 300 120 "255,255,255"
chord shift 6
expect_pixel "inverted background" 100 100 "0,0,0"
expect_pixel "inverted line" 100 30 "255,255,255"

# Save as JPG and as BMP through the real dialogs; the new title says the save is done and the
# dialog gone.
chord ctrl j
answer_dialog "$tmp/run.jpg"
wait_title "$tmp/run.jpg (400×220)"
chord ctrl b
answer_dialog "$tmp/run.bmp"
wait_title "$tmp/run.bmp (400×220)"
[ "$(identify -format '%wx%h' "$tmp/run.bmp")" = "400x220" ] || fail "BMP size"
[ "$(file_pixel "$tmp/run.bmp" 100 100)" = "0,0,0" ] || fail "BMP background"
[ "$(file_pixel "$tmp/run.bmp" 100 30)" = "255,255,255" ] || fail "BMP line"
[ "$(file_pixel "$tmp/run.bmp" 300 120)" = "0,0,0" ] || fail "BMP ellipse inside"
jpeg_line=$(file_pixel "$tmp/run.jpg" 100 30)
[ "${jpeg_line%%,*}" -gt 200 ] || fail "JPG line is $jpeg_line"

# New: a white untitled canvas (the effects are reset by hand first).
chord shift 6
chord ctrl n
wait_title "제목 없음.bmp (400×220)"
expect_pixel "new canvas" 100 30 "255,255,255"

# The file list: the BMP save stands first, the JPG save second.
chord ctrl f
for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$HEIGHT" -gt 400 ] && break
    sleep 0.1
done
[ "$HEIGHT" -gt 400 ] || fail "file list not shown (height $HEIGHT)"
xdotool mousemove $((X + 100)) $((Y + 309 + 17 + 8)) click 1
wait_title "$tmp/run.jpg (400×220)"
# The wheel turned away from the user moves up one row, to the BMP, and reloads it.
xdotool click 4
wait_title "$tmp/run.bmp (400×220)"
expect_pixel "reopened BMP" 100 30 "255,255,255"
expect_pixel "reopened BMP" 100 100 "0,0,0"
chord ctrl f
for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$HEIGHT" -lt 400 ] && break
    sleep 0.1
done
[ "$HEIGHT" -lt 400 ] || fail "file list still shown (height $HEIGHT)"

# Resize with the corner handle: 100 narrower and 50 lower.
drag 403 223 303 173
wait_title "$tmp/run.bmp (300×170)"

# Undo: a black stroke over the white line, and Esc brings the line back.
chord shift 1
drag 40 30 160 30
expect_pixel "stroke" 100 30 "0,0,0"
xdotool key Escape
expect_pixel "stroke undone" 100 30 "255,255,255"

# Copy through the real X clipboard, then paste a picture from it.
chord ctrl c
for _ in $(seq 50); do
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$' && break
    sleep 0.1
done
xclip -selection clipboard -t image/png -o >"$tmp/copied.png" || fail "no picture on the clipboard"
[ "$(identify -format '%wx%h' "$tmp/copied.png")" = "300x170" ] || fail "copied picture size"
[ "$(file_pixel "$tmp/copied.png" 100 30)" = "255,255,255" ] || fail "copied picture pixels"
convert -size 300x170 xc:red "$tmp/red.png"
xclip -selection clipboard -t image/png -i "$tmp/red.png" 2>/dev/null &
clip_pid=$!
for _ in $(seq 50); do
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$' &&
        [ "$(xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%w' - 2>/dev/null)" = 300 ] && break
    sleep 0.1
done
chord ctrl v
expect_pixel "pasted picture" 100 100 "255,0,0"

# Ctrl+X ends the program.
chord ctrl x
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "program still running after Ctrl+X"
fi
app_pid=""
echo "PASS"
