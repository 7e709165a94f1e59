#!/usr/bin/env bash
# Builds the show for web browsers with Debian's Emscripten:
#   build-web/site/   index.html, page.js, page.css, wq.js, wq.wasm, wq-worklet.mjs (the
#                     sound's AudioWorklet, the npm package's) and wq.data (the default
#                     show's wq.dat and wq.xm): a static site, serve it from any web server
#   build-web/bin/    xmrender.js and xmrender.wasm, the offline renderer for node
#   build-web/npm/    the npm package's files (npm/: the ES module wq.mjs over the C API in
#                     wasm, the AudioWorklet player), and beside it their tarball,
#                     build-web/wq-slideshow-xm-player-VERSION.tgz, made by npm pack (by tar in
#                     npm's layout where npm is missing)
# The default show's files come from the native build (build/run, made by our own tools),
# which this script brings up to date first; WQ_SHOW_DIR=FOLDER preloads another show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps-web.sh
jobs=$(nproc)

show_dir=${WQ_SHOW_DIR:-}
if [ -z "$show_dir" ]; then
  scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" --target show_files
  show_dir=build/run
fi
show_dir=$(cd "$show_dir" && pwd)

# Debian's node does not look in Debian's own module folder, where emcc's acorn lives.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DWQ_SHOW_DIR="$show_dir" >/dev/null
cmake --build build-web -j"$jobs"
rm -f build-web/wq-slideshow-xm-player-*.tgz
version=$(sed -n 's/^  "version": "\(.*\)",$/\1/p' npm/package.json)
tarball=build-web/wq-slideshow-xm-player-$version.tgz
if command -v npm >/dev/null; then
  (cd build-web/npm && npm pack --silent --pack-destination .. >/dev/null)
else
  # npm's layout: every file under package/, in a gzipped tar.
  tar -czf "$tarball" --owner=0 --group=0 --numeric-owner --sort=name \
    --transform 's,^npm,package,' -C build-web \
    npm/package.json npm/README.md npm/LICENSE npm/wq.mjs npm/wq.d.ts npm/wq-core.mjs \
    npm/wq-core.wasm npm/wq-worklet.mjs
fi
echo "build-web.sh: the npm package is $tarball"
echo "build-web.sh: the site is in build-web/site:"
ls -l build-web/site | awk 'NR > 1 { printf "  %9d  %s\n", $5, $9 }'
