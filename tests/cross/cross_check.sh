#!/usr/bin/env bash
# A Linux cross build (cmake/linux-aarch64.cmake, linux-s390x.cmake or linux-i686.cmake,
# WQ_HEADLESS) run under qemu-user against the native build: no fused multiply-add in the
# player's code (on i686 no x87 arithmetic either); xmrender byte for byte on the golden
# renders' modules, the real songs and MODs (when WQ_REAL_MODULES and WQ_REAL_MODS name them)
# and the default song once through (on i686 with the widest mixer kernel qemu's processor
# has and with the portable one); xminfo, unpack, mkpack, mkpictures and mksong byte for byte; then the
# build's unit tests, whose tool-running cases reach the target's tools through wrappers
# that start them under qemu.
#   cross_check.sh ARCH BUILD_DIR NATIVE_BIN_DIR [ctest options...]
#     ARCH            aarch64, s390x or i686 (the Debian triple's first word)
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
# The qemu program, the instructions that fuse a multiply and an add, and the mixer kernels
# to force in turn ("" for the default: the widest the processor has).
kernels=("")
qemu_env=()
case $arch in
  aarch64)
    qemu=qemu-aarch64
    fused='^(fn?m(add|sub)|fml[as])$'
    ;;
  s390x)
    qemu=qemu-s390x
    fused='^(m[as][de]br?|[vw]fn?m[as]([dsx]b)?)$'
    ;;
  i686)
    # qemu 7.2's default processor for 32-bit x86 ("max") has SSE2 and AVX2, not AVX-512:
    # the default run mixes with the AVX2 kernel, the forced one with the portable kernel.
    qemu=qemu-i386
    fused='^v4?fn?m(add|sub|addsub|subadd)(132|213|231)?[ps][sd]$'   # FMA3, FMA4, AVX-512
    kernels=("" portable)
    # As cmake/linux-i686.cmake says: 3 GiB of address space, under the tests' memory
    # limit, and the sysroot's C library, not the build machine's 32-bit one.
    qemu_env=(-R 0xc0000000 -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)
    ;;
  *) fail "unknown target (aarch64, s390x or i686)" ;;
esac
triple=$arch-linux-gnu
emulator=("$qemu" -L /usr/"$triple" "${qemu_env[@]}")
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
# -ffp-contract=off, and the player's code must hold no fused instruction. On 32-bit x86 the
# compiler's default float unit is the x87, whose 64-bit intermediates round differently:
# the build says -mfpmath=sse, and no x87 instruction that rounds may remain. Loads, stores
# and the conversions between 64-bit integers and double (fild, fistp: SSE2 has none in
# 32-bit code) round once, as SSE does, and stay.
x87='^fi?(add|subr?|mul|divr?)[slp]?$|^f(sqrt|prem1?|scale|rndint|sin|cos|sincos|ptan|patan|2xm1|yl2x|yl2xp1)$'
mnemonics() { "$triple-objdump" -d "$build/lib/lib$1.a" | awk -F'\t' 'NF >= 3 {split($3, m, " "); print m[1]}'; }
for lib in module sequencer player; do
  count=$(mnemonics "$lib" | grep -cE "$fused" || true)
  [ "$count" -eq 0 ] || fail "lib$lib.a has $count fused multiply-add instructions: is -ffp-contract=off lost?"
  if [ "$arch" = i686 ]; then
    count=$(mnemonics "$lib" | grep -cE "$x87" || true)
    [ "$count" -eq 0 ] || fail "lib$lib.a has $count x87 arithmetic instructions: is -mfpmath=sse lost?"
  fi
done
echo "$arch: player libraries: no fused multiply-add$([ "$arch" != i686 ] || echo ", no x87 arithmetic")"

run() { "${emulator[@]}" "$build/bin/$1" "${@:2}"; }

