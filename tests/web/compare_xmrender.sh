#!/usr/bin/env bash
# The browser build's player gives the native player's bytes: xmrender built to wasm, run
# under node, against the native xmrender, WAV and positions file compared byte for byte,
# on the golden renders' modules (the writer's, the real songs) and the default song.
#   tests/web/compare_xmrender.sh NATIVE_BUILD WEB_BUILD [REAL_MODULES_DIR]
# NATIVE_BUILD holds bin/xmrender, bin/make_render_modules and run/wq.xm; WEB_BUILD holds
# bin/xmrender.js. Prints one line per module and "N passed, N failed"; exit 1 on a failure.
set -uo pipefail
native=${1:?usage: compare_xmrender.sh NATIVE_BUILD WEB_BUILD [REAL_MODULES_DIR]}
web=${2:?usage: compare_xmrender.sh NATIVE_BUILD WEB_BUILD [REAL_MODULES_DIR]}
real=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0
failed=0
fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}

# compare NAME FILE [xmrender length options...]
compare() {
  local name=$1 file=$2
  shift 2
  if ! "$native/bin/xmrender" "$file" "$tmp/native.wav" --positions "$tmp/native.pos" "$@" 2>"$tmp/native.err"; then
    fail "$name" "native xmrender: $(tail -n 1 "$tmp/native.err")"
    return
  fi
  if ! node "$web/bin/xmrender.js" "$file" "$tmp/wasm.wav" --positions "$tmp/wasm.pos" "$@" 2>"$tmp/wasm.err"; then
    fail "$name" "wasm xmrender: $(tail -n 1 "$tmp/wasm.err")"
    return
  fi
  local difference
  for kind in wav pos; do
    if ! difference=$(cmp "$tmp/native.$kind" "$tmp/wasm.$kind" 2>&1); then
      fail "$name" "$kind differs: $difference"
      return
    fi
  done
  echo "same $name ($(stat -c %s "$tmp/native.wav") bytes)"
  passed=$((passed + 1))
}

# The golden renders' lengths: two passes of the writer's modules, 30 s of the real songs.
mkdir -p "$tmp/modules"
if "$native/bin/make_render_modules" "$tmp/modules"; then
  for file in "$tmp"/modules/*.xm; do
    compare "$(basename "$file")" "$file" --blocks 820
  done
else
  fail "writer modules" "make_render_modules failed"
fi
if [ -n "$real" ] && [ -d "$real" ]; then
  shopt -s nullglob
  songs=("$real"/*.xm)
  [ ${#songs[@]} -gt 0 ] || fail "real songs" "none in $real"
  for file in "${songs[@]}"; do
    compare "$(basename "$file")" "$file" --blocks 1500
  done
else
  echo "skipped the real songs: no folder given"
fi
# The default song once through, as xmrender ends it by itself.
compare "wq.xm (default song, once through)" "$native/run/wq.xm"

# A node run stopped before it finished (Ctrl-C ends node while the render runs, before any
# handler) leaves its temporary file, named with its process id: the next run into that
# folder removes it, and leaves the file of a writer that still runs.
mkdir -p "$tmp/stale"
gone=$(sh -c 'echo $$')
printf -v gone_name '.wq-%08x.tmp' "$gone"
printf -v live_name '.wq-%08x.tmp' "$$"
touch "$tmp/stale/$gone_name" "$tmp/stale/$live_name"
if ! node "$web/bin/xmrender.js" "$native/run/wq.xm" "$tmp/stale/out.wav" --blocks 4 2>"$tmp/wasm.err"; then
  fail "stale temporary files" "wasm xmrender: $(tail -n 1 "$tmp/wasm.err")"
elif [ -e "$tmp/stale/$gone_name" ] || [ ! -e "$tmp/stale/$live_name" ]; then
  fail "stale temporary files" "left: $(ls -A "$tmp/stale" | tr '\n' ' ')"
else
  echo "same stale temporary files: a gone writer's removed, a running one's kept"
  passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
