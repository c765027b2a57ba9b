#!/usr/bin/env bash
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

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

main="" icon=""
for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --pid "$app_pid" --name 'bmp' 2>/dev/null | head -n1 || true)
    # The embedded icon: the program's mapped window named after it (its group leader is not).
    icon=""
    for w in $(xdotool search --pid "$app_pid" --name '^quillo$' 2>/dev/null || true); do
        [ "$w" = "$main" ] && continue
        xwininfo -id "$w" | grep -q IsViewable && icon=$w && break
    done
    [ -n "$main" ] && [ -n "$icon" ] && break
    sleep 0.1
done
if [ -z "$main" ] || [ -z "$icon" ]; then
    echo "FAIL: main window '$main' or tray icon '$icon' not shown"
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
    xwininfo -id "$icon" -tree | grep -E 'Parent|geometry|Map State' || true
    cat "$tmp/trayer.log"
    cat "$tmp/app.log"
    exit 1
}
click_icon() { xdotool mousemove --window "$icon" 10 10 click "$1"; }

wait_for_state IsViewable
# Wait until the tray host has taken the icon in (its parent is no longer the root window), and
# give it a moment more to finish embedding: a busy machine is slow at it.
for _ in $(seq 100); do
    xwininfo -id "$icon" -tree | grep 'Parent window id' | grep -qv 'the root window' && break
    sleep 0.1
done
sleep 1
# Clicks further apart than a double click.
click_icon 1
wait_for_state IsUnMapped
# The icon stays in the tray while the program hides there.
xwininfo -id "$icon" | grep -q IsViewable || { echo "FAIL: tray icon gone"; exit 1; }
sleep 0.7
click_icon 1
wait_for_state IsViewable
sleep 0.7
# A double click toggles once.
xdotool mousemove --window "$icon" 10 10 click --repeat 2 --delay 60 1
wait_for_state IsUnMapped
sleep 0.7
wait_for_state IsUnMapped
click_icon 1
wait_for_state IsViewable
sleep 0.7
# Middle and right clicks do not toggle.
click_icon 2
sleep 0.7
wait_for_state IsViewable
click_icon 3
sleep 0.7
wait_for_state IsViewable
kill -0 "$app_pid" || { echo "FAIL: program ended"; exit 1; }
echo "PASS: the tray icon hides and shows the main window"
