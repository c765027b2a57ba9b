#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built program on its own Xvfb display and reads the main window's title.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb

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
