#!/usr/bin/env bash
# A Windows build's programs under Wine, against the Linux build: xmrender byte for byte on
# the golden renders' modules (the writer's, and the real songs when WQ_REAL_MODULES names
# them) and on the default song once through; xminfo, wq-unpack and mkpack byte for byte;
# examples/render_wav.c built against wq.dll and libwq.a byte for byte against xmrender;
# xmplay's sound at the sound server; and the slideshow end to end on a private Xvfb (a
# picture of the pack upright on the screen, the end by itself at order 10 row 31, Escape,
# and the two start-up messages with their texts), each with exit status 0.
# Sound goes to a PulseAudio null sink; Wine runs in a fresh prefix, stopped at the end.
#   WQ_WIN_BIN      folder of the .exe files (x86_64 or i686)
#   WQ_BIN_DIR      folder of the Linux build's programs (its run/ folder beside it holds
#                   the default song)
#   WQ_WINE         the Wine loader (default wine64; the i686 programs need 32-bit Wine)
#   WQ_WIN_EXAMPLES folder of the C API's examples built by tests/windows/sdk_check.sh (its
#                   dll/ and static/ folders); unset: not run
#   WQ_WIN_KERNELS  mixer kernels to force in turn for every xmrender.exe comparison (e.g.
#                   "portable avx2 avx512"; those this processor lacks are left out and
#                   named); unset: the one the program chooses
set -euo pipefail

win=${WQ_WIN_BIN:?WQ_WIN_BIN must name the folder of the Windows programs}
bin=${WQ_BIN_DIR:?WQ_BIN_DIR must name the folder of the Linux programs}
wine=${WQ_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in "$wine" "$wineserver" Xvfb xdotool import xwininfo pulseaudio parec; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps-windows.sh)"; exit 1; }
done
for program in wq xmrender xminfo xmplay mkpack wq-unpack read_message_box; do
  [ -f "$win/$program.exe" ] || { echo "FAIL: $win/$program.exe is not built"; exit 1; }
done
for program in xmrender xminfo mkpack wq-unpack make_show make_render_modules; do
  [ -x "$bin/$program" ] || { echo "FAIL: $bin/$program is not built"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
pulse_pid=""
record_pid=""
show_pid=""
cleanup() {
  [ -n "$record_pid" ] && kill "$record_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../scripts/x11_helpers.sh
. "$(dirname "$0")/../scripts/x11_helpers.sh"

# A private home and runtime folder: the sound server's socket and cookie live there.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

start_xvfb 800x600
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=nul" \
  --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pulse_pid=$!
wait_until 20 test -S "$XDG_RUNTIME_DIR/pulse/native" || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
# The new prefix takes its ten seconds here, not inside a check.
"$wine" wineboot --init >/dev/null 2>&1 || fail "Wine could not set up its prefix"
"$wineserver" -w

run_win() { "$wine" "$win/$1.exe" "${@:2}"; }

# A Wine that cannot run the programs may say nothing and exit 0 (64-bit Wine "runs" a
# 32-bit program so): the first words must be the program's own.
version=$(run_win xmrender --version 2>/dev/null | tr -d '\r' || true)
[ "$version" = "$("$bin/xmrender" --version)" ] || fail "xmrender.exe --version said '$version' under $wine"
echo "$version runs under $("$wine" --version 2>/dev/null || echo "$wine")"

# The kernels to force, as far as this processor runs them (Wine passes the processor's
# features through): forcing a missing one would only repeat the next narrower one.
kernels=()
for kernel in ${WQ_WIN_KERNELS:-}; do
  case $kernel in
    avx2) grep -qw avx2 /proc/cpuinfo || { echo "kernel avx2: this processor lacks it"; continue; } ;;
    avx512)
      for flag in avx512f avx512bw avx512vl avx512dq; do
        grep -qw $flag /proc/cpuinfo || { echo "kernel avx512: this processor lacks $flag"; continue 2; }
      done ;;
  esac
  kernels+=("$kernel")
done
[ -z "${WQ_WIN_KERNELS:-}" ] || echo "xmrender.exe runs with each of these kernels forced: ${kernels[*]}"

