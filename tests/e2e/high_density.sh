#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the built program at the scale factors 1.25, 1.5 and 2 on its own Xvfb display and checks
# screenshots: the window is the client size times the factor, the canvas fills exactly its
# scaled rectangle, a check box answers a click at its scaled place, and the canvas pixels stay
# crisp (only pure black and white, no smoothed grey at the line or at the canvas edge).
# Screenshots of a failed run are kept and their folder is printed.
set -euo pipefail
program=$1
source "$(dirname "$0")/lib/xvfb.sh"
fail() {
    echo "FAIL (QT_SCALE_FACTOR=$factor): $*"
    keep_tmp=1
    cat "$tmp/app-$factor.log" 2>/dev/null || true
    exit 1
}

start_xvfb 1600x1000x24
unset QT_SCREEN_SCALE_FACTORS QT_SCALE_FACTOR_ROUNDING_POLICY
unset QT_ENABLE_HIGHDPI_SCALING QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI

# Logical length times the factor, rounded half up as Qt rounds sizes.
scaled() { awk -v v="$1" -v f="$factor" 'BEGIN { printf "%d", int(v * f + 0.5) }'; }

# Counts of "#RRGGBB" colours in a region WxH+X+Y of the last screenshot, as "count colour" lines.
histogram() {
    convert "$shot" -crop "$1" +repage -depth 8 -format %c histogram:info:- |
        awk '{ sub(":", "", $1); for (i = 2; i <= NF; ++i) if ($i ~ /^#/) { print $1, $i; break } }'
}
count_of() { # region colour
    histogram "$1" | awk -v c="$2" '$2 == c { n += $1 } END { print n + 0 }'
}

screenshot() { # name
    shot="$tmp/$factor-$1.png"
    import -window "$window" "$shot"
}

# Retakes the screenshot until the pixel at native (x, y) has the colour, for up to 5 s.
wait_for_pixel() { # name x y colour
    for _ in $(seq 50); do
        screenshot "$1"
        [ "#$(convert "$shot" -depth 8 -format "%[hex:p{$2,$3}]" info:)" = "$4" ] && return 0
        sleep 0.1
    done
    fail "pixel ($2, $3) of screenshot $shot never became $4"
}

# Every pixel of the canvas rectangle is pure black or white, the line is there at about its
# scaled area, and the first column right of the canvas and the first row below it are no
# longer canvas.
check_canvas() { # line colour
    local other=$([ "$1" = "#000000" ] && echo "#FFFFFF" || echo "#000000")
    local stray
    stray=$(histogram "${canvas_w}x${canvas_h}+0+0" | awk -v a="$1" -v b="$other" \
        '$2 != a && $2 != b { n += $1; c = c " " $2 } END { if (n) print n " pixels:" c }')
    [ -z "$stray" ] || fail "canvas not crisp, smoothed colours in $shot: $stray"
    local line
    line=$(count_of "${canvas_w}x${canvas_h}+0+0" "$1")
    local low high
    low=$(awk -v f="$factor" -v n="$line_pixels" 'BEGIN { printf "%d", n * f * f * 0.6 }')
    high=$(awk -v f="$factor" -v n="$line_pixels" 'BEGIN { printf "%d", n * f * f * 1.4 + 4 }')
    [ "$line" -ge "$low" ] && [ "$line" -le "$high" ] ||
        fail "the line covers $line device pixels in $shot, expected $low to $high"
    local column row
    column=$(histogram "1x${canvas_h}+${canvas_w}+0" |
        awk '$2 == "#000000" || $2 == "#FFFFFF" { n += $1 } END { print n + 0 }')
    row=$(histogram "${canvas_w}x1+0+${canvas_h}" |
        awk '$2 == "#000000" || $2 == "#FFFFFF" { n += $1 } END { print n + 0 }')
    [ "$column" -lt $((canvas_h / 20)) ] && [ "$row" -lt $((canvas_w / 20)) ] ||
        fail "the canvas reaches beyond ${canvas_w}x${canvas_h} in $shot"
}

# A freehand line with the default one-pixel black pen, in canvas pixels; it leaves out its end.
line_from=(40 40)
line_to=(200 120)
line_pixels=160

for factor in 1.25 1.5 2; do
    QT_SCALE_FACTOR=$factor "$program" >"$tmp/app-$factor.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$app_pid" --name 'bmp' 2>/dev/null |
            head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no main window"

    expected="$(scaled 564)x$(scaled 309)"
    size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
    [ "$size" = "$expected" ] || fail "window size $size, expected $expected"
    canvas_w=$(scaled 400)
    canvas_h=$(scaled 220)

    # The canvas is white at start: wait until it is shown.
    wait_for_pixel start 2 2 "#FFFFFF"
    # Press, move and release a moment apart, as a hand does.
    xdotool mousemove --window "$window" "$(scaled "${line_from[0]}")" \
        "$(scaled "${line_from[1]}")" mousedown 1 sleep 0.1 \
        mousemove --window "$window" "$(scaled "${line_to[0]}")" "$(scaled "${line_to[1]}")" \
        sleep 0.1 mouseup 1
    # Off the window, so that no balloon hint lies over the screenshot.
    xdotool mousemove 0 0
    # The line's middle, canvas pixel (120, 80), shows once the line is drawn.
    wait_for_pixel drawn "$(scaled 120)" "$(scaled 80)" "#000000"
    check_canvas "#000000"

    # "색 반전" at its scaled place: the white canvas turns black, the line white.
    xdotool mousemove --window "$window" "$(scaled 518)" "$(scaled 16)" click 1
    xdotool mousemove 0 0
    wait_for_pixel inverted 2 2 "#000000"
    check_canvas "#FFFFFF"

    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    echo "PASS: QT_SCALE_FACTOR=$factor: window $size, canvas ${canvas_w}x${canvas_h}, crisp"
done
