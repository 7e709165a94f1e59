#!/usr/bin/env bash
# Instructions that xmrender executes for a fixed render, counted by callgrind: a figure
# that does not move with the load of a shared machine, so that a change of the mixer can
# be judged by it where timings are noise. Renders SECONDS of the 32-channel test module
# and of the 8-channel one (both from make_module), then each MODULE.xm given.
#   bench/instruction_counts.sh [--kernel NAME] [BUILD_DIR] [SECONDS] [MODULE.xm ...]
# BUILD_DIR is build-release unless given. Prints "name: N instructions" per render.
# valgrind offers no AVX-512, so xmrender mixes with its AVX2 loop unless --kernel caps it
# (portable: the loop of every build that is not x86, and a count that the choice of vector
# instructions does not move).
set -euo pipefail
kernel=()
if [[ ${1:-} == --kernel ]]; then
  kernel=(--kernel "$2")
  shift 2
fi
build=${1:-build-release}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
bin=$build/bin
command -v valgrind > /dev/null || { echo "instruction_counts.sh: valgrind is not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bin/make_module" "$tmp/busy32.xm" 32
"$bin/make_module" "$tmp/busy8.xm" 8
modules=("$tmp/busy32.xm" "$tmp/busy8.xm" "$@")

for module in "${modules[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" \
    "$bin/xmrender" "$module" "$tmp/render.wav" --seconds "$seconds" --force "${kernel[@]}" \
    > /dev/null 2> "$tmp/log"
  count=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$tmp/log")
  printf '%s, %s s: %s instructions\n' "$(basename "$module")" "$seconds" "$count"
done
