#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built program beside a real tray host (trayer) and clicks its tray icon: the main
# window leaves the screen and comes back.
set -euo pipefail
program=$1
# 77: CTest reports the test as skipped, not passed (SKIP_RETURN_CODE in tests/CMakeLists.txt).
command -v trayer >/dev/null || { echo "SKIP: trayer is not installed"; exit 77; }
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb
# The icon goes to the X11 tray, not to a desktop's D-Bus notifier.
unset DBUS_SESSION_BUS_ADDRESS

trayer --edge top --align right --widthtype pixel --width 120 --height 28 >"$tmp/trayer.log" 2>&1 &
tray_pid=$!
for _ in $(seq 50); do
    xdotool search --name '^panel$' >/dev/null 2>&1 && break
    sleep 0.1
done

# Starts the program and finds its main window and its tray icon; fails when the tray host has
# not taken the icon in. A tray host that has only just started may miss the icon's request to
# dock (more so on a busy machine), so the caller starts the program again then.
start_program() {
    "$program" >"$tmp/app.log" 2>&1 &
    app_pid=$!
    main="" icon=""
    for _ in $(seq 100); do
        main=$(xdotool search --onlyvisible --pid "$app_pid" --name 'bmp' 2>/dev/null | head -n1 || true)
        # The icon: the program's mapped window named after it (its group leader is not).
        icon=""
        for w in $(xdotool search --pid "$app_pid" --name '^quillo$' 2>/dev/null || true); do
            [ "$w" = "$main" ] && continue
            xwininfo -id "$w" | grep -q IsViewable && icon=$w && break
        done
        [ -n "$main" ] && [ -n "$icon" ] && break
        sleep 0.1
    done
    [ -n "$main" ] && [ -n "$icon" ] || return 1
    for _ in $(seq 80); do
        icon_docked && return 0
        sleep 0.1
    done
    return 1
}
# Embedded: the icon's parent is the tray host's window, no longer the root window; the icon is
# viewable there (so the host has mapped it and itself), at its docked size, which takes the
# clicks at (10, 10). Until then a click may fall on the host's own window and be lost.
icon_docked() {
    local info tree
    info=$(xwininfo -id "$icon" 2>/dev/null) || return 1
    tree=$(xwininfo -id "$icon" -tree 2>/dev/null) || return 1
    grep 'Parent window id' <<<"$tree" | grep -qv 'the root window' || return 1
    grep -q 'Map State: IsViewable' <<<"$info" || return 1
    awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {exit !(w > 10 && h > 10)}' <<<"$info"
}
started=""
for _ in 1 2 3; do
    if start_program; then
        started=1
        break
    fi
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
done
if [ -z "$started" ]; then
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
