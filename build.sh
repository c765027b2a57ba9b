#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets Quillo up on Debian 12 and builds it: `./build.sh run` starts the program, `./build.sh test`
# runs the whole test suite, `./build.sh package` writes the Debian packages into dist/. Missing
# packages are installed with apt-get (as root, or via sudo).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev
          libpng-dev fonts-nanum fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
          fonts-opensymbol xvfb xauth xdotool x11-utils imagemagick
          clang libclang-rt-14-dev libjpeg-turbo-progs trayer desktop-file-utils appstream xclip
          libxcb1-dev libfontconfig-dev qt6-translations-l10n clang-format qt6-svg-dev
          librsvg2-bin poppler-utils qt6-wayland weston libweston-10-dev qt6-base-private-dev
          qtbase5-dev libgdk-pixbuf-2.0-dev shared-mime-info)

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

install_packages() { # packages...: installs those that are missing
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    "${SUDO[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing() { # [further packages...]
    install_packages "${PACKAGES[@]}" "$@"
}

# Builds the Debian package from a copy of the sources (tracked and new files, not what .gitignore
# leaves out), so that nothing but dist/ is written beside them, and checks it with lintian.
package() {
    install_packages dpkg-dev lintian git
    if ! dpkg-checkbuilddeps 2>/dev/null; then
        "${SUDO[@]}" apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get build-dep -y -q --no-install-recommends ./
    fi
    local version stage=build-package
    version=$(dpkg-parsechangelog -S Version)
    rm -rf "$stage"
    mkdir -p "$stage/quillo" dist
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$stage/quillo"
    # The package builds with the compiler cache too, though debhelper gives the build its own HOME.
    if command -v ccache >/dev/null; then
        export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
    fi
    (cd "$stage/quillo" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)")
    # Every binary package the control file names, each checked on its own.
    local changes deb debs=()
    changes=$(echo "$stage"/quillo_"$version"_*.changes)
    for deb in $(sed -n '/^Files:/,/^[^ ]/s/^ .* \([^ ]*\.deb\)$/\1/p' "$changes"); do
        cp "$stage/$deb" dist/
        echo "Wrote dist/$deb"
        debs+=("dist/$deb")
    done
    [ ${#debs[@]} -gt 0 ] || { echo "no package in $changes" >&2; return 1; }
    lintian --fail-on error --display-info "${debs[@]}"
}

# CI keeps the build free of warnings by failing on any.
STRICT=()
[ "${CI:-}" = true ] && STRICT=(-DQUILLO_WARNINGS_AS_ERRORS=ON)

build() { # build-dir, extra cmake arguments...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "${STRICT[@]}" "$@"
    cmake --build "$dir" -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    exec ./build/quillo
    ;;
test)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
test-sanitized)
    install_missing
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
    ;;
package) # dist/quillo_<version>_<arch>.deb
    package
    ;;
install-packages) # [further packages...]: what the build needs, and more, for other scripts
    shift
    install_missing "$@"
    ;;
*)
    echo "usage: $0 run|test|test-sanitized|package|install-packages [package...]" >&2
    exit 2
    ;;
esac
