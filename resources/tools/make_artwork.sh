#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the PNG artwork under resources/ from make_artwork.cpp.
# The PNGs are committed, so the normal build never needs this.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${TMPDIR:-/tmp}/quillo-artwork-build
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
QT_QPA_PLATFORM=offscreen "$build/make_artwork" "$here/.."
