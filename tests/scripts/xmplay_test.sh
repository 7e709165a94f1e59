#!/usr/bin/env bash
# xmplay on SDL's disk audio driver: it plays what xmrender renders, ends by itself at the
# end of the song (where xmrender ends) unless --loop, with --seconds and on SIGINT, with
# exit status 0.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SDL_AUDIODRIVER=disk

"$bin/make_module" "$tmp/busy.xm" 8
"$bin/xmrender" "$tmp/busy.xm" "$tmp/ref.wav" --blocks 100

SDL_DISKAUDIOFILE="$tmp/out.raw" "$bin/xmplay" "$tmp/busy.xm" --seconds 2 < /dev/null > "$tmp/status" 2>/dev/null
grep -q "busy test module" "$tmp/status" || fail "status line: $(cat "$tmp/status")"
size=$(stat -c %s "$tmp/out.raw")
[ "$size" -gt 100000 ] || fail "only $size bytes played"

# The device's stream is the rendered stream, after whatever silence the driver puts first.
first_nonzero() { od -An -v -tu1 -w1 "$1" | awk -v skip="$2" '!found && NR > skip && $1 != 0 { print NR - 1; found = 1 }'; }
played=$(first_nonzero "$tmp/out.raw" 0)
rendered=$(first_nonzero "$tmp/ref.wav" 44)
[ -n "$played" ] || fail "the played audio is silent"
compare=$((size - played))
ring_bytes=$((100 * 3536))   # the output ring: 100 blocks of 884 frames of 4 bytes
[ $compare -le $ring_bytes ] || compare=$ring_bytes
cmp -n $((compare - 4)) -i "$played:$rendered" "$tmp/out.raw" "$tmp/ref.wav" || fail "played audio differs from the render"

# Ctrl-C: stops cleanly with status 0. Waits for audio to flow first (no fixed sleep).
SDL_DISKAUDIOFILE="$tmp/int.raw" "$bin/xmplay" "$tmp/busy.xm" < /dev/null > /dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -s "$tmp/int.raw" ] && break
  sleep 0.05
done
[ -s "$tmp/int.raw" ] || fail "no audio before SIGINT"
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[ $rc -eq 0 ] || fail "exit status $rc after SIGINT"

# The end of the song: with the disk driver at about ten times real time the song passes in
# a second. Without the end xmplay would play on until the timeout; it stops once the
# device has played what xmrender's once-through render holds (408 blocks), and a few
# blocks more at most, as many as pass between two of its looks at the device.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/once.wav"
once=$(( $(stat -c %s "$tmp/once.wav") - 44 ))
SDL_DISKAUDIODELAY=2 SDL_DISKAUDIOFILE="$tmp/end.raw" timeout 60 "$bin/xmplay" "$tmp/busy.xm" < /dev/null > "$tmp/status" 2>/dev/null ||
  fail "xmplay did not end by itself"
played=$(stat -c %s "$tmp/end.raw")
[ "$played" -ge "$once" ] || fail "played $played bytes, the song is $once"
grep -q " / 0:08  busy test module" "$tmp/status" || fail "final status line: $(cat "$tmp/status")"
# With --repeat the length shown is that of every pass played: the time, past the first
# pass, stays within it.
SDL_DISKAUDIODELAY=2 SDL_DISKAUDIOFILE="$tmp/end.raw" timeout 60 "$bin/xmplay" "$tmp/busy.xm" --repeat 1 < /dev/null > "$tmp/status" 2>/dev/null ||
  fail "xmplay --repeat 1 did not end by itself"
grep -Eq " 0:(09|1[0-6]) / 0:16  busy test module" "$tmp/status" || fail "--repeat 1: final status line: $(cat "$tmp/status")"
# --loop plays on past the end: still playing when a hundred blocks beyond it were written.
SDL_DISKAUDIODELAY=2 SDL_DISKAUDIOFILE="$tmp/loop.raw" "$bin/xmplay" "$tmp/busy.xm" --loop < /dev/null > "$tmp/status" 2>/dev/null &
pid=$!
for _ in $(seq 1200); do
  [ "$(stat -c %s "$tmp/loop.raw" 2>/dev/null || echo 0)" -gt $((once + 100 * 3536)) ] && break
  kill -0 "$pid" 2>/dev/null || fail "--loop stopped by itself"
  sleep 0.05
done
kill -INT "$pid"
wait "$pid" || fail "--loop: exit status $? after SIGINT"
pid=
[ "$(stat -c %s "$tmp/loop.raw")" -gt $((once + 100 * 3536)) ] || fail "--loop: too little played"
# Played for ever, the song shows the pass it is in where a length would be (past the
# first: more than a pass was heard).
grep -Eq " [0-9]+:[0-9]{2}  pass ([2-9]|[1-9][0-9]+)  busy test module" "$tmp/status" ||
  fail "--loop: final status line: $(cat "$tmp/status")"

# Starts past the end of the passes to play are refused as a row never played is; with
# --loop every second is played. RC, then the options.
while read -r rc args; do
  got=0
  SDL_DISKAUDIOFILE="$tmp/start.raw" "$bin/xmplay" "$tmp/busy.xm" $args < /dev/null > /dev/null 2> "$tmp/err" || got=$?
  [ $got -eq "$rc" ] || fail "$args: exit status $got: $(cat "$tmp/err")"
  [ "$rc" -eq 0 ] || grep -q "busy.xm: second [0-9.]* is past the end: " "$tmp/err" || fail "$args: $(cat "$tmp/err")"
done << 'STARTS'
1 --start-time 9
1 --start-time 16.34 --repeat 1
0 --start-time 9 --repeat 1 --seconds 0.2
0 --start-time 90 --loop --seconds 0.2
STARTS

# A file it cannot load: status 1.
rc=0
"$bin/xmplay" "$tmp/missing.xm" < /dev/null > /dev/null 2>&1 || rc=$?
[ $rc -eq 1 ] || fail "missing file gave status $rc"
echo ok
