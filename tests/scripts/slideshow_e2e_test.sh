#!/usr/bin/env bash
# The slideshow program end to end, on a private Xvfb with Mesa's software GL and SDL's disk
# audio driver: a run that ends by itself at order 10 row 31 with a picture on the screen
# and sound in the audio file, a run ended by Escape, runs ended by SIGTERM and SIGINT (also
# while an error box waits), a folder given on the command line shown in a window, the
# start-up messages with their reasons on stderr and exit status 1 (FIFOs for files
# included), a display that is not there, runs with no sound output that go on silently
# to their end, and a show of its own: a show file's schedule on the screen, its end with
# the song, a note's picture over it, and a bad show file refused with its line.
set -euo pipefail

bin=${WQ_BIN_DIR:?WQ_BIN_DIR must name the folder of the built programs}
for tool in Xvfb xdotool import xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
for program in wq make_show; do
  [ -x "$bin/$program" ] || { echo "FAIL: $bin/$program is not built"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
show_dir=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=x11_helpers.sh
. "$(dirname "$0")/x11_helpers.sh"

start_xvfb 800x600
export SDL_AUDIODRIVER=disk
# Mesa and Xlib keep allocations until exit by design; only the slideshow's own faults count.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# start_show DIR [ARGS...]: runs the slideshow in DIR, its sound going to DIR/audio.raw.
start_show() {
  local dir=$1
  shift
  (cd "$dir" && SDL_DISKAUDIOFILE="$dir/audio.raw" exec "$bin/wq" "$@" >"$dir/out.log" 2>&1) &
  show_pid=$!
  show_dir=$dir
}

# finish_show SECONDS [STATUS]: waits for the slideshow to end by itself, then checks its
# exit status (0 unless given).
finish_show() {
  if ! wait_until "$1" bash -c "! kill -0 $show_pid"; then
    kill "$show_pid" 2>/dev/null || true
    fail "the slideshow did not end within $1 s"
  fi
  local status=0
  wait "$show_pid" || status=$?
  show_pid=""
  [ "$status" -eq "${2:-0}" ] || fail "the slideshow exited with status $status"
}

# A picture of the pack must fill the screen (or, with a window name, that window) upright;
# the first frames may still be black.
shot_window=root
screen_shows_picture() {
  kill -0 "$show_pid" || return 2
  local window=$shot_window
  if [ "$window" != root ]; then
    window=$(xdotool search --name "^$shot_window\$" | head -n1)
    [ -n "$window" ] || return 1
  fi
  import -window "$window" -depth 8 "ppm:$work/shot.ppm" && "$bin/make_show" check "$work/shot.ppm" >"$work/check.log"
}

expect_picture() {
  if ! wait_until 20 screen_shows_picture; then
    "$bin/make_show" check "$work/shot.ppm" || true
    fail "$1: no picture of the pack seen on the screen"
  fi
  echo "$1: $(cat "$work/check.log") on the screen"
}

# expect_picture_number WHAT N: picture N of the pack fills the screen before long.
screen_shows_picture_number() {
  screen_shows_picture && grep -qx "picture $1" "$work/check.log"
}
expect_picture_number() {
  wait_until 20 screen_shows_picture_number "$2" || fail "$1: picture $2 never seen; last seen: $(cat "$work/check.log")"
  echo "$1: picture $2 on the screen"
}

# The start-up failures show a box titled ERROR with no presentation window; Return
# dismisses it and the program ends with status 1.
# The box window exists a moment before it is mapped; focus needs it mapped.
error_box_viewable() {
  xwininfo -name ERROR | grep -q IsViewable
}

expect_error_box() {
  wait_until 15 error_box_viewable || fail "$1: no ERROR window; the slideshow said: $(cat "$show_dir/out.log")"
  local wid
  wid=$(xwininfo -name ERROR | awk '/Window id:/ {print $4; exit}')
  xdotool windowfocus --sync "$wid"
  xdotool key Return
  finish_show 15 1
  echo "$1: ERROR box shown and dismissed, exit status 1"
}

# 1. The song reaches order 10 row 31 after a few seconds and the show ends by itself.
mkdir "$work/ends"
"$bin/make_show" write "$work/ends"
start_show "$work/ends"
expect_picture "song to the end"
finish_show 40
[ -s "$work/ends/audio.raw" ] || fail "no audio was written"
[ -n "$(tr -d '\0' <"$work/ends/audio.raw" | head -c 1)" ] || fail "the audio is silent"
echo "song to the end: exit status 0, $(stat -c %s "$work/ends/audio.raw") bytes of sound"

# 2. A song that never reaches the end position: Escape ends the show.
mkdir "$work/escape"
"$bin/make_show" write "$work/escape" endless
start_show "$work/escape"
expect_picture "Escape"
xdotool key Escape
finish_show 15
echo "Escape: exit status 0"

# 3. SIGTERM (as from timeout) and SIGINT (Ctrl-C) end the show in order with status 0.
for signal in TERM INT; do
  start_show "$work/escape"
  expect_picture "SIG$signal"
  kill -"$signal" "$show_pid"
  finish_show 15
  echo "SIG$signal: exit status 0"
done

# 4. A show in a folder given on the command line, from elsewhere, in a window.
mkdir "$work/elsewhere"
start_show "$work/elsewhere" --window "$work/ends"
shot_window=wq
expect_picture "--window FOLDER"
shot_window=root
finish_show 40
echo "--window FOLDER: ended by itself, exit status 0"

# 5. and 6. No image pack; a song that does not load: the box, and which file and why on stderr.
mkdir "$work/no_pack" "$work/no_song"
"$bin/make_show" write "$work/no_pack"
rm "$work/no_pack/wq.dat"
start_show "$work/no_pack"
expect_error_box "no wq.dat"
grep -qx "wq: .dat not found!: $work/no_pack/wq.dat: cannot open: No such file or directory" \
  "$work/no_pack/out.log" || fail "no wq.dat: stderr says $(cat "$work/no_pack/out.log")"
"$bin/make_show" write "$work/no_song"
printf 'not a module' > "$work/no_song/wq.xm"
start_show "$work/no_song"
expect_error_box "bad wq.xm"
grep -qx "wq: Error loading song: $work/no_song/wq.xm: not an XM module" "$work/no_song/out.log" ||
  fail "bad wq.xm: stderr says $(cat "$work/no_song/out.log")"

# FIFOs named wq.dat and wq.xm: refused unopened (an open would wait for a writer for good,
# with no window and no word), with the box and the reason on stderr.
mkdir "$work/fifo_pack" "$work/fifo_song"
"$bin/make_show" write "$work/fifo_pack"
rm "$work/fifo_pack/wq.dat"
mkfifo "$work/fifo_pack/wq.dat"
start_show "$work/fifo_pack"
expect_error_box "FIFO wq.dat"
grep -qx "wq: .dat not found!: $work/fifo_pack/wq.dat: cannot open: not a regular file" \
  "$work/fifo_pack/out.log" || fail "FIFO wq.dat: stderr says $(cat "$work/fifo_pack/out.log")"
"$bin/make_show" write "$work/fifo_song"
rm "$work/fifo_song/wq.xm"
mkfifo "$work/fifo_song/wq.xm"
start_show "$work/fifo_song"
expect_error_box "FIFO wq.xm"
grep -qx "wq: Error loading song: $work/fifo_song/wq.xm: cannot open: not a regular file" \
  "$work/fifo_song/out.log" || fail "FIFO wq.xm: stderr says $(cat "$work/fifo_song/out.log")"

# Unattended: --no-dialog or WQ_NO_DIALOG skips the box, so a script's timeout never ends
# a failed start (status 1, the reason on stderr, no window left behind).
for way in option environment; do
  rc=0
  if [ "$way" = option ]; then
    (cd "$work/no_song" && SDL_DISKAUDIOFILE="$work/no_song/audio.raw" timeout 20 "$bin/wq" --no-dialog \
      >"$work/no_song/out.log" 2>&1) || rc=$?
  else
    (cd "$work/no_song" && SDL_DISKAUDIOFILE="$work/no_song/audio.raw" WQ_NO_DIALOG=1 timeout 20 "$bin/wq" \
      >"$work/no_song/out.log" 2>&1) || rc=$?
  fi
  [ "$rc" = 1 ] || fail "no dialog ($way): exit status $rc, not 1"
  grep -qx "wq: Error loading song: $work/no_song/wq.xm: not an XM module" "$work/no_song/out.log" ||
    fail "no dialog ($way): stderr says $(cat "$work/no_song/out.log")"
  echo "no dialog ($way): a bad wq.xm ends at once with status 1, no box"
done

# 7. SIGTERM or SIGINT while the error box waits: status 1 (the failure's) at once, and the
# box (a process of its own on X11) goes with the program.
error_box_gone() { ! xwininfo -name ERROR > /dev/null 2>&1; }
for signal in TERM INT; do
  start_show "$work/no_pack"
  wait_until 15 error_box_viewable || fail "SIG$signal at the box: no ERROR window"
  kill -"$signal" "$show_pid"
  finish_show 15 1
  wait_until 10 error_box_gone || fail "SIG$signal at the box: the slideshow ended, its ERROR box stayed"
  echo "SIG$signal at the error box: exit status 1, the box gone"
done

# 8. A display that is not there: no offscreen show that runs unseen for good, but the
# reason on stderr and status 1 at once.
rc=0
DISPLAY=:99999 SDL_DISKAUDIOFILE="$work/none.raw" timeout 30 "$bin/wq" "$work/ends" 2>"$work/none.log" || rc=$?
[ "$rc" -eq 1 ] || fail "no display: exit status $rc"
grep -q "wq: Cannot open the display: no X server answers at DISPLAY=:99999" "$work/none.log" ||
  fail "no display: stderr says $(cat "$work/none.log")"
echo "no display: refused with the reason"

# 9. No sound output: an ALSA device that is not there (as on a machine without sound), and
# a driver SDL does not have. The device's reason on stderr once, with no doubled full
# stop, and the show runs silently in real time to its end by itself.
for driver in "alsa wq_no_such_device" "wq_no_such_driver -"; do
  read -r name device <<<"$driver"
  (cd "$work/ends" && SDL_AUDIODRIVER=$name AUDIODEV=$device exec "$bin/wq" >"$work/ends/out.log" 2>&1) &
  show_pid=$!
  show_dir=$work/ends
  expect_picture "no sound ($name)"
  finish_show 40
  reason=$(grep '^wq: ' "$work/ends/out.log") || fail "no sound ($name): stderr says $(cat "$work/ends/out.log")"
  [[ "$reason" =~ ^wq:\ no\ sound:\ [^\;]*[^.]\;\ the\ show\ goes\ on\ without\ it$ ]] ||
    fail "no sound ($name): stderr says $reason"
  echo "no sound ($name): '$reason', ended by itself, exit status 0"
done

# 10. A show of its own, by --pack and --song, with its show file beside the pack: the
# song never reaches order 10 row 31, and the show ends with the song's one pass all the
# same. Orders 0 to 4 show picture 7, the rest picture 12.
mkdir "$work/own"
"$bin/make_show" write "$work/own" endless
mv "$work/own/wq.dat" "$work/own/pictures.pack"
mv "$work/own/wq.xm" "$work/own/tune.xm"
printf '# a show of its own\norders 0-4 show 7\norders 5-10 show 12x1\nend song\n' >"$work/own/pictures.show"
start_show "$work/elsewhere" --pack "$work/own/pictures.pack" --song "$work/own/tune.xm"
expect_picture_number "show file, orders 0-4" 7
expect_picture_number "show file, orders 5-10" 12
finish_show 40
echo "show file: ended with the song by itself, exit status 0"

# A bad show file: the box, the file and its line on stderr, status 1.
printf 'orders 0-4 show 7\norder 5 show 7 20\n' >"$work/own/pictures.show"
start_show "$work/elsewhere" --pack "$work/own/pictures.pack" --song "$work/own/tune.xm"
expect_error_box "bad show file"
grep -qx "wq: Error in show file: $work/own/pictures.show: line 2: '20' is not a picture of the pack (0 to 13)" \
  "$work/elsewhere/out.log" || fail "bad show file: stderr says $(cat "$work/elsewhere/out.log")"

# 11. A show file's "on note" line: order 10's E-4 on channel 0 (row 0) puts picture 9 over
# the schedule's 3 from the frame it is heard for 28 rows (rows 0-27 at speed 3, 1.7 s), then
# the schedule's picture again until the end (rows 28-39 at speed 8, 1.9 s); the C-4 of
# orders 0-9 (3.6 s) is not taken.
mkdir "$work/notes"
"$bin/make_show" write "$work/notes"
printf 'orders 0-255 show 3\non note channel 0 notes E-4 show 9 for 28 rows\nend 10 39\n' >"$work/notes/wq.show"
start_show "$work/notes"
expect_picture_number "on note, before the note" 3
expect_picture_number "on note, at the note" 9
expect_picture_number "on note, after its rows" 3
finish_show 40
echo "on note: the note's picture between the schedule's, ended at 10/39, exit status 0"

echo "PASS"
