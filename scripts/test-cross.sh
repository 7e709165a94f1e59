#!/usr/bin/env bash
# The Linux cross builds, run under qemu-user against the native build (build/):
#   build-arm64/  64-bit ARM (unsigned char, fused multiply-add by default): the player,
#                 the tools that show nothing and every unit test of a headless build
#   build-s390x/  IBM Z, big-endian: the player, the same tools and the tests of the code
#                 that reads or writes bytes (the XM and MOD readers and writers, streams,
#                 the image pack, the content tools, xminfo); the renders are compared with
#                 the native ones directly, which the golden renders' test would only repeat
#                 slowly
#   build-i686/   32-bit x86 (32-bit long and pointers, SSE2 arithmetic as in the 32-bit
#                 Windows build): as arm64, every unit test; run by qemu on any kernel,
#                 also one that refuses 32-bit programs
# All in Release with WQ_HEADLESS (no SDL2 or GL for these targets); tests/cross/
# cross_check.sh compares their outputs with the native programs byte for byte. Uses the
# native programs of build/ (built here if missing) and the real songs in WQ_REAL_MODULES.
#   scripts/test-cross.sh [TARGET...]   aarch64, s390x, i686 (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A dirs=([aarch64]=build-arm64 [s390x]=build-s390x [i686]=build-i686)
targets=("$@")
[ $# -gt 0 ] || targets=(aarch64 s390x i686)
for arch in "${targets[@]}"; do
  [ -n "${dirs[$arch]:-}" ] || { echo "test-cross.sh: unknown target $arch (aarch64, s390x or i686)" >&2; exit 2; }
done
scripts/install-deps.sh
scripts/install-deps-cross.sh
jobs=$(nproc)

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target xmrender xminfo mkpack wq-unpack mkpictures mksong \
  make_render_modules show_files >/dev/null

tools=(xmrender xminfo mkpack wq-unpack mkpictures mksong)
s390x_tests=(loader_test mod_reader_test stream_test image_pack_test content_test xminfo_test)

# Each target's check starts as soon as its build is done and runs beside the next build
# and the other checks: qemu runs one process per program and the builds link alone at
# their ends, so side by side they keep both cores busy. Their reports follow in order.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
checks=()
for arch in "${targets[@]}"; do
  dir=${dirs[$arch]}
  start=$SECONDS
  cmake -S . -B "$dir" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" -DWQ_HEADLESS=ON \
    -DCMAKE_BUILD_TYPE=Release -DWQ_WERROR=ON >/dev/null
  if [ "$arch" != s390x ]; then
    cmake --build "$dir" -j"$jobs" >/dev/null
    tests=()
  else
    cmake --build "$dir" -j"$jobs" --target "${tools[@]}" "${s390x_tests[@]}" >/dev/null
    tests=(-L "^($(IFS='|'; echo "${s390x_tests[*]}"))\$")
  fi
  echo "== $arch Linux under qemu (built in $((SECONDS - start)) s)" >"$logs/$arch.log"
  (
    check_start=$SECONDS
    status=0
    bash tests/cross/cross_check.sh "$arch" "$dir" build/bin -j"$jobs" "${tests[@]}" >>"$logs/$arch.log" 2>&1 || status=$?
    echo "== $arch: checked in $((SECONDS - check_start)) s" >>"$logs/$arch.log"
    exit "$status"
  ) &
  checks+=("$arch:$!")
done
failed=0
for check in "${checks[@]}"; do
  status=0
  wait "${check#*:}" || status=$?
  cat "$logs/${check%%:*}.log"
  [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
