# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end scripts that need the X11 tray, after xvfb.sh: a tray host (trayer)
# and the program with its icon docked in it.

# Starts the tray host along an edge of the screen (top or bottom) and waits for its panel.
start_tray() { # edge
    # The icon goes to the X11 tray, not to a desktop's D-Bus notifier.
    unset DBUS_SESSION_BUS_ADDRESS
    trayer --edge "$1" --align right --widthtype pixel --width 120 --height 28 \
        >"$tmp/trayer.log" 2>&1 &
    tray_pid=$!
    for _ in $(seq 50); do
        xdotool search --name '^panel$' >/dev/null 2>&1 && break
        sleep 0.1
    done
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

# Starts the program and finds its main window and its tray icon ($app_pid, $main, $icon);
# fails when the tray host has not taken the icon in.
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

# Starts the program with its icon docked. A tray host that has only just started may miss the
# icon's request to dock (more so on a busy machine), so the program is started again then, up
# to three times; false when it never docks.
start_program_in_tray() {
    for _ in 1 2 3; do
        start_program && return 0
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    done
    return 1
}
