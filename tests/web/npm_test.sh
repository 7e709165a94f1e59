#!/usr/bin/env bash
# The npm package as a user gets it: its tarball installed into a scratch project (npm
# install, or unpacked into node_modules as npm would where npm is missing), then
#   1. under node, renders through the package byte-equal to the native xmrender's WAVs,
#      events and loader errors (tests/web/npm_node_test.mjs);
#   2. in headless Chromium, a page of that project plays, pauses, seeks and mutes through
#      the AudioWorklet player (tests/web/npm_page_test.js).
#   tests/web/npm_test.sh NATIVE_BUILD TARBALL
# NATIVE_BUILD holds bin/xmrender, bin/make_render_modules and run/wq.xm.
set -euo pipefail
native=$(cd "${1:?usage: npm_test.sh NATIVE_BUILD TARBALL}" && pwd)
tarball=$(realpath "${2:?usage: npm_test.sh NATIVE_BUILD TARBALL}")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

project=$tmp/project
mkdir -p "$project"
echo '{"name": "wq-npm-scratch", "private": true}' >"$project/package.json"
if command -v npm >/dev/null; then
  (cd "$project" && npm install --offline --no-audit --no-fund --silent "$tarball")
else
  echo "npm_test.sh: no npm here: the tarball unpacked into node_modules as npm lays it out"
  mkdir -p "$project/node_modules/@wq-slideshow/xm-player"
  tar -xzf "$tarball" -C "$project/node_modules/@wq-slideshow/xm-player" --strip-components=1
fi

# The native tool's renders, events and complaints.
fixtures=$tmp/fixtures
mkdir -p "$fixtures"
"$native/bin/make_render_modules" "$fixtures" >/dev/null
cp "$native/run/wq.xm" "$fixtures/0-default.xm"
first=1
for song in "$fixtures"/*.xm; do
  base=${song%.xm}
  "$native/bin/xmrender" "$song" "$base.wav" --events "$base.jsonl"
  if [ $first = 1 ]; then
    "$native/bin/xmrender" "$song" "$base.f32.wav" --float
    first=0
  fi
done
printf 'Extended Module: but nothing of one follows\n' >"$fixtures/bad-header.bin"
# The default song claiming 40 channels (the count at byte 68).
cp "$native/run/wq.xm" "$fixtures/bad-channels.bin"
printf '\x28\x00' | dd of="$fixtures/bad-channels.bin" bs=1 seek=68 conv=notrunc status=none
printf 'RIFF....WAVEfmt ' >"$fixtures/bad-not-xm.bin"
for bad in "$fixtures"/bad-*.bin; do
  if "$native/bin/xmrender" "$bad" "$tmp/bad.wav" 2>"${bad%.bin}.err"; then
    echo "npm_test.sh: the native xmrender took $(basename "$bad")" >&2
    exit 1
  fi
done

status=0
echo "== the package under node"
cp "$here/npm_node_test.mjs" "$project/"
node "$project/npm_node_test.mjs" "$fixtures" || status=1

echo "== the package in headless Chromium"
cp "$here/npm_page.html" "$project/index.html"
cp "$native/run/wq.xm" "$project/song.xm"
node "$here/npm_page_test.js" "$project" || status=1
exit $status
