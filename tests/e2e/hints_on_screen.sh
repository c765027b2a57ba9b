#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# With a tray host along the bottom edge of the screen, the tray icon's tip and the hint of a
# control near the bottom edge open above the pointer, wholly on the screen.
set -euo pipefail
program=$1
# 77: CTest reports the test as skipped, not passed (SKIP_RETURN_CODE in tests/CMakeLists.txt).
command -v trayer >/dev/null || { echo "SKIP: trayer is not installed"; exit 77; }
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/tray.sh"

screen_w=1280 screen_h=1024
start_xvfb "${screen_w}x${screen_h}x24"
start_tray bottom

start_program_in_tray ||
    fail "main window '$main' or tray icon '$icon' not shown in the tray"

# The program's visible override-redirect window other than the icon: the balloon. Its
# geometry as "x y width height" in $balloon.
balloon=""
wait_for_balloon() { # what
    local w info
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
            [ "$w" = "$main" ] || [ "$w" = "$icon" ] && continue
            info=$(xwininfo -id "$w")
            grep -q 'Override Redirect State: yes' <<<"$info" || continue
            balloon=$(awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' <<<"$info")
            return 0
        done
        sleep 0.1
    done
    import -window root "$tmp/screen.png" 2>/dev/null || true
    keep_tmp=1
    fail "no balloon for $1"
}
# Fails unless the balloon lies wholly on the screen and above the pointer's row.
check_balloon() { # what pointer-y
    local x y w h
    read -r x y w h <<<"$balloon"
    if ((x < 0 || y < 0 || x + w > screen_w || y + h > screen_h)); then
        keep_tmp=1
        import -window root "$tmp/screen.png" 2>/dev/null || true
        fail "$1: balloon at $x,$y ${w}x$h, off the ${screen_w}x$screen_h screen"
    fi
    ((y + h <= $2)) || fail "$1: balloon at $x,$y ${w}x$h is not above the pointer at y = $2"
    echo "$1: balloon at $x,$y ${w}x$h"
}

# The tray icon's tip.
xdotool mousemove --window "$icon" 10 10
sleep 0.2
xdotool mousemove --window "$icon" 12 12
wait_for_balloon "the tray icon"
eval "$(xdotool getmouselocation --shell)"
check_balloon "tray icon tip" "$Y"
# Away from the icon, the tip goes.
xdotool mousemove 100 100
for _ in $(seq 50); do
    gone=1
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        [ "$w" = "$main" ] || [ "$w" = "$icon" ] && continue
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && gone=""
    done
    [ -n "$gone" ] && break
    sleep 0.1
done

# The JPG save button's hint, with the window moved down so that the button nearly touches
# the bottom edge (no window manager: the window goes where it is put).
xdotool windowmove "$main" 300 $((screen_h - 300))
take_focus "$main" "the main window"
sleep 0.3
xdotool mousemove --window "$main" 150 290
sleep 0.2
xdotool mousemove --window "$main" 151 291
wait_for_balloon "the JPG save button"
eval "$(xdotool getmouselocation --shell)"
check_balloon "save button hint" "$Y"
echo "PASS: the tray tip and a control's hint near the bottom edge lie on the screen, above the pointer"
