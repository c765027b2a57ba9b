#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks what a desktop needs to list and start the
# program: the binary, its desktop entry, its metainfo and the hicolor icons, and that they refer
# to each other; what file managers need for metafile previews: the thumbnailer and its entry;
# that the installed metafile render tool works without any display; the manual pages; and Qt's
# image plug-in.
set -euo pipefail
program=$1
build=$(dirname "$program")
source "$(dirname "$0")/lib/xvfb.sh"
fail() {
    echo "FAIL: $*"
    exit 1
}

# The cmake that configured the build, so a different one on PATH cannot mask a broken rule.
cmake=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
prefix="$tmp/prefix"
env -u DESTDIR "${cmake:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install failed"; }

bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
binary="$prefix/${bindir:-bin}/quillo"
# The entry is named after the application's id, as the metainfo and the windows give it.
appid=io.github.quillo.Quillo
desktop="$prefix/share/applications/$appid.desktop"
[ -f "$binary" ] && [ -x "$binary" ] || fail "no executable $binary"
[ -f "$desktop" ] || fail "no desktop entry $desktop"

# Each icon must sit in the directory of its real size, or the theme lookup picks a blurry one.
icons=0
for dir in "$prefix"/share/icons/hicolor/*x*/apps; do
    icon="$dir/quillo.png"
    [ -f "$icon" ] || continue
    size=$(basename "$(dirname "$dir")")
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
    actual="$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))x$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))"
    [ "$(head -c8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
    [ "$actual" = "$size" ] || fail "$icon is $actual, installed as $size"
    icons=$((icons + 1))
done
[ "$icons" -gt 0 ] || fail "no icon under $prefix/share/icons/hicolor/<N>x<N>/apps/quillo.png"
scalable="$prefix/share/icons/hicolor/scalable/apps/quillo.svg"
grep -q '<svg' "$scalable" 2>/dev/null || fail "no SVG icon $scalable"

key() { sed -n "s/^$1=//p" "${2:-$desktop}" | head -n1; }
[ "$(key Exec)" = "quillo %f" ] || fail "Exec is '$(key Exec)', expected 'quillo %f' (one file)"
# "Open with" offers the program for every kind it opens, by the names shared-mime-info gives.
for type in image/bmp image/jpeg image/vnd.microsoft.icon image/emf image/x-emf image/wmf image/x-wmf; do
    [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType '$(key MimeType)' lacks $type"
done
[ "$(key Icon)" = quillo ] || fail "Icon is '$(key Icon)', expected the installed icon name 'quillo'"
[ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
[ -n "$(key 'Name\[ko\]')" ] && [ -n "$(key 'Comment\[ko\]')" ] || fail "no Korean Name or Comment"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
else
    echo "SKIP: desktop-file-validate not installed (package desktop-file-utils)"
fi

# Software centres list the program from its metainfo: valid, for the installed entry, the
# programs it names installed, the same file types as the entry, and this version's release.
metainfo="$prefix/share/metainfo/$appid.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
element() { sed -n "s|^ *<$1>\(.*\)</${1%% *}>\$|\1|p" "$metainfo"; }
[ "$(element id)" = "$appid" ] || fail "the metainfo's id is '$(element id)', not $appid"
[ "$(element 'launchable type="desktop-id"')" = "$appid.desktop" ] ||
    fail "the metainfo launches '$(element 'launchable type="desktop-id"')', not $appid.desktop"
for name in $(element binary); do
    [ -x "$prefix/${bindir:-bin}/$name" ] || fail "the metainfo provides $name, which is not installed"
done
[ "$(element mediatype | sort | tr '\n' ';')" = "$(key MimeType | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ';')" ] ||
    fail "the metainfo's media types differ from the desktop entry's MimeType"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
release=$(sed -n 's/^ *<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', the project is $version"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --explain "$metainfo" >"$tmp/appstream.log" 2>&1 ||
        { cat "$tmp/appstream.log"; fail "appstreamcli rejects $metainfo"; }
elif [ "${CI:-}" = true ]; then
    fail "appstreamcli not installed (package appstream)"
else
    echo "SKIP: appstreamcli not installed (package appstream)"
fi

# The thumbnailer entry names the installed thumbnailer for EMF and WMF.
entry="$prefix/share/thumbnailers/quillo.thumbnailer"
thumbnailer="$prefix/${bindir:-bin}/quillo-thumbnailer"
[ -f "$entry" ] || fail "no thumbnailer entry $entry"
[ -x "$thumbnailer" ] || fail "no executable $thumbnailer"
[ "$(head -n1 "$entry")" = "[Thumbnailer Entry]" ] || fail "$entry lacks its group header"
[ "$(key TryExec "$entry")" = quillo-thumbnailer ] || fail "TryExec is '$(key TryExec "$entry")'"
[ "$(key Exec "$entry")" = "quillo-thumbnailer -s %s %i %o" ] || fail "Exec is '$(key Exec "$entry")'"
for type in image/emf image/x-emf image/wmf image/x-wmf; do
    [[ ";$(key MimeType "$entry")" == *";$type;"* ]] || fail "the thumbnailer's MimeType lacks $type"
done

# The thumbnailer works without a display: a PNG whose longer side is the requested size.
png_size() { # file -> "W H"
    local w0 w1 w2 w3 h0 h1 h2 h3
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3)) $(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))"
}
thumbnail() { # input output [size]
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$thumbnailer" -s "${3:-128}" "$1" "$2"
}
corpus=${QUILLO_METAFILE_CORPUS:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/corpus/metafiles}
if [ -d "$corpus" ]; then
    for file in dotnet-telescope_01.wmf dtformats-Memo.emf; do
        thumbnail "$corpus/$file" "$tmp/$file.png" 128 >"$tmp/thumb.log" 2>&1 ||
            { cat "$tmp/thumb.log"; fail "the thumbnailer fails on $file"; }
        [ "$(head -c8 "$tmp/$file.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
            fail "the preview of $file is no PNG"
        read -r w h < <(png_size "$tmp/$file.png")
        { [ "$w" = 128 ] && [ "$h" -le 128 ]; } || { [ "$h" = 128 ] && [ "$w" -le 128 ]; } ||
            fail "the preview of $file is ${w}x$h, expected 128 on its longer side"
    done
elif [ "${CI:-}" = true ]; then
    fail "metafile corpus not found at $corpus"
else
    echo "SKIP: thumbnails of corpus files: no corpus at $corpus"
fi
# A malformed file gives no image and a failure, soon.
printf 'not a metafile, only words' >"$tmp/bad.emf"
head -c 60 "$corpus/dtformats-Memo.emf" >"$tmp/cut.emf" 2>/dev/null || printf '\1\0\0\0' >"$tmp/cut.emf"
for bad in bad.emf cut.emf; do
    if timeout 30 env -u DISPLAY "$thumbnailer" -s 128 "$tmp/$bad" "$tmp/$bad.png" >/dev/null 2>&1; then
        fail "the thumbnailer accepts the malformed $bad"
    fi
    [ ! -e "$tmp/$bad.png" ] || fail "the thumbnailer leaves an image for the malformed $bad"
done
# The render tool: without a display server and without a platform named, it renders; it fails
# with a message and a non-zero status on a missing or malformed file.
render="$prefix/${bindir:-bin}/metafile-render"
[ -f "$render" ] && [ -x "$render" ] || fail "no executable $render"
le32() { # little-endian 32-bit words
    local v
    for v in "$@"; do
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) \
            $((v >> 16 & 255)) $((v >> 24 & 255)))"
    done
}
# A 10 x 10 mm frame at 1 device pixel per millimetre, then the end record.
{
    le32 1 88 0 0 9 9 0 0 1000 1000 0x464D4520 0x10000 108 2 1 0 0 0 1000 1000 1000 1000
    le32 14 20 0 16 20
} >"$tmp/picture.emf"
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
png_size() { # width x height from the IHDR chunk
    local w0 w1 w2 w3 h0 h1 h2 h3
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))x$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))"
}
no_display "$render" "$tmp/picture.emf" "$tmp/natural.png" >"$tmp/render.out" 2>&1 ||
    { cat "$tmp/render.out"; fail "metafile-render fails without a display"; }
