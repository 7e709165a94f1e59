#!/usr/bin/env bash
# Every program that loads a module says why a load failed in the loader's own words, on one
# line "TOOL: FILE: REASON" with exit status 1, and warns when a module ends early. Inputs
# that are not regular files (a FIFO would hold the open for good) are refused unopened,
# by the module tools and by the pack and picture tools alike.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy

"$bin/make_module" "$tmp/busy.xm" 8
printf 'hello, not a module at all' > "$tmp/text.xm"
cp "$tmp/busy.xm" "$tmp/wide.xm"
printf '\100\000' | dd of="$tmp/wide.xm" bs=1 seek=68 conv=notrunc status=none   # 64 channels
size=$(stat -c %s "$tmp/busy.xm")
head -c $((size - 100)) "$tmp/busy.xm" > "$tmp/cut.xm"
mkfifo "$tmp/fifo.xm"
mkdir "$tmp/folder.xm"

# run TOOL FILE: the tool's stderr into $tmp/err, its exit status into $rc.
run() {
  local tool=$1 file=$2
  rc=0
  # A tool that hangs (on a FIFO) is stopped by timeout: status 124.
  case $tool in
  xminfo) timeout 30 "$bin/xminfo" "$file" > /dev/null 2> "$tmp/err" || rc=$? ;;
  xmrender) timeout 30 "$bin/xmrender" "$file" "$tmp/out.wav" --blocks 2 2> "$tmp/err" || rc=$? ;;
  xmplay) timeout 30 "$bin/xmplay" "$file" --seconds 0 < /dev/null > /dev/null 2> "$tmp/err" || rc=$? ;;
  esac
}

while IFS='|' read -r file reason; do
  for tool in xminfo xmrender xmplay; do
    run "$tool" "$tmp/$file"
    [ "$rc" -eq 1 ] || fail "$tool $file: exit status $rc"
    expected="$tool: $tmp/$file: $reason"
    [ "$(cat "$tmp/err")" = "$expected" ] || fail "$tool $file: '$(cat "$tmp/err")', expected '$expected'"
  done
done <<'CASES'
missing.xm|cannot open: No such file or directory
text.xm|not an XM module
wide.xm|64 channels (this player plays 1 to 32)
fifo.xm|cannot open: not a regular file
folder.xm|cannot open: is a folder
CASES

for tool in xminfo xmrender xmplay; do
  run "$tool" "$tmp/cut.xm"
  [ "$rc" -eq 0 ] || fail "$tool on a cut module: exit status $rc"
  grep -qx "$tool: $tmp/cut.xm: warning: the file ends early; what is missing plays as silence" "$tmp/err" ||
    fail "$tool on a cut module: $(cat "$tmp/err")"
  run "$tool" "$tmp/busy.xm"
  [ "$rc" -eq 0 ] && [ ! -s "$tmp/err" ] || fail "$tool on a whole module: $rc, $(cat "$tmp/err")"
done
# The pack and picture tools: a FIFO as a picture or as a pack.
mkfifo "$tmp/fifo.png" "$tmp/fifo.dat"
mkdir "$tmp/pictures"
"$bin/mkpictures" "$tmp/pictures"
pictures=("$tmp"/pictures/picture0{0..9}.bmp "$tmp"/pictures/picture1{0..2}.bmp)
rc=0
timeout 30 "$bin/mkpack" "$tmp/out.dat" "${pictures[@]}" "$tmp/fifo.png" 2> "$tmp/err" || rc=$?
[ "$rc" -eq 1 ] && grep -qx "mkpack: picture 13: cannot read $tmp/fifo.png: not a regular file" "$tmp/err" ||
  fail "mkpack with a FIFO picture: status $rc, $(cat "$tmp/err")"
rc=0
timeout 30 "$bin/wq-unpack" "$tmp/fifo.dat" "$tmp/shown" 2> "$tmp/err" || rc=$?
[ "$rc" -eq 1 ] && grep -qx "wq-unpack: cannot read $tmp/fifo.dat: not a regular file" "$tmp/err" ||
  fail "wq-unpack with a FIFO pack: status $rc, $(cat "$tmp/err")"
echo ok
