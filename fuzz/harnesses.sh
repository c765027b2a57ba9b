# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by fuzz/run and fuzz/campaign: builds the harnesses and says how each one runs.
# shellcheck shell=bash

fuzz_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_build="$fuzz_root/build-fuzz"

# Builds the libFuzzer harnesses with clang (address and undefined-behaviour sanitizers) in
# build-fuzz/.
build_fuzzers() {
  CC=clang CXX=clang++ cmake -S "$fuzz_root" -B "$fuzz_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$fuzz_build"
}

# The built harnesses, one path a line.
fuzzers() {
  local harness
  for harness in "$fuzz_build"/fuzz/fuzz_*; do
    [ -f "$harness" ] && [ -x "$harness" ] && echo "$harness"
  done
}

# The seed folders of a harness (by name), those that exist, one a line. The metafile harnesses
# start from the shared corpus, the pictures the metafile tests write (QUILLO_SAVE_FIXTURES:
# every GDI+ record the player knows and every form of the bitmap records) and the hostile
# files the tests keep; the others from the small files fuzz/seeds/make-seeds writes.
fuzz_seeds() {
  local dirs=()
  case "$1" in
  fuzz_metafile | fuzz_metafileimage)
    dirs=("$fuzz_root/../shared/corpus/metafiles" "$fuzz_root/fuzz/seeds/metafile"
      "$fuzz_root/tests/data/hostile")
    ;;
  fuzz_jpeg) dirs=("$fuzz_root/fuzz/seeds/jpeg") ;;
  fuzz_ico) dirs=("$fuzz_root/fuzz/seeds/ico") ;;
  fuzz_bmp) dirs=("$fuzz_root/fuzz/seeds/bmp") ;;
  esac
  local dir
  for dir in "${dirs[@]}"; do
    [ -d "$dir" ] && echo "$dir"
  done
  return 0
}

# What every run shares. A run fails on one input that takes
# more than -timeout seconds (a hang), on a single allocation beyond -malloc_limit_mb (a bomb:
# the largest buffer a small file may rightly ask for is the 256 MB of a 16384 x 16384 RLE
# bitmap, at the picture limits) or on a process beyond -rss_limit_mb (a normal metafile run
# peaks near 400 MB). libFuzzer's own -detect_leaks
# stays on: turning it off also turns off the allocation hooks -malloc_limit_mb relies on. Leaks
# are not reported all the same (ASan's detect_leaks=0): fontconfig's caches, filled through
# Qt's font database, are never freed and would be reported on the first input that draws
# text. ASan holds back the last 64 MB freed (not 256) to catch a use after free: far more than
# one input frees, and it keeps the process well below the limit.
fuzz_options=(-timeout=10 -malloc_limit_mb=512 -rss_limit_mb=1024)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# The largest input each kind of run makes. The bounded run (fuzz/run, CI's) keeps inputs to
# 16 KB: the files that blow a player up are a few hundred bytes, and 16 KB holds hundreds of
# records, so a minute runs three times the inputs of 64 KB and reaches as much code. A campaign
# has the time for the deeper pictures of larger files.
bounded_max_len=16384
campaign_max_len=65536
