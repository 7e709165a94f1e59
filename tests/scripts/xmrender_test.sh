#!/usr/bin/env bash
# xmrender: WAV layout, lengths, determinism, the once-through end and load failures; the
# outputs (stdout and the readers of a pipe, float, FLAC, a folder), start positions and
# repeats against the plain render; xminfo's duration against the render's length.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
block_bytes=3536   # one output block: 884 frames of 4 bytes

"$bin/make_module" "$tmp/busy.xm" 8

# Once through, twice: identical files. The song (68 rows of 5292 frames, a pattern loop
# included) comes back to order 0 row 0 in block 407.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/a.wav" --positions "$tmp/a.pos"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/b.wav"
cmp "$tmp/a.wav" "$tmp/b.wav" || fail "two renders differ"
[ "$(wc -l < "$tmp/a.pos")" -eq 408 ] || fail "once through should be 408 blocks"
[ "$(stat -c %s "$tmp/a.wav")" -eq $((44 + 408 * block_bytes)) ] || fail "WAV size"
[ "$(head -n 1 "$tmp/a.pos")" = "0 0 0" ] || fail "first position line: $(head -n 1 "$tmp/a.pos")"
[ "$(tail -n 1 "$tmp/a.pos")" = "407 0 0" ] || fail "last position line: $(tail -n 1 "$tmp/a.pos")"

# The canonical header: RIFF size, PCM, 2 channels, 44100 Hz, 176400 B/s, align 4, 16 bits.
header=$(od -An -v -tx1 -N44 "$tmp/a.wav" | tr -d ' \n')
data_bytes=$((408 * block_bytes))
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
expected="52494646$(le32 $((36 + data_bytes)))57415645666d7420100000000100020044ac000010b1020004001000"
expected+="64617461$(le32 $data_bytes)"
[ "$header" = "$expected" ] || fail "header $header"

# Not silent.
[ "$(tail -c +45 "$tmp/a.wav" | tr -d '\000' | head -c 1 | wc -c)" -eq 1 ] || fail "render is silent"

# A fixed length is a prefix of the same stream; seconds round up to whole blocks.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/c.wav" --blocks 5
[ "$(stat -c %s "$tmp/c.wav")" -eq $((44 + 5 * block_bytes)) ] || fail "--blocks 5 size"
cmp -n $((5 * block_bytes)) -i 44:44 "$tmp/a.wav" "$tmp/c.wav" || fail "--blocks 5 is not a prefix"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/d.wav" --seconds 1
[ "$(stat -c %s "$tmp/d.wav")" -eq $((44 + 50 * block_bytes)) ] || fail "--seconds 1 size"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/e.wav" --blocks 600
[ "$(stat -c %s "$tmp/e.wav")" -eq $((44 + 600 * block_bytes)) ] || fail "--blocks beyond the song's end"

# Every mixer kernel the option can force writes the same file (those this processor lacks
# fall back to the next narrower one); an unknown name is a usage error.
for kernel in portable avx2 avx512; do
  "$bin/xmrender" "$tmp/busy.xm" "$tmp/k.wav" --kernel "$kernel"
  cmp -s "$tmp/a.wav" "$tmp/k.wav" || fail "--kernel $kernel writes other bytes"
done
set +e
"$bin/xmrender" "$tmp/busy.xm" "$tmp/k.wav" --kernel neon 2>"$tmp/err0"; rc=$?
set -e
[ $rc -eq 2 ] && grep -q "\-\-kernel needs portable, avx2 or avx512, not 'neon'" "$tmp/err0" ||
  fail "--kernel neon: exit status $rc, $(cat "$tmp/err0")"

# A song that comes back to no row within the hour: rendering stops at the 60-minute limit
# and says so (to /dev/null: written directly, as devices are).
"$bin/make_module" "$tmp/hours.xm" hours
"$bin/xmrender" "$tmp/hours.xm" /dev/null --positions "$tmp/hours.pos" 2> "$tmp/err0"
[ "$(wc -l < "$tmp/hours.pos")" -eq 179593 ] || fail "the limit is not 60 minutes of blocks"
grep -qx "xmrender: $tmp/hours.xm: stopped at the 60-minute limit; the song had not come back to a row it had played" \
  "$tmp/err0" || fail "no word about the limit: $(cat "$tmp/err0")"
