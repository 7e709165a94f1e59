#!/usr/bin/env bash
# Nothing a user owns is destroyed: no tool writes over one of its inputs, replaces an
# existing file of another kind without --force, or leaves a half-written file under the
# user's name when it fails or is interrupted.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"

# refused WHAT FILE COMMAND...: the command fails with status 1 and FILE keeps its bytes.
refused() {
  local what=$1 file=$2
  shift 2
  cp "$file" "$tmp/before"
  local rc=0
  "$@" > /dev/null 2> "$tmp/err" || rc=$?
  [ "$rc" -eq 1 ] || fail "$what: exit status $rc"
  cmp -s "$tmp/before" "$file" || fail "$what: $file was changed"
  echo "$what: refused: $(head -n1 "$tmp/err")"
}
no_temp_files() { [ -z "$(find "$tmp" -name '.*.tmp')" ] || fail "$1: temporary files left: $(find "$tmp" -name '.*.tmp')"; }

"$bin/make_module" a.xm 8
cp a.xm b.xm
ln a.xm link.wav

# xmrender: over its input, by the same name or another, as the WAV or the positions.
refused "xmrender a.xm a.xm" a.xm "$bin/xmrender" a.xm a.xm
refused "xmrender over a hard link to its input" a.xm "$bin/xmrender" a.xm link.wav
refused "xmrender --positions a.xm" a.xm "$bin/xmrender" a.xm new.wav --positions a.xm
# An existing file that is not a WAV (xmrender *.xm in a folder of two modules).
refused "xmrender a.xm b.xm" b.xm "$bin/xmrender" a.xm b.xm
grep -q -- "--force" "$tmp/err" || fail "the refusal does not mention --force"
refused "--positions over a module" b.xm "$bin/xmrender" a.xm new.wav --positions b.xm
[ ! -e new.wav ] || fail "a refused run wrote new.wav"
# What it wrote itself it replaces; --force replaces anything but an input.
"$bin/xmrender" a.xm out.wav --blocks 3 --positions out.pos
"$bin/xmrender" a.xm out.wav --blocks 4 --positions out.pos
[ "$(wc -l < out.pos)" -eq 4 ] || fail "out.pos was not replaced"
cp b.xm forced.xm
"$bin/xmrender" a.xm forced.xm --blocks 1 --force --format wav
[ "$(head -c 4 forced.xm)" = RIFF ] || fail "--force did not replace forced.xm"

# A failed write names the file that failed and leaves neither output behind.
if [ -w /dev/full ]; then
  rc=0
  "$bin/xmrender" a.xm full.wav --positions /dev/full 2> err || rc=$?
  [ "$rc" -eq 1 ] || fail "--positions /dev/full: exit status $rc"
  grep -q "^xmrender: /dev/full: write failed" err || fail "--positions /dev/full: $(cat err)"
  [ ! -e full.wav ] || fail "--positions /dev/full left full.wav"
  echo "--positions /dev/full: $(cat err)"
fi
no_temp_files "failed writes"

# Ctrl-C during a render: the old out.wav stays whole and no temporary file is left.
cp out.wav old.wav
"$bin/xmrender" a.xm out.wav --seconds 3600 2> /dev/null &
pid=$!
for _ in $(seq 400); do
  [ -n "$(find "$tmp" -name '.wq-*.tmp')" ] && break
  sleep 0.01
done
[ -n "$(find "$tmp" -name '.wq-*.tmp')" ] || fail "no temporary file while rendering"
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 130 ] || fail "interrupted render: exit status $rc (expected death by SIGINT)"
cmp -s old.wav out.wav || fail "the interrupted render changed out.wav"
no_temp_files "interrupted render"
echo "Ctrl-C during a render: out.wav kept, no temporary file left"

# mkpack: the pack's name given last while an old pack lies there (the old pack passes as
# a picture, and the first picture was taken for the output).
mkdir pictures
"$bin/mkpictures" pictures
"$bin/mkpack" old.dat pictures/picture*.bmp
"$bin/wq-unpack" old.dat png
cp old.dat out.dat
refused "mkpack p0.png ... p13.png out.dat" png/picture00.png "$bin/mkpack" png/picture*.png out.dat
grep -q "comes first" "$tmp/err" || fail "mkpack gives no hint about the order"
refused "mkpack over one of its pictures" png/picture05.png \
  "$bin/mkpack" png/picture05.png png/picture00.png png/picture01.png png/picture02.png png/picture03.png \
  png/picture04.png png/picture05.png png/picture06.png png/picture07.png png/picture08.png png/picture09.png \
  png/picture10.png png/picture11.png png/picture12.png png/picture13.png
"$bin/mkpack" out.dat png/picture*.png   # an old pack is replaced
printf 'notes\n' > notes.txt
refused "mkpack over a text file" notes.txt "$bin/mkpack" notes.txt png/picture*.png

# wq-unpack, mkpictures and mksong follow the same rule.
printf 'mine\n' > png/picture03.png
refused "unpack over a file that is not a PNG" png/picture03.png "$bin/wq-unpack" out.dat png
"$bin/wq-unpack" --force out.dat png
printf 'mine\n' > pictures/picture07.bmp
refused "mkpictures over a file that is not a BMP" pictures/picture07.bmp "$bin/mkpictures" pictures
refused "mksong over a text file" notes.txt "$bin/mksong" notes.txt
"$bin/mksong" song.xm && "$bin/mksong" song.xm   # its own output it replaces
no_temp_files "the picture tools"
echo ok
