#!/usr/bin/env bash
# The live audio path under ThreadSanitizer: xmplay (also driven by keys) and the slideshow
# play for a few seconds on SDL's dummy driver (a real callback thread reading the ring while the mixer
# thread refills it). Run on a ThreadSanitizer build:
#   tests/scripts/tsan_live_audio.sh BUILD_DIR
# Mesa's software renderer is not ours: its internal races are suppressed.
set -euo pipefail
bin=$(cd "${1:?usage: tsan_live_audio.sh BUILD_DIR}" && pwd)/bin
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=x11_helpers.sh
. "$here/x11_helpers.sh"

export SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$here/tsan.supp"

"$bin/make_module" "$work/busy.xm" 32
timeout 60 "$bin/xmplay" "$work/busy.xm" --seconds 3 </dev/null >/dev/null 2>"$work/xmplay.log" ||
  fail "xmplay under ThreadSanitizer: $(head -n 40 "$work/xmplay.log")"
# Its controls: pause, seeks, mutes and meters under a pseudo-terminal, the keys test's
# table, while the mixer thread refills behind them (a race ends xmplay with status 66).
WQ_BIN_DIR=$bin bash "$here/xmplay_keys_test.sh" > "$work/keys.log" 2>&1 ||
  fail "xmplay's keys under ThreadSanitizer: $(tail -n 40 "$work/keys.log")"

# The slideshow on a short show that ends by itself at order 10 row 31.
start_xvfb 640x480
mkdir "$work/show"
"$bin/make_show" write "$work/show"
(cd "$work/show" && timeout 120 "$bin/wq") \
  >/dev/null 2>"$work/slideshow.log" ||
  fail "slideshow under ThreadSanitizer: $(head -n 40 "$work/slideshow.log")"
echo "live audio path: no data race in xmplay or the slideshow"
