#!/usr/bin/env bash
# The browser build's checks, after building it (scripts/build-web.sh):
#   1. xmrender built to wasm and run under node gives byte for byte the native xmrender's
#      WAVs on the golden renders' modules (the real songs too when WQ_REAL_MODULES names
#      their folder) and the default song;
#   2. the page, served on 127.0.0.1, in headless Chromium driven over the DevTools protocol;
#   3. the npm package's tarball installed into a scratch project: its renders under node
#      against the native xmrender, its AudioWorklet player in headless Chromium.
# Uses the native build in build/ (scripts/test.sh makes it first; it is built here if not).
# WQ_WEB_SCREENSHOT=FILE.png keeps the test's screenshot of the running show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps-web.sh --browser
scripts/build-web.sh
cmake --build build -j"$(nproc)" --target xmrender make_render_modules make_show show_files

status=0
echo "== the wasm xmrender against the native one"
tests/web/compare_xmrender.sh build build-web "${WQ_REAL_MODULES:-}" || status=1

echo "== the page in headless Chromium"
tmp=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
node tests/web/serve.js build-web/site "$tmp/port" &
server=$!
for _ in $(seq 100); do
  [ -s "$tmp/port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$tmp/port" ]; then
  echo "test-web.sh: the server did not start" >&2
  exit 1
fi
build/bin/make_show write "$tmp"
# The page's sound is compared with the native render of the default song's first seconds.
build/bin/xmrender --seconds 3 build/run/wq.xm "$tmp/default.wav"
screenshot=()
[ -n "${WQ_WEB_SCREENSHOT:-}" ] && screenshot=(--screenshot "$WQ_WEB_SCREENSHOT")
node tests/web/page_test.js "http://127.0.0.1:$(cat "$tmp/port")/index.html" \
  --pack build/run/wq.dat --own "$tmp" --site build-web/site --render "$tmp/default.wav" \
  "${screenshot[@]}" || status=1

echo "== the npm package in a scratch project"
tests/web/npm_test.sh build build-web/wq-slideshow-xm-player-*.tgz || status=1
exit $status
