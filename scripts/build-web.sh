#!/usr/bin/env bash
# Builds the show for web browsers with Debian's Emscripten:
#   build-web/site/   index.html, page.js, page.css, wq.js, wq.wasm and wq.data (the default
#                     show's wq.dat and wq.xm): a static site, serve it from any web server
#   build-web/bin/    xmrender.js and xmrender.wasm, the offline renderer for node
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
echo "build-web.sh: the site is in build-web/site:"
ls -l build-web/site | awk 'NR > 1 { printf "  %9d  %s\n", $5, $9 }'