# 1. xmrender: the same WAV and the same positions (Windows ends text lines with CR LF), at
# the golden renders' lengths: two passes of the writer's modules, 30 s of the real songs.
# One song per core at a time; the lines are printed in order at the end.
# compare_render NAME FILE [length options...]
. "$(dirname "$0")/../scripts/render_jobs.sh"
compare_render() {
  local name=$1 song=$2 dir=$JOB_DIR kernel options
  shift 2
  failed() {
    echo "xmrender.exe $name $*" >"$dir/failure"
    exit 1
  }
  "$bin/xmrender" "$song" "$dir/linux.wav" --positions "$dir/linux.pos" "$@" 2>/dev/null ||
    failed "(Linux): exit status $?"
  for kernel in "${kernels[@]:-}"; do
    options=()
    [ -z "$kernel" ] || options=(--kernel "$kernel")
    run_win xmrender "$song" "$dir/windows.wav" --positions "$dir/windows.pos" "$@" "${options[@]}" \
      2>/dev/null || failed "${options[*]}: exit status $?"
    cmp -s "$dir/linux.wav" "$dir/windows.wav" || failed "${options[*]}: the WAV differs from Linux's"
    tr -d '\r' <"$dir/windows.pos" | cmp -s - "$dir/linux.pos" || failed "${options[*]}: the positions differ"
  done
  echo "xmrender.exe $name: WAV ($(stat -c %s "$dir/windows.wav") bytes) and positions equal to Linux's" >"$dir/said"
  rm -f "$dir"/*.wav "$dir"/*.pos
}
mkdir "$work/modules"
"$bin/make_render_modules" "$work/modules"
for song in "$work"/modules/*.xm; do
  render_job "$work" compare_render "$(basename "$song")" "$song" --blocks 820
done
if [ -n "${WQ_REAL_MODULES:-}" ] && [ -d "$WQ_REAL_MODULES" ]; then
  for song in "$WQ_REAL_MODULES"/*.xm; do
    render_job "$work" compare_render "$(basename "$song")" "$song" --blocks 1500
  done
fi
[ -f "$bin/../run/wq.xm" ] || fail "$bin/../run/wq.xm is missing: build the show_files target"
render_job "$work" compare_render "wq.xm (default song, once through)" "$bin/../run/wq.xm"
render_jobs_finish "$work"

# 2. xminfo: the same report.
for song in "$work/modules/busy-8.xm" "$work/modules/corners-amiga.xm"; do
  "$bin/xminfo" "$song" >"$work/linux.txt"
  run_win xminfo "$song" | tr -d '\r' >"$work/windows.txt"
  cmp -s "$work/linux.txt" "$work/windows.txt" || fail "xminfo.exe $(basename "$song"): the report differs"
done
echo "xminfo.exe: reports equal to Linux's"

# 3. wq-unpack and mkpack: the same PNG files, the same pack from them.
mkdir "$work/pack"
"$bin/make_show" write "$work/pack"
"$bin/wq-unpack" "$work/pack/wq.dat" "$work/png-linux"
run_win wq-unpack "$work/pack/wq.dat" "$work/png-windows" || fail "wq-unpack.exe: exit status $?"
diff -r "$work/png-linux" "$work/png-windows" >/dev/null || fail "wq-unpack.exe: the PNG files differ"
"$bin/mkpack" "$work/linux.dat" "$work"/png-linux/*.png
run_win mkpack "$work/windows.dat" "$work"/png-windows/*.png || fail "mkpack.exe: exit status $?"
cmp -s "$work/linux.dat" "$work/windows.dat" || fail "mkpack.exe: the pack differs"
echo "wq-unpack.exe, mkpack.exe: 14 PNG files and the pack equal to Linux's"

# 3.1 The C API: examples/render_wav.c built against wq.dll and against libwq.a
# (tests/windows/sdk_check.sh) writes what xmrender writes for one pass.
if [ -n "${WQ_WIN_EXAMPLES:-}" ]; then
  for song in "$work/modules/busy-8.xm" "$work/modules/corners-amiga.xm" "$bin/../run/wq.xm"; do
    "$bin/xmrender" "$song" "$work/linux.wav" 2>/dev/null || fail "xmrender $(basename "$song"): exit status $?"
    for link in dll static; do
      "$wine" "$WQ_WIN_EXAMPLES/$link/render_wav.exe" "$song" "$work/windows.wav" >/dev/null ||
        fail "render_wav.exe ($link) $(basename "$song"): exit status $?"
      cmp -s "$work/linux.wav" "$work/windows.wav" ||
        fail "render_wav.exe ($link) $(basename "$song"): the WAV differs from xmrender's"
    done
  done
  rm -f "$work/linux.wav" "$work/windows.wav"
  echo "render_wav.exe with wq.dll and with libwq.a: 3 WAV files equal to xmrender's on Linux"
fi

# Records what reaches the null sink, as the device's own 16-bit stereo frames.
start_recording() {
  parec -d nul.monitor --format=s16le --rate=44100 --channels=2 --raw >"$1" &
  record_pid=$!
}
stop_recording() {
  kill "$record_pid" 2>/dev/null || true
  wait "$record_pid" 2>/dev/null || true
  record_pid=""
}
not_silent() { [ -n "$(tr -d '\0' <"$1" | head -c 1)" ]; }

# 4. xmplay: plays for its seconds and ends with status 0. What the sound server receives
# holds the render's own samples: a whole block of it, byte for byte, after the first
# second (the start of a stream may be cut by the server).
start_recording "$work/xmplay.raw"
run_win xmplay "$work/modules/busy-8.xm" --seconds 3 </dev/null >"$work/xmplay.out" 2>&1 ||
  fail "xmplay.exe: exit status $?"
stop_recording
grep -q "busy test module" "$work/xmplay.out" || fail "xmplay.exe status line: $(cat "$work/xmplay.out")"
"$bin/xmrender" "$work/modules/busy-8.xm" "$work/xmplay-ref.wav" --blocks 150 2>/dev/null
# The first of the render's blocks 50..149 found whole in the recording.
found=$(perl -e '
  local $/;
  open my $r, "<:raw", $ARGV[0] or die; my $ref = <$r>;
  open my $h, "<:raw", $ARGV[1] or die; my $heard = <$h>;
  for my $b (50 .. 149) {
    if (index($heard, substr($ref, 44 + $b * 3536, 3536)) >= 0) { print $b; last }
  }' "$work/xmplay-ref.wav" "$work/xmplay.raw")
[ -n "$found" ] || fail "xmplay.exe: none of the render's blocks 50..149 reached the sound server intact"
echo "xmplay.exe: exit status 0, block $found of the render heard byte for byte"

# 5. The slideshow. start_show DIR: runs it in DIR.
start_show() {
  (cd "$1" && exec "$wine" "$win/wq.exe" >"$1/out.log" 2>&1) &
  show_pid=$!
}

# finish_show SECONDS [STATUS]: waits for the slideshow to end by itself, then checks its
# exit status (0 unless given).
finish_show() {
  if ! wait_until "$1" bash -c "! kill -0 $show_pid"; then
    fail "the slideshow did not end within $1 s"
  fi
  local status=0
  wait "$show_pid" || status=$?
  show_pid=""
  [ "$status" -eq "${2:-0}" ] || fail "the slideshow exited with status $status"
}

# A picture of the pack must fill the screen upright; the first frames may still be black.
screen_shows_picture() {
  kill -0 "$show_pid" || return 2
  import -window root -depth 8 "ppm:$work/shot.ppm" && "$bin/make_show" check "$work/shot.ppm" >"$work/check.log"
}

expect_picture() {
  if ! wait_until 30 screen_shows_picture; then
    "$bin/make_show" check "$work/shot.ppm" || true
    fail "$1: no picture of the pack seen on the screen"
  fi
  echo "$1: $(cat "$work/check.log") on the screen"
}

# The start-up failures show a box titled ERROR, with no presentation window, before the
# program ends with status 1. read_message_box prints the box's text and presses OK.
expect_error_box() {
  local text
  text=$(run_win read_message_box ERROR 30 | tr -d '\r') || fail "$1: no ERROR box"
  # The first line is the fixed message; the reason stderr gives follows below it.
  [ "${text%%$'\n'*}" = "$2" ] || fail "$1: the box says '$text', not '$2' first"
  finish_show 20 1
  echo "$1: ERROR box '$text' shown and dismissed, exit status 1"
}

# 5.1 The song reaches order 10 row 31 after a few seconds and the show ends by itself.
mkdir "$work/ends"
"$bin/make_show" write "$work/ends"
start_recording "$work/show.raw"
start_show "$work/ends"
expect_picture "song to the end"
finish_show 60
stop_recording
not_silent "$work/show.raw" || fail "the slideshow played no sound"
echo "song to the end: exit status 0, sound at the sound server"

# 5.2 A song that never reaches the end position: Escape ends the show.
mkdir "$work/escape"
"$bin/make_show" write "$work/escape" endless
start_show "$work/escape"
expect_picture "Escape"
xdotool key Escape
finish_show 20
echo "Escape: exit status 0"

# 5.3 and 5.4 No image pack; no song.
mkdir "$work/no_pack" "$work/no_song"
"$bin/make_show" write "$work/no_pack"
rm "$work/no_pack/wq.dat"
start_show "$work/no_pack"
expect_error_box "no wq.dat" ".dat not found!"
"$bin/make_show" write "$work/no_song"
rm "$work/no_song/wq.xm"
start_show "$work/no_song"
expect_error_box "no wq.xm" "Error loading song"
echo "PASS"
