#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The open dialog with real key events: the second open starts at the file chosen the first
# time, and a name typed with its completion list open and Enter closes the dialog and the
# list together, so that nothing of the dialog stays on the screen.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"

start_xvfb
# Two pictures whose names share a beginning.
for name in apple apricot; do
    printf 'BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00' \
        >"$tmp/$name.bmp"
done
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for_window "$app_pid"

windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
wait_caption() { # expected file name
    for _ in $(seq 50); do
        case "$(xdotool getwindowname "$window")" in "$tmp/$1 "*) return 0 ;; esac
        sleep 0.1
    done
    fail "caption '$(xdotool getwindowname "$window")', expected $1"
}
# Ctrl+O shows the open menu; A chooses the canvas-size open, which shows the dialog.
open_dialog() {
    focus_window
    chord ctrl o
    for _ in $(seq 50); do
        [ "$(windows)" -ge 2 ] && break
        sleep 0.1
    done
    [ "$(windows)" -ge 2 ] || fail "ctrl+o showed no open menu"
    xdotool key a
    wait_for_dialog '그림판 크기*'
    focus_dialog
}

open_dialog
answer_file_dialog "$tmp/apple.bmp"
wait_caption apple.bmp

open_dialog
xdotool key ctrl+a
xdotool type --delay 150 "apr"
for _ in $(seq 50); do
    [ "$(windows)" -ge 3 ] && break
    sleep 0.1
done
[ "$(windows)" -ge 3 ] || fail "no completion list for a name typed in the dialog's folder"
xdotool type --delay 50 "icot.bmp"
answer_file_dialog "apricot.bmp"
wait_caption apricot.bmp
for _ in $(seq 50); do
    [ "$(windows)" = 1 ] && break
    sleep 0.1
done
[ "$(windows)" = 1 ] || fail "$(windows) windows left on the screen after the dialog closed"
echo "PASS: the open dialog starts at the last choice and closes with its completion list"