[ "$(png_size "$tmp/natural.png")" = 10x10 ] || fail "natural size rendered as $(png_size "$tmp/natural.png")"
no_display "$render" "$tmp/picture.emf" "$tmp/asked.png" 30 20 >"$tmp/render.out" 2>&1 ||
    { cat "$tmp/render.out"; fail "metafile-render fails at an asked size"; }
[ "$(png_size "$tmp/asked.png")" = 30x20 ] || fail "30 x 20 rendered as $(png_size "$tmp/asked.png")"
head -c 60 "$tmp/picture.emf" >"$tmp/cut.emf"
for bad in "$tmp/missing.emf" "$tmp/cut.emf"; do
    status=0
    no_display "$render" "$bad" "$tmp/bad.png" >"$tmp/render.out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || { cat "$tmp/render.out"; fail "metafile-render $bad exits $status, not 1"; }
    grep -q "^metafile-render: .*$bad.*[a-z]" "$tmp/render.out" ||
        { cat "$tmp/render.out"; fail "no error message for $bad"; }
    [ ! -e "$tmp/bad.png" ] || fail "metafile-render wrote a picture for $bad"
done

# The converter writes SVG and PDF too.
for format in svg pdf; do
    no_display "$render" "$tmp/picture.emf" "$tmp/picture.$format" >"$tmp/render.out" 2>&1 ||
        { cat "$tmp/render.out"; fail "metafile-render fails to write $format"; }
