#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built program beside a real tray host (trayer) and clicks its tray icon: the main
# window leaves the screen and comes back.
set -euo pipefail
program=$1
# 77: CTest reports the test as skipped, not passed (SKIP_RETURN_CODE in tests/CMakeLists.txt).
command -v trayer >/dev/null || { echo "SKIP: trayer is not installed"; exit 77; }
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/tray.sh"

start_xvfb
start_tray top

if ! start_program_in_tray; then
    echo "FAIL: main window '$main' or tray icon '$icon' not shown in the tray"
    [ -n "$icon" ] && xwininfo -id "$icon" -tree | grep -E 'Parent|Map State' || true
    cat "$tmp/trayer.log"
    cat "$tmp/app.log"
    exit 1
fi

map_state() { xwininfo -id "$main" | awk '/Map State/ {print $3}'; }
wait_for_state() { # expected state
    for _ in $(seq 100); do
        [ "$(map_state)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "FAIL: main window is $(map_state), expected $1"
    cat "$tmp/trayer.log"
    cat "$tmp/app.log"
    exit 1
}
click_icon() { xdotool mousemove --window "$icon" 10 10 click "$1"; }
# The icon's menu: a window of the program that is neither the main window nor the icon.
wait_for_menu() {
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid "$app_pid" --name '' 2>/dev/null || true); do
            [ "$w" = "$main" ] || [ "$w" = "$icon" ] || return 0
        done
        sleep 0.1
    done
    echo "FAIL: the icon's menu is not shown"
    exit 1
}

wait_for_state IsViewable
click_icon 1
wait_for_state IsUnMapped
# The icon stays in the tray while the program hides there.
xwininfo -id "$icon" | grep -q IsViewable || { echo "FAIL: tray icon gone"; exit 1; }
# A middle click does not toggle: the left click after it (never a double click with a click of
# another button) shows the window again.
click_icon 2
click_icon 1
wait_for_state IsViewable
# A double click toggles once: the window stays hidden until the next single click shows it.
click_icon 2
xdotool mousemove --window "$icon" 10 10 click --repeat 2 --delay 60 1
wait_for_state IsUnMapped
click_icon 2
click_icon 1
wait_for_state IsViewable
# A right click opens the menu and does not toggle either.
click_icon 3
wait_for_menu
wait_for_state IsViewable
kill -0 "$app_pid" || { echo "FAIL: program ended"; exit 1; }
xdotool key Escape # the right click's menu

# Hidden in the tray, the exit item of the icon's menu ends the program with status 0.
click_icon 1
wait_for_state IsUnMapped
click_icon 3
wait_for_menu
xdotool key x
for _ in $(seq 30); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && { echo "FAIL: still running after the tray menu's exit"; exit 1; }
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; cat "$tmp/app.log"; exit 1; }
echo "PASS: the tray icon hides and shows the main window; its menu's exit ends the program"
