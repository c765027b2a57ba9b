# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end scripts: a scratch folder (scratch.sh) and a private Xvfb display.
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# Starts Xvfb on a free display and points DISPLAY at it; no platform choice is inherited.
# -noreset: without it the server resets when its last client disconnects (setxkbmap, xdotool),
# and a client connecting in that moment fails with "could not connect to display".
start_xvfb() { # [screen geometry] [further Xvfb options...]
    local screen=${1:-1280x800x24}
    [ $# -gt 0 ] && shift
    exec 3>"$tmp/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$tmp/display")"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# Ends the test as failed, with the program's output.
fail() {
    echo "FAIL: $*"
    cat "$tmp/app.log" 2>/dev/null || true
    exit 1
}

# Waits for the program's first visible window and puts its id in $window.
wait_for_window() { # pid
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "no window"
}

# No window manager: gives a window the keyboard focus ourselves, and sees that it has it.
take_focus() { # window-id what
    for _ in $(seq 50); do
        xdotool windowfocus "$1" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2 does not take the keyboard focus"
}
focus_window() { take_focus "$window" "the window"; }

# The main window's width; the layout shows as it: 407 minimum, 564 basic, 726 expanded.
window_width() {
    xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, s, "x"); print s[1]}'
}

# A command key pressed with its modifier: commands run on release, with the modifier still held.
chord() {
    xdotool keydown "$1" keydown "$2" keyup "$2" keyup "$1"
}

# The visible windows of the program whose titles match a bash pattern (xdotool's own --name
# also matches windows whose titles do not).
windows_named() { # pid title-pattern
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        # shellcheck disable=SC2053
        [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == $2 ]] && echo "$w"
    done
    return 0
}

# Waits for the program's visible window whose title matches the bash pattern, up to ten
# seconds, and puts its id in $dialog.
wait_for_dialog() { # title-pattern
    dialog=""
    for _ in $(seq 100); do
        dialog=$(windows_named "$app_pid" "$1" | head -n1)
        [ -n "$dialog" ] && return 0
        sleep 0.1
    done
    fail "no window titled '$1'"
}

# Gives $dialog the keyboard focus and sees that it has it. A dialog is visible a while before a
# slow build hands it the focus; keys sent in that while go elsewhere and are lost.
focus_dialog() { take_focus "$dialog" "the dialog"; }

# The text of the focused line edit of $dialog, read back through the clipboard. A marker goes
# there first, so that a copy not yet made, or lost, never reads as an earlier text; the marker's
# owner ends when the program takes the clipboard over, or with the display.
dialog_text() {
    local marker="nothing copied" got=""
    printf '%s' "$marker" | xclip -selection clipboard -i >/dev/null 2>&1
    xdotool key --clearmodifiers ctrl+a ctrl+c
    for _ in $(seq 30); do
        got=$(timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
        [ "$got" != "$marker" ] && break
        sleep 0.1
    done
    printf '%s' "$got"
}

# Makes the file name box of $dialog hold the text, typing it again until it reads back whole,
# and accepts it with Enter: a key lost on a busy machine then shows as a retry, not as a file
# saved under a wrong name.
answer_file_dialog() { # text
    local got="" answered=false
    for _ in $(seq 10); do
        # A dialog slower to close than dialog_closes waits has taken the answer after all.
        $answered && dialog_closes && return 0
        focus_dialog
        got=$(dialog_text)
        if [ "$got" = "$1" ]; then
            xdotool key Return
            answered=true
            # A completion list that opened late takes the Enter for itself: the dialog stays,
            # and the name is checked and accepted again.
            dialog_closes && return 0
            continue
        fi
        xdotool key --clearmodifiers ctrl+a
        xdotool type --delay 5 "$1"
    done
    fail "the file dialog holds '$got' after typing '$1'"
}

# Whether $dialog is gone from the screen within three seconds.
dialog_closes() {
    local w
    for _ in $(seq 30); do
        w=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -x "$dialog" || true)
        [ -z "$w" ] && return 0
        sleep 0.1
    done
    return 1
}