done
grep -q '<svg' "$tmp/picture.svg" || fail "metafile-render wrote no SVG"
[ "$(head -c5 "$tmp/picture.pdf")" = "%PDF-" ] || fail "metafile-render wrote no PDF"

# The image plug-in lies in Qt's plug-in folder below the prefix, as Qt's own does below its
# prefix, and any Qt program loads it from there.
qtpaths=$(command -v qtpaths6 || echo /usr/lib/qt6/bin/qtpaths6)
qt_prefix=$("$qtpaths" --install-prefix)
qt_plugins=$("$qtpaths" --plugin-dir)
plugins="$prefix/${qt_plugins#"$qt_prefix"/}"
[ -f "$plugins/imageformats/libquillometafile.so" ] ||
    fail "no plug-in in $plugins/imageformats: $(find "$prefix" -name '*.so')"
reader_test="$build/tests/tst_metafileimageformat"
if [ -x "$reader_test" ]; then
    QT_PLUGIN_PATH="$plugins" QT_QPA_PLATFORM=offscreen "$reader_test" pluginIsFound \
        >"$tmp/plugin.log" 2>&1 || { cat "$tmp/plugin.log"; fail "Qt does not load the installed plug-in"; }
fi

# Manual pages: one for each program in man1 below the prefix, formatting without a
# warning, and naming every option the program's own --help names.
mandir=$(sed -n 's/^CMAKE_INSTALL_MANDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
mandir="$prefix/${mandir:-share/man}/man1"
for name in quillo quillo-thumbnailer metafile-render; do
    [ -f "$mandir/$name.1" ] || fail "no manual page $mandir/$name.1"
done
pages=0
for page in "$mandir"/*.1; do
    name=$(basename "$page" .1)
    [ "$(sed -n 's/^\.TH \([^ ]*\) 1 .*/\1/p' "$page")" = "${name^^}" ] || fail "$page lacks '.TH ${name^^} 1'"
    if command -v groff >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
    fi
    program="$prefix/${bindir:-bin}/$name"
    [ -x "$program" ] || continue
    # Options as --help lists them ("-s SIZE", "-h, --help", "[--width W]"), as roff spells them.
    help=$(no_display "$program" --help 2>&1) || fail "$name --help fails"
    for option in $(grep -oE '(^|[][ ,|])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
        grep -qF -- "${option//-/\\-}" "$page" || fail "$page does not describe $option, which $name --help lists"
    done
    pages=$((pages + 1))
done

# Every installed program, the readers' helper too, names itself and the project's version
# without a display.
libexecdir=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
helper="$prefix/${libexecdir:-libexec}/quillo/quillo-metafile-pixels"
[ -x "$helper" ] || fail "no executable $helper"
for program in "$binary" "$thumbnailer" "$render" "$helper"; do
    said=$(no_display "$program" --version 2>&1) || fail "$program --version fails: $said"
    [ "$said" = "$(basename "$program") $version" ] ||
        fail "$program --version says '$said', not '$(basename "$program") $version'"
done

# The installed program must start, and its window's WM_CLASS must be what the entry names, or
# the desktop cannot tie the running window to its launcher and icon.
start_xvfb
unset RESOURCE_NAME
"$binary" >"$tmp/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$tmp/app.log"; fail "the installed program shows no window"; }
# WM_CLASS(STRING) = "instance", "class"
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
[ "$wm_class" = "$(key StartupWMClass)" ] ||
    fail "window class '$wm_class', desktop entry says StartupWMClass='$(key StartupWMClass)'"

echo "PASS: installed binary, render tool, image plug-in, desktop entry, metainfo, $icons icon sizes and $pages manual pages; window class '$wm_class'; thumbnailer"
