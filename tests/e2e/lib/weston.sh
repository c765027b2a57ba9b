# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wayland end-to-end scripts: a scratch folder (scratch.sh) and a private headless
# Weston with a test seat (tests/e2e/tools/weston_test_seat.c) that carries the pointer and the
# keyboard.
# Input goes through the compositor like a user's: pointer focus, activation, keyboard focus.
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

fail() {
    echo "FAIL: $*"
    echo "--- program"
    cat "$tmp/app.log" 2>/dev/null || true
    echo "--- compositor"
    tail -n 30 "$tmp/weston.log" 2>/dev/null || true
    exit 1
}

# Skips (exit 77) where the compositor, Qt's Wayland platform or the test seat are missing;
# CI has them all, so there a missing part fails the test.
need_weston() {
    local missing=""
    command -v weston >/dev/null || missing="weston"
    [ -f "${QUILLO_E2E_WESTON_SEAT:-}" ] && [ -x "${QUILLO_E2E_TEST_SEAT:-}" ] ||
        missing="$missing, the test seat (libweston-10-dev at configure time)"
    local platforms
    platforms=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null)
    [ -n "$platforms" ] || missing="$missing, Qt's Wayland platform (qt6-wayland)"
    [ -z "$missing" ] && return 0
    [ "${CI:-}" = true ] && fail "missing: ${missing#, }"
    echo "SKIP: missing ${missing#, }"
    exit 77
}

# Starts a headless Weston (pixman, so clients' buffers are really read) on a socket of its own
# and points the Wayland variables at it; X11 and any platform choice are taken away.
start_weston() {
    need_weston
    export XDG_RUNTIME_DIR="$tmp/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export QUILLO_TEST_SEAT_SOCKET="$XDG_RUNTIME_DIR/test-seat"
    # No on-screen keyboard: it would take text input away from the seat's keys.
    printf '[input-method]\npath=\n' >"$tmp/weston.ini"
    weston --config="$tmp/weston.ini" --backend=headless-backend.so --use-pixman \
        --width=1280 --height=800 --socket=wayland-e2e --idle-time=0 \
        --modules="$QUILLO_E2E_WESTON_SEAT" --log="$tmp/weston.log" >/dev/null 2>&1 &
    weston_pid=$!
    for _ in $(seq 100); do
        [ -S "$QUILLO_TEST_SEAT_SOCKET" ] && [ -S "$XDG_RUNTIME_DIR/wayland-e2e" ] && break
        kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at start"
        sleep 0.1
    done
    [ -S "$QUILLO_TEST_SEAT_SOCKET" ] || fail "weston's test seat does not listen"
    export WAYLAND_DISPLAY=wayland-e2e QT_QPA_PLATFORM=wayland
    # Client-side decorations would shift the window's content by the frame; without them a
    # window's position is its content's.
    export QT_WAYLAND_DISABLE_WINDOWDECORATION=1
    unset DISPLAY
}

seat() { "$QUILLO_E2E_TEST_SEAT" "$@"; }

# Waits up to ten seconds for a mapped window whose title matches the bash pattern and sets
# win_x, win_y, win_width, win_height to its place on the compositor's screen.
wait_for_window() { # title-pattern
    local x y w h title
    for _ in $(seq 100); do
        while read -r x y w h title; do
            # shellcheck disable=SC2053
            if [[ "$title" == $1 ]]; then
                win_x=$x win_y=$y win_width=$w win_height=$h
                return 0
            fi
        done < <(seat windows 2>/dev/null || true)
        sleep 0.1
    done
    fail "no window titled '$1'; windows: $(seat windows 2>&1 | tr '\n' ';')"
}

# Whether no mapped window's title matches the bash pattern.
no_window() { # title-pattern
    local x y w h title
    while read -r x y w h title; do
        # shellcheck disable=SC2053
        [[ "$title" == $1 ]] && return 1
    done < <(seat windows 2>/dev/null || true)
    return 0
}

# Waits up to ten seconds for the keyboard focus to be on the window whose title matches.
wait_for_focus() { # title-pattern
    local focus=""
    for _ in $(seq 100); do
        focus=$(seat focus 2>/dev/null || true)
        # shellcheck disable=SC2053
        [[ "$focus" == $1 ]] && return 0
        sleep 0.1
    done
    fail "the keyboard focus is on '$focus', not on '$1'"
}

# Evdev key codes of the US layout, which Weston's keymap is by default.
declare -A key_codes=(
    [a]=30 [b]=48 [c]=46 [d]=32 [e]=18 [f]=33 [g]=34 [h]=35 [i]=23 [j]=36 [k]=37 [l]=38 [m]=50
    [n]=49 [o]=24 [p]=25 [q]=16 [r]=19 [s]=31 [t]=20 [u]=22 [v]=47 [w]=17 [x]=45 [y]=21 [z]=44
    [1]=2 [2]=3 [3]=4 [4]=5 [5]=6 [6]=7 [7]=8 [8]=9 [9]=10 [0]=11 [-]=12 [/]=53 [.]=52
    [ctrl]=29 [shift]=42 [alt]=56 [enter]=28 [escape]=1 [tab]=15 [backspace]=14
)
key_code() { # name
    local code=${key_codes[${1,,}]:-}
    [ -n "$code" ] || fail "no key code for '$1'"
    echo "$code"
}

# A command key pressed with its modifier: commands run on release, with the modifier held.
chord() { # modifier key
    local m k
    m=$(key_code "$1") k=$(key_code "$2")
    seat key "$m" 1 , key "$k" 1 , key "$k" 0 , key "$m" 0
}
press_key() { # name
    local k
    k=$(key_code "$1")
    seat key "$k" 1 , key "$k" 0
}

# Types text of letters, digits and "/.-_" in one go; capitals and "_" with Shift.
type_text() { # text
    local commands=() c code shifted i
    for ((i = 0; i < ${#1}; i++)); do
        c=${1:i:1} shifted=false
        [[ "$c" == [A-Z] ]] && shifted=true
        [ "$c" = _ ] && c=- shifted=true
        code=$(key_code "$c")
        $shifted && commands+=(key 42 1 ,)
        commands+=(key "$code" 1 , key "$code" 0 ,)
        $shifted && commands+=(key 42 0 ,)
    done
    seat "${commands[@]}"
}

# Types the path into the file dialog whose title matches, once it has the keyboard focus, and
# accepts it with Enter. A completion list that opens late takes the first Enter for itself and
# closes; the dialog then stays, and Enter is pressed again.
answer_file_dialog() { # title-pattern path
    wait_for_window "$1"
    wait_for_focus "$1"
    type_text "$2"
    for _ in 1 2 3; do
        press_key enter
        for _ in $(seq 30); do
            no_window "$1" && return 0
            sleep 0.1
        done
    done
    fail "the dialog '$1' stays open after Enter"
}

# A left-button drag in small steps, in coordinates of the window last waited for.
drag() { # x1 y1 x2 y2
    local i
    seat pointer $((win_x + $1)) $((win_y + $2)) , button 272 1
    for i in 1 2 3 4 5; do
        seat pointer $((win_x + $1 + ($3 - $1) * i / 5)) $((win_y + $2 + ($4 - $2) * i / 5))
    done
    seat button 272 0
}
