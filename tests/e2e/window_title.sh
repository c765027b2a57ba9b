#!/usr/bin/env bash
# Starts the built program on its own Xvfb display and reads the main window's title.
set -euo pipefail
program=$1
tmp=$(mktemp -d)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

expected="제목 없음.bmp (400×220)"
title=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ]; then
        title=$(xdotool getwindowname "$window")
        [ "$title" = "$expected" ] && break
    fi
    sleep 0.1
done
if [ "$title" != "$expected" ]; then
    echo "FAIL: window title '$title', expected '$expected'"
    cat "$tmp/app.log"
    exit 1
fi
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
if [ "$geometry" != "564x309" ]; then
    echo "FAIL: client size $geometry, expected 564x309"
    exit 1
fi
echo "PASS: title '$title', size $geometry"
