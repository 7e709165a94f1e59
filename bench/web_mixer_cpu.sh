#!/usr/bin/env bash
# The mixer's cost on the default song, in the browser page against native:
#   page     the page's polls, timed in the page while the show plays to its end in headless
#            Chromium (bench/web_mixer_cpu.js), over three plays (see below)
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
# to it. Three plays fill the same blocks in the same polls (the callbacks come a buffer
# apart), so each poll that filled blocks counts at its least of the three; the polls that
# filled nothing (about a microsecond each) count at their mean. The best whole play is
# shown beside it.
for i in 1 2 3; do
  node bench/web_mixer_cpu.js "$web/site" > "$tmp/play$i.json"
  echo "    one play: $(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).mixMs.toFixed(1))' "$tmp/play$i.json") ms" >&2
done
read -r page_floor page_best page_s page_wall aligned <<<"$(node -e '
const plays = process.argv.slice(1).map((f) => JSON.parse(require("fs").readFileSync(f)));
const best = Math.min(...plays.map((p) => p.mixMs));
const lists = plays.map((p) => p.fills);
const aligned = lists.every((l) => l && l.length === lists[0].length &&
                                   l.every((f, i) => f[1] === lists[0][i][1]));
let floor = best;   // without polls that line up, the best whole play
if (aligned) {
  floor = plays.reduce((sum, p) => sum + p.idleMs, 0) / plays.length;
  for (let i = 0; i < lists[0].length; ++i) floor += Math.min(...lists.map((l) => l[i][0]));
}
console.log(floor, best, plays[0].soundSeconds, plays[0].wallSeconds, aligned ? 1 : 0);' "$tmp"/play[123].json)"
if [ "$aligned" = 1 ]; then
  line page "$page_floor" "$page_s" "  (each filling poll at its least of 3 plays of $page_wall s)"
else
  line page "$page_floor" "$page_s" "  (the plays' polls did not line up: the best whole play)"
fi
line "" "$page_best" "$page_s" "  (the best whole play)"
wasm=$(best_cpu node "$web/bin/xmrender.js" "$song" "$tmp/w.wav" --seconds "$seconds")
line node "$(awk -v c="$wasm" 'BEGIN { print c * 1000 }')" "$seconds"
cpu=$(best_cpu "$native/bin/xmrender" "$song" "$tmp/n.wav" --seconds "$seconds")
line native "$(awk -v c="$cpu" 'BEGIN { print c * 1000 }')" "$seconds"
awk -v p="$page_floor" -v ps="$page_s" -v b="$page_best" -v n="$cpu" -v s="$seconds" \
  'BEGIN { printf "page against native: %.2fx (the best whole play: %.2fx)\n", (p / ps) / (n * 1000 / s), (b / ps) / (n * 1000 / s) }'
