#!/usr/bin/env bash
# scripts/run.sh takes FOLDER from where the user stands and checks it, and the display,
# before it installs packages or builds anything.
set -euo pipefail
src=${WQ_SOURCE_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$tmp/where/myshow" "$tmp/half"
touch "$tmp/where/myshow/wq.dat" "$tmp/where/myshow/wq.xm" "$tmp/half/wq.dat"

# run_in DIR ARGS...: run.sh from DIR; its stderr in $tmp/err, its status in $rc. Nothing may
# reach the package installer or the build: a PATH without apt-get, cmake or sudo says so.
run_in() {
  local dir=$1
  shift
  rc=0
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin bash "$src/scripts/run.sh" "$@") \
    > "$tmp/out" 2> "$tmp/err" || rc=$?
  ! grep -qi "cmake\|apt\|dpkg" "$tmp/out" "$tmp/err" || fail "run.sh $*: it went on to install or build"
}

while IFS='|' read -r dir arg status message; do
  run_in "$tmp/$dir" $arg
  [ "$rc" -eq "$status" ] || fail "run.sh $arg from $dir: exit status $rc"
  grep -qF "$message" "$tmp/err" || fail "run.sh $arg from $dir: $(cat "$tmp/err")"
done <<CASES
where|myshow|1|DISPLAY is not set
where|nowhere|1|run.sh: nowhere: no such folder
.|half|1|run.sh: $tmp/half/wq.xm is missing
where|--frobnicate|2|unknown option '--frobnicate'
CASES
echo ok
