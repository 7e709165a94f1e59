#!/usr/bin/env bash
# The mixer's cost on the default song, in the browser page against native:
#   page     the page's polls filling blocks, timed in the page while the show plays to its
#            end in headless Chromium (bench/web_mixer_cpu.js), the best of three plays
#   node     the wasm xmrender under node: CPU time (user + system, best of 3) of a long render
#   native   the native xmrender, the same
# each as milliseconds of CPU per second of sound, that is tenths of a percent of one core.
#   bench/web_mixer_cpu.sh [NATIVE_BUILD] [WEB_BUILD] [SECONDS]
# Needs both builds (scripts/build-web.sh makes them) and Chromium; takes about 5 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build-release}
web=${2:-build-web}
seconds=${3:-820}
song=$native/run/wq.xm
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

best_cpu() {
  local best= t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

line() {   # name cpu-ms sound-seconds [note]
  awk -v n="$1" -v ms="$2" -v s="$3" -v note="${4:-}" \
    'BEGIN { printf "  %-7s %9.1f ms CPU for %6.1f s of sound: %6.3f ms per second of sound (%.3f%% of a core)%s\n", n, ms, s, ms / s, ms / s / 10, note }'
}

echo "the default song ($song):"
# The page's figure is wall time inside the polls, so the machine's other work can only add
# to it: the best of three plays.
page_ms=
for _ in 1 2 3; do
  page=$(node bench/web_mixer_cpu.js "$web/site")
  read -r ms page_s page_wall <<<"$(node -e 'const r = JSON.parse(process.argv[1]); console.log(r.mixMs, r.soundSeconds, r.wallSeconds)' "$page")"
  echo "    one play: $ms ms" >&2
  if [ -z "$page_ms" ] || awk -v t="$ms" -v b="$page_ms" 'BEGIN { exit !(t < b) }'; then page_ms=$ms; fi
done
line page "$page_ms" "$page_s" "  (best of 3 plays of $page_wall s)"
wasm=$(best_cpu node "$web/bin/xmrender.js" "$song" "$tmp/w.wav" --seconds "$seconds")
line node "$(awk -v c="$wasm" 'BEGIN { print c * 1000 }')" "$seconds"
cpu=$(best_cpu "$native/bin/xmrender" "$song" "$tmp/n.wav" --seconds "$seconds")
line native "$(awk -v c="$cpu" 'BEGIN { print c * 1000 }')" "$seconds"
