#!/usr/bin/env bash
# The Windows programs under Wine with names outside ASCII: é (in the ANSI code page), ♪
# and 日本語 (outside it) in input names, output names and folders, for every tool and the
# slideshow's FOLDER. Each tool's output must equal the Linux build's, and a message must
# name the file as it is named (UTF-8 on a pipe).
#   tests/windows/unicode_paths.sh WINE WIN_BIN
#     WINE     the Wine command for the programs (wine64 for x86_64, wine for i686)
#     WIN_BIN  the folder of the .exe files
#   WQ_BIN_DIR names the Linux build's programs (the reference outputs and the fixtures).
# Runs in a fresh prefix on a private Xvfb, both stopped at the end. No sound server: the
# slideshow shows its pictures without sound, and xmplay stops at the sound output, after
# it has read the song.
set -euo pipefail

wine=${1:?usage: unicode_paths.sh WINE WIN_BIN}
win=${2:?usage: unicode_paths.sh WINE WIN_BIN}
bin=${WQ_BIN_DIR:?WQ_BIN_DIR must name the folder of the Linux programs}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for program in wq xmrender xminfo xmplay mkpack wq-unpack mkpictures mksong read_message_box; do
  [ -f "$win/$program.exe" ] || { echo "FAIL: $win/$program.exe is not built"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../scripts/x11_helpers.sh
. "$(dirname "$0")/../scripts/x11_helpers.sh"

mkdir -p "$work/home"
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start_xvfb 800x600
"$wine" wineboot --init >/dev/null 2>&1 || fail "Wine could not set up its prefix"
"$wineserver" -w
run_win() { "$wine" "$win/$1.exe" "${@:2}"; }

# What the Linux build writes, to compare with.
ref=$work/ref
mkdir -p "$ref"
"$bin/make_module" "$ref/a.xm" 8
"$bin/xmrender" "$ref/a.xm" "$ref/a.wav" --blocks 20 --positions "$ref/a.pos"
"$bin/mksong" "$ref/song.xm"
"$bin/mkpictures" "$ref/pictures"
"$bin/mkpack" "$ref/wq.dat" "$ref"/pictures/picture*.bmp
"$bin/wq-unpack" "$ref/wq.dat" "$ref/png"
# mkpictures draws with the C library's trigonometry, whose last bits differ between
# systems: its pictures are compared with its own under a plain name.
run_win mkpictures "$work/ascii-pictures" || fail "mkpictures.exe under an ASCII name: exit status $?"

for name in é ♪ 日本語; do
  d="$work/folder $name"
  mkdir "$d"
  cp "$ref/a.xm" "$d/song $name.xm"

  run_win xmrender "$d/song $name.xm" "$d/out $name.wav" --blocks 20 --positions "$d/pos $name.txt" 2>"$work/err" ||
    fail "xmrender.exe $name: $(cat "$work/err")"
  cmp -s "$ref/a.wav" "$d/out $name.wav" || fail "xmrender.exe $name: the WAV differs from Linux's"
  tr -d '\r' <"$d/pos $name.txt" | cmp -s - "$ref/a.pos" || fail "xmrender.exe $name: the positions differ"

  run_win xminfo "$d/song $name.xm" >"$work/info" 2>"$work/err" || fail "xminfo.exe $name: $(cat "$work/err")"
  grep -q "^File  *$d/song $name.xm" <(tr -d '\r' <"$work/info") || fail "xminfo.exe $name: $(head -n1 "$work/info")"

  # No sound server: xmplay reads the song, then finds no sound output.
  rc=0
  run_win xmplay "$d/song $name.xm" --seconds 1 </dev/null >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || grep -q "no output device" "$work/err" || fail "xmplay.exe $name: $(cat "$work/err")"

  run_win mksong "$d/wq $name.xm" 2>"$work/err" || fail "mksong.exe $name: $(cat "$work/err")"
  cmp -s "$ref/song.xm" "$d/wq $name.xm" || fail "mksong.exe $name: the song differs from Linux's"

  run_win mkpictures "$d/pictures $name" 2>"$work/err" || fail "mkpictures.exe $name: $(cat "$work/err")"
  diff -r "$work/ascii-pictures" "$d/pictures $name" >/dev/null || fail "mkpictures.exe $name: the pictures differ"

  mkdir "$d/linux $name"
  cp "$ref"/pictures/*.bmp "$d/linux $name"
  mv "$d/linux $name/picture03.bmp" "$d/picture $name.bmp"
  pictures=()
  for n in 00 01 02 03 04 05 06 07 08 09 10 11 12 13; do
    if [ "$n" = 03 ]; then pictures+=("$d/picture $name.bmp"); else pictures+=("$d/linux $name/picture$n.bmp"); fi
  done
  run_win mkpack "$d/pack $name.dat" "${pictures[@]}" 2>"$work/err" || fail "mkpack.exe $name: $(cat "$work/err")"
  cmp -s "$ref/wq.dat" "$d/pack $name.dat" || fail "mkpack.exe $name: the pack differs from Linux's"

  run_win wq-unpack "$d/pack $name.dat" "$d/png $name" 2>"$work/err" || fail "wq-unpack.exe $name: $(cat "$work/err")"
  diff -r "$ref/png" "$d/png $name" >/dev/null || fail "wq-unpack.exe $name: the PNG files differ"

  # A file that is not there is named as it is named.
  rc=0
  run_win xmrender "$d/none $name.xm" "$d/x.wav" 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] && grep -q "^xmrender: $d/none $name.xm: " <(tr -d '\r' <"$work/err") ||
    fail "xmrender.exe, a missing $name file: status $rc, $(cat "$work/err")"
  echo "$name: xmrender, xminfo, xmplay, mksong, mkpictures, mkpack and wq-unpack read and write it in names and folders"

  # The slideshow's FOLDER: the show's pictures on the screen (both files read), then Escape.
  mkdir "$d/show $name"
  "$bin/make_show" write "$d/show $name" endless
  (exec "$wine" "$win/wq.exe" "$d/show $name" >"$work/show.log" 2>&1) &
  show_pid=$!
  wait_until 30 bash -c "kill -0 $show_pid && import -window root -depth 8 ppm:$work/shot.ppm && \
    '$bin/make_show' check $work/shot.ppm" || fail "wq.exe '$d/show $name': no picture ($(cat "$work/show.log"))"
  xdotool key Escape
  wait_until 20 bash -c "! kill -0 $show_pid" || fail "wq.exe $name: Escape did not end it"
  wait "$show_pid" || fail "wq.exe $name: exit status $?"
  show_pid=""
  # A FOLDER without a show: the ERROR box, and the file's full name on stderr.
  mkdir "$d/empty $name"
  (exec "$wine" "$win/wq.exe" "$d/empty $name" >"$work/show.log" 2>&1) &
  show_pid=$!
  text=$(run_win read_message_box ERROR 30 | tr -d '\r') || fail "wq.exe $name: no ERROR box"
  [ "${text%%$'\n'*}" = ".dat not found!" ] || fail "wq.exe $name: the box says '$text'"
  wait_until 20 bash -c "! kill -0 $show_pid" || fail "wq.exe $name: it did not end after the box"
  show_pid=""
  grep -q "empty $name.wq\.dat: cannot open" <(tr -d '\r' <"$work/show.log") ||
    fail "wq.exe $name: stderr says $(cat "$work/show.log")"
  echo "$name: wq FOLDER shows the pictures; a folder without them names wq.dat in it"
done
echo "PASS"
