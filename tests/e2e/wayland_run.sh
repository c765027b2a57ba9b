#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Quillo on Wayland without X11, in a headless Weston driven through its seat: the window
# shows, a stroke drawn with the pointer lands in the BMP saved through the real dialog, the
# title follows; the magnifier, the size handle and the About box's drag do without what
# Wayland forbids, and the program says so; Ctrl+X ends it. Then, with X11 offered beside
# Wayland, Quillo takes X11.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/weston.sh"

start_weston

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for_window '제목 없음.bmp (400×220)'
wait_for_focus '제목 없음.bmp (400×220)'

# A freehand line across the canvas, in window coordinates.
drag 20 30 180 30

# Save it as BMP through the dialog; the name box has the keyboard focus when the dialog opens.
chord ctrl b
answer_file_dialog '*저장' "$tmp/wayland.bmp"
wait_for_window "$tmp/wayland.bmp (400×220)"
[ -s "$tmp/wayland.bmp" ] || fail "nothing saved to $tmp/wayland.bmp"

pixel() { # file x y
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
[ "$(identify -format '%wx%h' "$tmp/wayland.bmp")" = "400x220" ] || fail "BMP size"
[ "$(pixel "$tmp/wayland.bmp" 100 30)" = "0,0,0" ] || fail "the stroke is not in the BMP"
[ "$(pixel "$tmp/wayland.bmp" 100 100)" = "255,255,255" ] || fail "BMP background"

# What Wayland forbids: the expanded layout starts the magnifier, which cannot read the screen
# and whose start would nudge the pointer, and a drag of the size handle past the largest canvas
# would put the pointer back. Everything else goes on; the program says once, in its own words,
# what it does without, and never asks Wayland for it (Qt would warn at every attempt).
wait_for_focus "$tmp/wayland.bmp (400×220)"
chord ctrl m
for _ in $(seq 100); do
    wait_for_window "$tmp/wayland.bmp (400×220)"
    [ "$win_width" = 726 ] && break
    sleep 0.1
done
[ "$win_width" = 726 ] || fail "the expanded layout is $win_width wide"
drag 403 223 440 250
wait_for_window "$tmp/wayland.bmp (400×220)"
drag 403 223 303 173
wait_for_window "$tmp/wayland.bmp (300×170)"
for notice in '포인터를 옮길 수 없어' '돋보기는 Quillo의 창만'; do
    [ "$(grep -c "^quillo: Wayland에서는 .*$notice" "$tmp/app.log")" = 1 ] ||
        fail "the program does not say once that '$notice'"
done

# The About box moves with a drag, the compositor doing the moving.
about_box() { seat windows | awk '$3 == 334 && $4 == 224 {print $1, $2}' | head -n1; }
chord ctrl a
about=""
for _ in $(seq 100); do
    about=$(about_box)
    [ -n "$about" ] && break
    sleep 0.1
done
[ -n "$about" ] || fail "no About box; windows: $(seat windows | tr '\n' ';')"
# The box asks the compositor to move it when the press reaches it, which on a loaded machine
# (the sanitizers) may come after a quick release, and the compositor then refuses: the button
# is held until the compositor has taken the pointer for the move.
read -r win_x win_y <<<"$about"
seat pointer $((win_x + 100)) $((win_y + 100)) , button 272 1
for _ in $(seq 100); do
    [ "$(seat grab)" = grabbed ] && break
    sleep 0.1
done
[ "$(seat grab)" = grabbed ] || fail "a press on the About box does not start a move"
for i in 1 2 3 4 5; do
    seat pointer $((win_x + 100 + 12 * i)) $((win_y + 100 + 6 * i))
done
seat button 272 0
moved=""
for _ in $(seq 50); do
    moved=$(about_box)
    [ "$moved" = "$((win_x + 60)) $((win_y + 30))" ] && break
    sleep 0.1
done
[ "$moved" = "$((win_x + 60)) $((win_y + 30))" ] || fail "the About box went from $about to $moved"
press_key escape
for _ in $(seq 50); do
    [ -z "$(about_box)" ] && break
    sleep 0.1
done
[ -z "$(about_box)" ] || fail "Esc does not close the About box"

if grep -q 'not possible on wayland' "$tmp/app.log"; then
    fail "the program asked Wayland for something it forbids"
fi

wait_for_focus "$tmp/wayland.bmp (300×170)"
chord ctrl x
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "program still running after Ctrl+X"
wait "$app_pid" || fail "the program exited with $?"
app_pid=""

# A session that offers X11 too: the program connects to the X server, not to Weston.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
unset QT_QPA_PLATFORM
DISPLAY=":$(head -n1 "$tmp/display")" "$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
x_window=""
for _ in $(seq 100); do
    x_window=$(DISPLAY=":$(head -n1 "$tmp/display")" xdotool search --onlyvisible --pid "$app_pid" \
        2>/dev/null | head -n1 || true)
    [ -n "$x_window" ] && break
    sleep 0.1
done
[ -n "$x_window" ] || fail "with X11 and Wayland offered, no window on X11"
no_window '제목 없음.bmp*' || fail "with X11 and Wayland offered, a window on Wayland"
kill "$xvfb_pid" 2>/dev/null || true
echo "PASS"
