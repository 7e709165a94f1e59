#!/usr/bin/env bash
# wq.exe as Windows sees it, under Wine: a GUI program (no console window on a double-click)
# whose icon is icons/wq.ico image for image and whose version resource names it and its
# version; the tools are console programs; the show's window is titled "wq", full screen
# and in a window; and a start-up failure's stderr line reaches the console of the program
# that started it (Wine hands its standard handles to a GUI program too, so this shows the
# line arrives, not that the program attached to the console itself: that only Windows shows).
#   gui_check.sh WINE WIN_BIN     (WQ_BIN_DIR: the Linux build's programs)
set -euo pipefail
wine=${1:?usage: gui_check.sh WINE WIN_BIN}
win=$(cd "${2:?usage: gui_check.sh WINE WIN_BIN}" && pwd)
bin=${WQ_BIN_DIR:?WQ_BIN_DIR must name the folder of the Linux programs}
src=$(cd "$(dirname "$0")/../.." && pwd)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
xvfb_pid=""
show_pid=""
pulse_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../scripts/x11_helpers.sh
. "$src/tests/scripts/x11_helpers.sh"
# A private home and runtime folder, with a PulseAudio null sink for the show's sound.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=nul" \
  --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pulse_pid=$!
# The display first: Wine's programs keep the one they found when the prefix started.
start_xvfb 800x600
wait_until 20 test -S "$XDG_RUNTIME_DIR/pulse/native" || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
"$wine" wineboot --init >/dev/null 2>&1 || fail "Wine could not set up its prefix"
"$wineserver" -w

# 1. The header and resources.
"$wine" "$win/read_resources.exe" "$win/wq.exe" | tr -d '\r' >"$work/wq.txt" || fail "read_resources.exe failed"
grep -qx "subsystem 2" "$work/wq.txt" || fail "wq.exe is not a GUI program: $(head -n1 "$work/wq.txt")"
# Each image of the icon file, as the resource compiler stores it: size, length, FNV-1a.
python3 - "$src/icons/wq.ico" >"$work/icons.expected" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
for i in range(struct.unpack_from('<H', data, 4)[0]):
    width, _, _, _, _, _, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
    h = 2166136261
    for b in data[offset:offset + size]:
        h = ((h ^ b) * 16777619) & 0xffffffff
    print(f'icon {width or 256} {size} {h:08x}')
PY
grep '^icon ' "$work/wq.txt" >"$work/icons.found" || true
diff "$work/icons.expected" "$work/icons.found" >/dev/null ||
  fail "wq.exe's icon is not icons/wq.ico: $(tr '\n' ';' <"$work/icons.found")"
version=$("$bin/wq" --version | awk '{ print $NF }')
for line in "version FileVersion $version" "version ProductVersion $version" "version ProductName wq" \
            "version OriginalFilename wq.exe"; do
  grep -qxF "$line" "$work/wq.txt" || fail "wq.exe's version resource lacks '$line': $(grep '^version' "$work/wq.txt" | tr '\n' ';')"
done
echo "wq.exe: a GUI program; icon $(grep -c '^icon ' "$work/icons.found") images equal to icons/wq.ico; version $version"
for program in xmplay xmrender xminfo mkpack wq-unpack; do
  subsystem=$("$wine" "$win/read_resources.exe" "$win/$program.exe" | tr -d '\r' | head -n1)
  [ "$subsystem" = "subsystem 3" ] || fail "$program.exe is not a console program ($subsystem)"
done
echo "xmplay.exe, xmrender.exe, xminfo.exe, mkpack.exe, wq-unpack.exe: console programs"

# 2. A start-up failure's line on the console of cmd, which started the program.
out=$("$wine" cmd /c "$(winepath -w "$win/wq.exe" 2>/dev/null) Z:\\no\\such\\folder" </dev/null 2>&1 | tr -d '\r' || true)
grep -q "not a folder" <<<"$out" || fail "wq.exe started from cmd: its stderr line did not reach the console: '$out'"
echo "wq.exe started from cmd: '$out' on the console"

# 3. The window's title, full screen and in a window. Escape ends each run.
mkdir "$work/show"
"$bin/make_show" write "$work/show" endless
for mode in "in a window" "full screen"; do
  options=()
  [ "$mode" = "in a window" ] && options=(--window)
  (cd "$work/show" && exec "$wine" "$win/wq.exe" "${options[@]}" >"$work/show.log" 2>&1) &
  show_pid=$!
  wait_until 60 xdotool search --onlyvisible --name '^wq$' ||
    fail "wq.exe $mode: no window titled 'wq' ($(cat "$work/show.log"))"
  xdotool key Escape
  wait_until 20 bash -c "! kill -0 $show_pid" || fail "wq.exe $mode: Escape did not end it"
  wait "$show_pid" 2>/dev/null || true
  show_pid=""
  echo "wq.exe $mode: the window is titled 'wq'"
done
echo PASS