"$bin/xmrender" "$tmp/busy.xm" /dev/null 2> "$tmp/err0"
[ ! -s "$tmp/err0" ] || fail "a song that comes back got: $(cat "$tmp/err0")"

# Files it cannot load: exit 1 with one line naming the reason.
printf 'hello, not a module at all' > "$tmp/text.xm"
set +e
"$bin/xmrender" "$tmp/text.xm" "$tmp/x.wav" 2> "$tmp/err1"; rc1=$?
"$bin/xmrender" "$tmp/missing.xm" "$tmp/x.wav" 2> "$tmp/err2"; rc2=$?
set -e
[ $rc1 -eq 1 ] && [ $rc2 -eq 1 ] || fail "exit codes $rc1 $rc2"
[ "$(wc -l < "$tmp/err1")" -eq 1 ] && grep -q "not an XM module" "$tmp/err1" || fail "$(cat "$tmp/err1")"
[ "$(wc -l < "$tmp/err2")" -eq 1 ] && grep -q "cannot open" "$tmp/err2" || fail "$(cat "$tmp/err2")"

# Standard output holds the same bytes as the file, header included: the length is known
# before the first byte, so a pipe's reader gets the true sizes. A terminal is refused.
"$bin/xmrender" "$tmp/busy.xm" - | cat > "$tmp/pipe.wav"
cmp "$tmp/a.wav" "$tmp/pipe.wav" || fail "stdout through a pipe differs from the file"
# Readers of a pipe take the header's length: each output, whatever gives its length,
# arrives whole (FRAMES the frames each must hold).
for tool in sox flac metaflac; do
  command -v $tool > /dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
while read -r frames args; do
  # One render a case (slow under the sanitizers), as written to a pipe, read by each
  # reader through a pipe again.
  "$bin/xmrender" "$tmp/busy.xm" - $args | cat > "$tmp/piped.wav"
  cat "$tmp/piped.wav" | sox -t wav - -t raw "$tmp/sox.raw" 2> "$tmp/err0" ||
    fail "sox on a pipe of $args: $(cat "$tmp/err0")"
  [ "$(stat -c %s "$tmp/sox.raw")" -eq $((frames * 4)) ] ||
    fail "sox read $(stat -c %s "$tmp/sox.raw") bytes from a pipe of $args, not $((frames * 4))"
  cat "$tmp/piped.wav" | flac -s -f - -o "$tmp/pipe.flac" 2> "$tmp/err0" ||
    fail "flac on a pipe of $args: $(cat "$tmp/err0")"
  [ "$(metaflac --show-total-samples "$tmp/pipe.flac")" -eq "$frames" ] ||
    fail "flac encoded $(metaflac --show-total-samples "$tmp/pipe.flac") frames from a pipe of $args"
done << LENGTHS
$((408 * 884))
$((5 * 884)) --blocks 5
$((50 * 884)) --seconds 1
$((815 * 884)) --repeat 1
$((234 * 884)) --start-time 3.5
LENGTHS
# The float WAV's header (sox reads floats; flac does not).
"$bin/xmrender" "$tmp/busy.xm" - --float --blocks 5 | sox -t wav - -t raw "$tmp/sox.raw"
[ "$(stat -c %s "$tmp/sox.raw")" -eq $((5 * 884 * 8)) ] || fail "sox read a float pipe of $(stat -c %s "$tmp/sox.raw") bytes"
"$bin/xmrender" "$tmp/busy.xm" - > "$tmp/redirected.wav"
cmp "$tmp/a.wav" "$tmp/redirected.wav" || fail "stdout to a file differs from the file"
if { : > /dev/tty; } 2> /dev/null; then
  set +e; "$bin/xmrender" "$tmp/busy.xm" - > /dev/tty 2> "$tmp/err0"; rc=$?; set -e
  [ $rc -eq 1 ] && grep -q "terminal" "$tmp/err0" || fail "a terminal on stdout: $rc $(cat "$tmp/err0")"
fi

# The float mix converted with the player's own rounding is the 16-bit render.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/f.wav" --float
[ "$(stat -c %s "$tmp/f.wav")" -eq $((58 + 408 * block_bytes * 2)) ] || fail "float WAV size"
[ "$(od -An -tu2 -j20 -N2 "$tmp/f.wav" | tr -d ' ')" = 3 ] || fail "float WAV format tag"
"$bin/float_wav_to_pcm16" "$tmp/f.wav" "$tmp/f.raw"
cmp "$tmp/f.raw" <(tail -c +45 "$tmp/a.wav") || fail "--float does not convert to the 16-bit render"

