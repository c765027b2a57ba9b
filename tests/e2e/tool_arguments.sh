#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The thumbnailer and the render tool as a file manager or a script runs them, without a display:
# usage errors exit 2, --help exits 0, a FIFO or a device is refused at once, and nothing but
# their own messages reaches the error output.
set -euo pipefail
program=$1
bin=$(dirname "$program")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR
fail() { echo "FAIL: $*"; exit 1; }

# Runs a tool with a time limit; prints its exit status, its error output in $tmp/err.
run() {
    local status=0
    timeout 20 "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
    echo "$status"
}

[ "$(run "$bin/quillo-thumbnailer" --help)" = 0 ] || fail "thumbnailer --help"
grep -q '^usage: quillo-thumbnailer' "$tmp/out" || fail "thumbnailer --help prints no usage"
[ ! -s "$tmp/err" ] || fail "thumbnailer --help wrote to the error output: $(cat "$tmp/err")"
for size in 0 -3 4097 x; do
    [ "$(run "$bin/quillo-thumbnailer" -s "$size" in.emf out.png)" = 2 ] ||
        fail "thumbnailer -s $size does not exit 2"
done
[ "$(run "$bin/metafile-render" --help)" = 0 ] || fail "metafile-render --help"
grep -q '^usage: metafile-render' "$tmp/out" || fail "metafile-render --help prints no usage"

mkfifo "$tmp/stalled.emf"
ln -s /dev/zero "$tmp/zero.wmf"
for input in "$tmp/stalled.emf" "$tmp/zero.wmf"; do
    [ "$(run "$bin/quillo-thumbnailer" -s 128 "$input" "$tmp/out.png")" = 1 ] ||
        fail "thumbnailer on $(basename "$input")"
    [ "$(cat "$tmp/err")" = "quillo-thumbnailer: Cannot open file \"$input\". Not a regular file" ] ||
        fail "thumbnailer says: $(cat "$tmp/err")"
    [ "$(run "$bin/metafile-render" "$input" "$tmp/out.png")" = 1 ] ||
        fail "metafile-render on $(basename "$input")"
    grep -q 'Not a regular file' "$tmp/err" || fail "metafile-render says: $(cat "$tmp/err")"
done
[ ! -e "$tmp/out.png" ] || fail "a preview was written for a file that is not one"
echo "PASS: usage errors, help, and files that are not regular files"