# 1. xmrender at the golden renders' lengths: the WAV and the positions list, once for each
# kernel forced, one song per core at a time.
. "$(dirname "$0")/../scripts/render_jobs.sh"
compare_render() {
  local name=$1 song=$2 dir=$JOB_DIR kernel options
  shift 2
  failed() {
    echo "xmrender $name $*" >"$dir/failure"
    exit 1
  }
  "$native/xmrender" "$song" "$dir/native.wav" --positions "$dir/native.pos" "$@" 2>/dev/null ||
    failed "(native): exit status $?"
  for kernel in "${kernels[@]}"; do
    options=()
    [ -z "$kernel" ] || options=(--kernel "$kernel")
    run xmrender "$song" "$dir/cross.wav" --positions "$dir/cross.pos" "$@" "${options[@]}" 2>/dev/null ||
      failed "${options[*]}: exit status $?"
    cmp -s "$dir/native.wav" "$dir/cross.wav" || failed "${options[*]}: the WAV differs from the native one"
    cmp -s "$dir/native.pos" "$dir/cross.pos" || failed "${options[*]}: the positions differ"
    touch "$dir/equal.${kernel:-default}"
  done
  rm -f "$dir"/*.wav "$dir"/*.pos
  : >"$dir/said"
}
mkdir "$work/modules"
"$native/make_render_modules" "$work/modules"
for song in "$work"/modules/*.xm; do
  render_job "$work" compare_render "$(basename "$song")" "$song" --blocks 820
done
if [ -n "${WQ_REAL_MODULES:-}" ] && [ -d "$WQ_REAL_MODULES" ]; then
  for song in "$WQ_REAL_MODULES"/*.xm; do
    render_job "$work" compare_render "$(basename "$song")" "$song" --blocks 1500
  done
fi
# The real MODs: their reader's big-endian words and signed nibbles meet every target's byte
# order and char signedness here. The whole file is converted as it loads, so a short render
# (300 blocks, 6 s) checks the conversion; the engine behind it is the XM songs' above.
if [ -n "${WQ_REAL_MODS:-}" ] && [ -d "$WQ_REAL_MODS" ]; then
  for song in "$WQ_REAL_MODS"/*.mod; do
    render_job "$work" compare_render "$(basename "$song")" "$song" --blocks 300
  done
fi
for file in wq.xm wq.dat; do
  [ -f "$native/../run/$file" ] || fail "$native/../run/$file is missing: build the show_files target"
done
render_job "$work" compare_render "wq.xm (default song, once through)" "$native/../run/wq.xm"
render_jobs_finish "$work"
renders=$(find "$work" -name 'equal.*' | wc -l)
[ "$renders" -eq $((render_job_count * ${#kernels[@]})) ] ||
  fail "xmrender: $renders of $((render_job_count * ${#kernels[@]})) renders compared"
kernels_said=$([ ${#kernels[@]} -eq 1 ] || echo " (kernels: default and ${kernels[*]:1})")
echo "$arch: xmrender: $renders WAV files and positions lists equal to the native ones$kernels_said"

# 2. xminfo: the same reports (for the real MODs too: every sample's converted header).
mods=()
[ -z "${WQ_REAL_MODS:-}" ] || [ ! -d "$WQ_REAL_MODS" ] || mods=("$WQ_REAL_MODS"/*.mod)
for song in "$work"/modules/*.xm "${mods[@]}"; do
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
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$build/bin/$program" >"$work/tools/$program"
  chmod +x "$work/tools/$program"
done
# The real MODs are compared above, their first 300 blocks byte for byte; their whole-song
# play (a minute of emulated floating point a target) stays with the native suites.
WQ_REAL_MODS= WQ_BIN_DIR="$work/tools" ctest --test-dir "$build" --output-on-failure "$@" >"$work/ctest.log" 2>&1 || {
  cat "$work/ctest.log"
  fail "unit tests"
}
echo "$arch: unit tests: $(grep -E 'tests passed' "$work/ctest.log")"
echo "PASS"