# Formats by name: none and .wav give WAV, other extensions are refused with the list,
# --format overrides the name.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/noext" --blocks 5
cmp "$tmp/noext" "$tmp/c.wav" || fail "a name without an extension is not the WAV"
set +e; "$bin/xmrender" "$tmp/busy.xm" "$tmp/x.mp3" 2> "$tmp/err0"; rc=$?; set -e
[ $rc -eq 1 ] && grep -q "no output format for '.mp3'; the formats are wav" "$tmp/err0" && [ ! -e "$tmp/x.mp3" ] ||
  fail ".mp3: $rc $(cat "$tmp/err0")"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/x.mp3" --format wav --blocks 5
cmp "$tmp/x.mp3" "$tmp/c.wav" || fail "--format wav"
if "$bin/xmrender" "$tmp/busy.xm" "$tmp/a.flac" 2> "$tmp/err0"; then
  # FLAC is lossless: it decodes to the WAV's samples.
  if command -v flac > /dev/null; then
    flac -s -d -f "$tmp/a.flac" -o "$tmp/a-flac.wav"
    cmp -i 44:44 "$tmp/a.wav" "$tmp/a-flac.wav" || fail "the FLAC does not decode to the WAV's samples"
    # Through a pipe the stream header still holds the length (not the checksum: that is
    # known only at the end).
    "$bin/xmrender" "$tmp/busy.xm" - --format flac --blocks 5 | cat > "$tmp/pipe.flac"
    [ "$(metaflac --show-total-samples "$tmp/pipe.flac")" -eq $((5 * 884)) ] || fail "a piped FLAC's length"
  fi
else
  grep -q "FLAC is not built into this xmrender" "$tmp/err0" || fail ".flac: $(cat "$tmp/err0")"
fi

# Start positions: the output is the tail of the full render. The busy song's order 1
# starts in block 96 (positions file: the block before it is the first at order 1).
first=$(awk '$2 == 1 { print $1; exit }' "$tmp/a.pos")
"$bin/xmrender" "$tmp/busy.xm" "$tmp/s.wav" --start 1 --positions "$tmp/s.pos"
start=$(head -n 1 "$tmp/s.pos" | cut -d' ' -f1)
[ "$start" -ge $((first - 1)) ] && [ "$start" -le "$first" ] || fail "--start 1 starts at block $start"
cmp -i $((44 + start * block_bytes)):44 "$tmp/a.wav" "$tmp/s.wav" || fail "--start 1 is not the tail"
[ "$(stat -c %s "$tmp/s.wav")" -eq $((44 + (408 - start) * block_bytes)) ] || fail "--start 1 length"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/t.wav" --start-time 3.5
cmp -i $((44 + 174 * block_bytes)):44 "$tmp/a.wav" "$tmp/t.wav" || fail "--start-time 3.5 is not the tail from block 174"
# Starts the render never reaches are refused and write nothing; a start inside the last
# block of the passes is its tail. The song is 408 blocks, 8.18 s a pass. RC, then the
# message (dots for spaces) or the blocks written.
while read -r rc expected args; do
  rm -f "$tmp/n.wav"
  set +e; "$bin/xmrender" "$tmp/busy.xm" "$tmp/n.wav" $args 2> "$tmp/err0"; got=$?; set -e
  [ $got -eq "$rc" ] || fail "$args: exit status $got: $(cat "$tmp/err0")"
  if [ "$rc" -eq 0 ]; then
    [ "$(stat -c %s "$tmp/n.wav")" -eq $((44 + expected * block_bytes)) ] || fail "$args: $(stat -c %s "$tmp/n.wav") bytes"
  else
    grep -q "$expected" "$tmp/err0" && [ ! -e "$tmp/n.wav" ] || fail "$args: $(cat "$tmp/err0")"
  fi
done << 'STARTS'
1 never.plays.order.200.row.0 --start 200
1 second.5000.is.past.the.end:.one.pass.ends.at.0:08.178$ --start-time 5000
1 second.8.18.is.past.the.end --start-time 8.18
0 1 --start-time 8.17
0 407 --start-time 0.03
1 second.16.4.is.past.the.end:.2.passes.end.at.0:16.336$ --start-time 16.4 --repeat 1
0 1 --start-time 16.33 --repeat 1
1 second.9.is.past.the.end --start-time 9 --blocks 10
STARTS

