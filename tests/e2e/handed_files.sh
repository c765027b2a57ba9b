#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures handed to the built program under Xvfb: the command line's usage, version and refusals,
# a file argument (picture and caption), one named like an option after "--", a missing one (the
# error, then the usual window), and a file dropped on the canvas from a drag source of our own.
set -euo pipefail
program=$1
drag_source=${QUILLO_E2E_DRAG_SOURCE:-$(dirname "$program")/tests/e2e_drag_source}
source "$(dirname "$0")/lib/xvfb.sh"

fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window root "$tmp/last.png" 2>/dev/null &&
        cp "$tmp/last.png" /tmp/handed_files_failure.png && echo "screen shot: /tmp/handed_files_failure.png"
    cat "$tmp/app.log" 2>/dev/null || true
    exit 1
}

# The usage and the version need no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) || fail "--help exits with $?"
[[ "$out" == 사용법:\ quillo* ]] || fail "--help prints '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version exits with $?"
[[ "$out" =~ ^quillo\ [0-9] ]] || fail "--version prints '$out'"

start_xvfb
status=0
"$program" --no-such-option >"$tmp/out.log" 2>"$tmp/err.log" || status=$?
[ "$status" = 2 ] || fail "an unknown option exits with $status, expected 2"
grep -qxF "quillo: 알 수 없는 옵션입니다: --no-such-option" "$tmp/err.log" ||
    fail "an unknown option says: $(cat "$tmp/err.log")"
grep -q '^사용법: quillo' "$tmp/err.log" || fail "an unknown option prints no usage: $(cat "$tmp/err.log")"
# A folder is refused by name, without a window or a display.
status=0
env -u DISPLAY "$program" "$tmp" >"$tmp/out.log" 2>"$tmp/err.log" || status=$?
[ "$status" = 2 ] || fail "a folder exits with $status, expected 2"
grep -qxF "quillo: \"$tmp\"은(는) 파일이 아니라 폴더입니다." "$tmp/err.log" ||
    fail "a folder says: $(cat "$tmp/err.log")"
# Qt's own options stay usable.
out=$("$program" -platform offscreen --version) || fail "-platform offscreen --version exits with $?"

# The first such window, waiting for it up to ten seconds; nothing when none comes.
find_window() { # pid title-pattern
    local w
    for _ in $(seq 100); do
        w=$(windows_named "$1" "$2" | head -n1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
}
pixel() { # window x y
    import -window "$1" "$tmp/shot.png"
    convert "$tmp/shot.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
# Whether the window's pixel shows the colour within five seconds.
pixel_becomes() { # window x y colour
    for _ in $(seq 50); do
        [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to five seconds for the drag source to print a line matching the pattern last of its
# kind (the lines that start with the pattern's first word).
drag_source_says() { # pattern
    local kind=${1%% *}
    for _ in $(seq 50); do
        grep "^$kind " "$tmp/drag.log" | tail -n1 | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}
stop_program() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# A file argument: the picture, larger than the canvas, opens at canvas size.
picture="$tmp/빨강 그림.bmp"
convert -size 600x300 xc:'#ff0000' -type TrueColor "BMP3:$picture"
(cd "$tmp" && exec "$program" "빨강 그림.bmp") >"$tmp/app.log" 2>&1 &
app_pid=$!
window=$(find_window "$app_pid" '*그림*')
[ -n "$window" ] || fail "no window with the picture's name"
title=$(xdotool getwindowname "$window")
[ "$title" = "$picture (400×220)" ] || fail "title '$title', expected '$picture (400×220)'"
pixel_becomes "$window" 390 210 "255,0,0" ||
    fail "the canvas does not show the picture: $(pixel "$window" 390 210)"
stop_program

# After "--" a name that looks like an option is a file.
cp "$picture" "$tmp/--help.bmp"
(cd "$tmp" && exec "$program" -- --help.bmp) >"$tmp/app.log" 2>&1 &
app_pid=$!
window=$(find_window "$app_pid" '*--help.bmp (400×220)')
[ -n "$window" ] || fail "-- --help.bmp does not open the file"
stop_program

# A missing file: the error first, then the usual window.
"$program" "$tmp/missing.bmp" >"$tmp/app.log" 2>&1 &
app_pid=$!
box=$(find_window "$app_pid" 'Quillo - *')
[ -n "$box" ] || fail "no error box for a missing file"
# Its one button sits at the bottom right. A click the box is not ready for yet is lost, so click
# again while the box stays.
eval "$(xdotool getwindowgeometry --shell "$box")"
for _ in $(seq 10); do
    xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 23)) click 1
    for _ in $(seq 20); do
        [ -z "$(windows_named "$app_pid" 'Quillo - *')" ] && break 2
        sleep 0.1
    done
done
window=$(find_window "$app_pid" '제목 없음.bmp*')
[ -n "$window" ] || fail "no usual window after the error"
for _ in $(seq 50); do
    [ -z "$(windows_named "$app_pid" 'Quillo - *')" ] && break
    sleep 0.1
done
[ -z "$(windows_named "$app_pid" 'Quillo - *')" ] ||
    fail "the error box stays after its button is clicked"
stop_program

# A drop: a file dragged from another program onto the canvas opens there.
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
window=$(find_window "$app_pid" '제목 없음.bmp*')
[ -n "$window" ] || fail "main window not shown"
"$drag_source" "$picture" >"$tmp/drag.log" 2>&1 &
clip_pid=$! # stopped at the end like the program
source_window=$(find_window "$clip_pid" 'drag source')
[ -n "$source_window" ] || fail "the drag source shows no window"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the main window's origin
xdotool mousemove 60 40 mousedown 1
drag_source_says "drag started" || fail "the press on the drag source starts no drag"
# Over to the canvas in steps, as a hand moves.
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((60 + (X + 200 - 60) * step / 8)) $((40 + (Y + 110 - 40) * step / 8))
    sleep 0.1
done
# Let go once the canvas has answered that it takes the drag as a copy.
drag_source_says "target action 1" ||
    { cat "$tmp/drag.log"; fail "the canvas does not take the drag"; }
xdotool mouseup 1
for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$window")" = "$picture (400×220)" ] && break
    sleep 0.1
done
title=$(xdotool getwindowname "$window")
[ "$title" = "$picture (400×220)" ] || { cat "$tmp/drag.log"; fail "after the drop the title is '$title'"; }
grep -q "drop action 1" "$tmp/drag.log" || fail "the drop was not a copy: $(cat "$tmp/drag.log")"
[ -f "$picture" ] || fail "the dropped file is gone"
pixel_becomes "$window" 390 210 "255,0,0" || fail "the canvas does not show the dropped picture"
echo "PASS: usage, version, refusals; file argument; file after --; missing file; drop"
