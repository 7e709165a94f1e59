#!/usr/bin/env bash
# A Linux cross build (cmake/linux-aarch64.cmake or linux-s390x.cmake, WQ_HEADLESS) run under
# qemu-user against the native build: no fused multiply-add in the player's code; xmrender
# byte for byte on the golden renders' modules, the real songs (when WQ_REAL_MODULES names
# them) and the default song once through; xminfo, unpack, mkpack, mkpictures and mksong
# byte for byte; then the build's unit tests, whose tool-running cases reach the target's
# tools through wrappers that start them under qemu.
#   cross_check.sh ARCH BUILD_DIR NATIVE_BIN_DIR [ctest options...]
#     ARCH            aarch64 or s390x (the qemu and Debian triple name)
#     BUILD_DIR       the cross build, with the tools and the tests to run built
#     NATIVE_BIN_DIR  the native build's programs (its run/ folder beside it holds the
#                     default song)
set -euo pipefail
arch=${1:?usage: cross_check.sh ARCH BUILD_DIR NATIVE_BIN_DIR [ctest options...]}
build=$(cd "${2:?BUILD_DIR}" && pwd)
native=$(cd "${3:?NATIVE_BIN_DIR}" && pwd)
shift 3
fail() {
  echo "FAIL: $arch: $*"
  exit 1
}
emulator=(qemu-"$arch" -L /usr/"$arch"-linux-gnu)
command -v "${emulator[0]}" >/dev/null || fail "${emulator[0]} is not installed (scripts/install-deps-cross.sh)"
for program in xmrender xminfo mkpack wq-unpack mkpictures mksong; do
  [ -x "$build/bin/$program" ] || fail "$build/bin/$program is not built"
done
for program in xmrender xminfo mkpack wq-unpack mkpictures mksong make_render_modules; do
  [ -x "$native/$program" ] || fail "$native/$program is not built"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 0. Compilers for these targets fuse a multiply and an add by default; the build says
# -ffp-contract=off, and the player's code must hold no fused instruction.
case $arch in
  aarch64) fused='^(fn?m(add|sub)|fml[as])$' ;;
  s390x) fused='^(m[as][de]br?|[vw]fn?m[as]([dsx]b)?)$' ;;
  *) fail "no fused-instruction pattern for this target" ;;
esac
for lib in module sequencer player; do
  count=$("$arch-linux-gnu-objdump" -d "$build/lib/lib$lib.a" | awk -F'\t' 'NF >= 3 {split($3, m, " "); print m[1]}' |
    grep -cE "$fused" || true)
  [ "$count" -eq 0 ] || fail "lib$lib.a has $count fused multiply-add instructions: is -ffp-contract=off lost?"
done
echo "$arch: player libraries: no fused multiply-add"

run() { "${emulator[@]}" "$build/bin/$1" "${@:2}"; }

# 1. xmrender at the golden renders' lengths: the WAV and the positions list.
renders=0
compare_render() {
  local name=$1 song=$2
  shift 2
  "$native/xmrender" "$song" "$work/native.wav" --positions "$work/native.pos" "$@" 2>/dev/null
  run xmrender "$song" "$work/cross.wav" --positions "$work/cross.pos" "$@" 2>/dev/null ||
    fail "xmrender $name: exit status $?"
  cmp -s "$work/native.wav" "$work/cross.wav" || fail "xmrender $name: the WAV differs from the native one"
  cmp -s "$work/native.pos" "$work/cross.pos" || fail "xmrender $name: the positions differ"
  renders=$((renders + 1))
}
mkdir "$work/modules"
"$native/make_render_modules" "$work/modules"
for song in "$work"/modules/*.xm; do
  compare_render "$(basename "$song")" "$song" --blocks 820
done
if [ -n "${WQ_REAL_MODULES:-}" ] && [ -d "$WQ_REAL_MODULES" ]; then
  for song in "$WQ_REAL_MODULES"/*.xm; do
    compare_render "$(basename "$song")" "$song" --blocks 1500
  done
fi
for file in wq.xm wq.dat; do
  [ -f "$native/../run/$file" ] || fail "$native/../run/$file is missing: build the show_files target"
done
compare_render "wq.xm (default song, once through)" "$native/../run/wq.xm"
echo "$arch: xmrender: $renders WAV files and positions lists equal to the native ones"

# 2. xminfo: the same reports.
for song in "$work"/modules/*.xm; do
  "$native/xminfo" "$song" >"$work/native.txt"
  run xminfo "$song" >"$work/cross.txt" || fail "xminfo $(basename "$song"): exit status $?"
  cmp -s "$work/native.txt" "$work/cross.txt" || fail "xminfo $(basename "$song"): the report differs"
done
echo "$arch: xminfo: reports equal to the native ones"

# 3. The content tools: the same PNG files from a pack, the same pack from them, the same
# default pictures and song.
pack=$native/../run/wq.dat   # the default show's
"$native/wq-unpack" "$pack" "$work/png-native" >/dev/null
run wq-unpack "$pack" "$work/png-cross" >/dev/null || fail "wq-unpack: exit status $?"
diff -r "$work/png-native" "$work/png-cross" >/dev/null || fail "wq-unpack: the PNG files differ"
"$native/mkpack" "$work/native.dat" "$work"/png-native/*.png >/dev/null
run mkpack "$work/cross.dat" "$work"/png-cross/*.png >/dev/null || fail "mkpack: exit status $?"
cmp -s "$work/native.dat" "$work/cross.dat" || fail "mkpack: the pack differs"
"$native/mkpictures" "$work/pictures-native" >/dev/null
run mkpictures "$work/pictures-cross" >/dev/null || fail "mkpictures: exit status $?"
diff -r "$work/pictures-native" "$work/pictures-cross" >/dev/null || fail "mkpictures: the pictures differ"
"$native/mksong" "$work/native.xm" >/dev/null
run mksong "$work/cross.xm" >/dev/null || fail "mksong: exit status $?"
cmp -s "$work/native.xm" "$work/cross.xm" || fail "mksong: the song differs"
echo "$arch: unpack, mkpack, mkpictures, mksong: PNG files, pack, pictures and song equal to the native ones"

# 4. The unit tests built in BUILD_DIR (ctest runs each under the emulator). The tests that
# run a tool find it in WQ_BIN_DIR: wrappers that start the target's tool under qemu.
mkdir "$work/tools"
for program in xmrender xminfo mkpack wq-unpack mkpictures mksong; do
  printf '#!/bin/sh\nexec %s %s %s "%s" "$@"\n' "${emulator[@]}" "$build/bin/$program" >"$work/tools/$program"
  chmod +x "$work/tools/$program"
done
WQ_BIN_DIR="$work/tools" ctest --test-dir "$build" --output-on-failure "$@" >"$work/ctest.log" 2>&1 || {
  cat "$work/ctest.log"
  fail "unit tests"
}
echo "$arch: unit tests: $(grep -E 'tests passed' "$work/ctest.log")"
echo "PASS"