# Repeats: the second pass plays the song again from where the first came back to.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/r.wav" --repeat 1
[ "$(stat -c %s "$tmp/r.wav")" -eq $((44 + 815 * block_bytes)) ] || fail "--repeat 1 size $(stat -c %s "$tmp/r.wav")"
"$bin/xmrender" "$tmp/busy.xm" "$tmp/long.wav" --blocks 815
cmp -i 44:44 "$tmp/r.wav" "$tmp/long.wav" || fail "--repeat 1 is not the continuous render"

# Several inputs into a folder, each named after its input; a failed one does not stop
# the others.
mkdir "$tmp/out"
cp "$tmp/busy.xm" "$tmp/second.xm"
set +e; "$bin/xmrender" "$tmp/busy.xm" "$tmp/missing.xm" "$tmp/second.xm" --output-dir "$tmp/out" 2> "$tmp/err0"; rc=$?; set -e
[ $rc -eq 1 ] && grep -q "missing.xm: cannot open" "$tmp/err0" || fail "--output-dir: $rc $(cat "$tmp/err0")"
cmp "$tmp/out/busy.wav" "$tmp/a.wav" && cmp "$tmp/out/second.wav" "$tmp/a.wav" || fail "--output-dir outputs"
# A folder that is not there is made; not the folders above it, nor over a file.
"$bin/xmrender" "$tmp/busy.xm" --output-dir "$tmp/new" --blocks 5
cmp "$tmp/new/busy.wav" "$tmp/c.wav" || fail "--output-dir into a new folder"
touch "$tmp/plain"
for dir in "$tmp/none/deeper" "$tmp/plain"; do
  set +e; "$bin/xmrender" "$tmp/busy.xm" --output-dir "$dir" --blocks 5 2> "$tmp/err0"; rc=$?; set -e
  [ $rc -eq 1 ] && grep -q "^xmrender: $dir: cannot make the folder: " "$tmp/err0" && [ "$(wc -l < "$tmp/err0")" -eq 1 ] ||
    fail "--output-dir $dir: $rc $(cat "$tmp/err0")"
done
[ ! -e "$tmp/none" ] || fail "--output-dir made the folders above it"

# xminfo: several files in a run, one line each with --brief.
"$bin/xminfo" --brief "$tmp/busy.xm" "$tmp/second.xm" > "$tmp/brief"
[ "$(wc -l < "$tmp/brief")" -eq 2 ] && grep -q "busy.xm  \"busy test module\"  8 ch  4 orders  3 patterns  3 instruments  linear  0:08.178  \"wq xm writer\"$" "$tmp/brief" || fail "xminfo --brief: $(cat "$tmp/brief")"

# On the real songs: xminfo's duration is the render's length, and a start inside the
# song gives the tail of the full render.
if [ -n "${WQ_REAL_MODULES:-}" ] && [ -d "$WQ_REAL_MODULES" ]; then
  for song in "$WQ_REAL_MODULES"/*.xm; do
    blocks=$("$bin/xminfo" "$song" | sed -n 's/^Duration .*, \([0-9]*\) blocks of 884 frames$/\1/p')
    "$bin/xmrender" "$song" "$tmp/real.wav" --positions "$tmp/real.pos"
    [ "$(stat -c %s "$tmp/real.wav")" -eq $((44 + blocks * block_bytes)) ] ||
      fail "$song: xminfo says $blocks blocks, xmrender wrote $(stat -c %s "$tmp/real.wav") bytes"
    # The order of the middle block, and its first row played.
    mid=$(sed -n "$((blocks / 2 + 1))p" "$tmp/real.pos" | cut -d' ' -f2)
    "$bin/xmrender" "$song" "$tmp/tail.wav" --start "$mid" --positions "$tmp/tail.pos"
    start=$(head -n 1 "$tmp/tail.pos" | cut -d' ' -f1)
    cmp -s -i $((44 + start * block_bytes)):44 "$tmp/real.wav" "$tmp/tail.wav" || fail "$song: --start $mid is not the tail"
    [ "$blocks" -gt 1496 ] || continue
    "$bin/xmrender" "$song" "$tmp/tail.wav" --start-time 30
    cmp -s -i $((44 + 1496 * block_bytes)):44 "$tmp/real.wav" "$tmp/tail.wav" || fail "$song: --start-time 30 is not the tail"
  done
fi
echo ok
