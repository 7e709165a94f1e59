#!/usr/bin/env bash
# xmrender --events and xmplay --events: the JSON Lines of rows, notes and the pass end, at
# the frames the tick lengths give; the same lines to stdout beside a WAV file, from a start
# as the tail of the whole render's, and as xmplay hears them; the refusals and lost events.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$bin/make_module" "$tmp/cues.xm" cues
"$bin/make_module" "$tmp/busy.xm" 8
"$bin/mksong" "$tmp/song.xm"

# Every line is one JSON object with the keys of its type in this order; a row starts
# where the row before it started plus its speed times its tick length (2.5 s / BPM in
# whole frames: 44100 * 5 // (2 * BPM)); within a frame the row comes first, then the
# notes by channel; seconds is frame / 44100. Rows of one pass only when no tail is asked.
cat > "$tmp/check.py" << 'PY'
import json, sys
keys = {"row": ["frame", "seconds", "type", "order", "pattern", "row", "speed", "bpm"],
        "note": ["frame", "seconds", "type", "channel", "note", "instrument", "volume"],
        "end": ["frame", "seconds", "type", "order", "row"]}
events = [json.loads(line) for line in open(sys.argv[1])]
assert events, "no events"
prev_row = None
prev = None
for e in events:
    assert list(e) == keys[e["type"]], e
    assert e["seconds"] == e["frame"] / 44100, e
    if prev is not None:
        assert e["frame"] >= prev["frame"], (prev, e)
        if e["frame"] == prev["frame"] and e["type"] == "note":
            assert prev["type"] != "note" or prev["channel"] < e["channel"], (prev, e)
        if e["type"] == "row":
            assert e["frame"] > prev["frame"] or prev["type"] == "end", (prev, e)
    if e["type"] == "row":
        if prev_row is not None:
            tick = 44100 * 5 // (2 * prev_row["bpm"])
            assert e["frame"] - prev_row["frame"] == prev_row["speed"] * tick, (prev_row, e)
        prev_row = e
    prev = e
assert any(e["type"] == "note" for e in events), "no notes"
print(sum(e["type"] == "row" for e in events))
PY

# Once through, each fixture: the lines check, and the WAV is the WAV without --events.
for song in cues busy song; do
  "$bin/xmrender" "$tmp/$song.xm" "$tmp/$song.wav"
  "$bin/xmrender" "$tmp/$song.xm" "$tmp/$song-e.wav" --events "$tmp/$song.jsonl"
  cmp -s "$tmp/$song.wav" "$tmp/$song-e.wav" || fail "$song: --events changed the WAV"
  python3 "$tmp/check.py" "$tmp/$song.jsonl" > /dev/null || fail "$song: the lines"
  [ "$(grep -c '"type":"end"' "$tmp/$song.jsonl")" -eq 1 ] || fail "$song: one pass end"
done

# The cue fixture frame by frame: 882-frame ticks at 125 BPM, 735 at 150 (F96 on row 2),
# speed 3 from row 3; G-4 delayed two ticks (ED2) on row 1; C-5 retriggered every two
# ticks (E92) on row 2; the pass end where row 7 (speed 6 again) ends, before the row.
grep -o '"frame":[0-9]*,"seconds":[0-9.]*,"type":"[a-z]*","[a-z]*":[0-9]*' "$tmp/cues.jsonl" |
  sed 's/"frame":\([0-9]*\),"seconds":[0-9.]*,"type":"\([a-z]*\)","[a-z]*":\([0-9]*\)/\1 \2 \3/' > "$tmp/cues.got"
cat > "$tmp/cues.want" << 'CUES'
0 row 0
0 note 0
0 note 3
5292 row 0
7056 note 1
10584 row 0
10584 note 1
12054 note 1
13524 note 1
14994 row 0
14994 note 0
17199 row 0
17199 note 2
19845 row 0
19845 note 0
19845 note 3
22491 row 0
25137 row 0
30429 end 0
30429 row 0
30429 note 0
30429 note 3
CUES
diff "$tmp/cues.want" "$tmp/cues.got" || fail "cue fixture events"
grep -q '{"frame":7056,"seconds":0.16,"type":"note","channel":1,"note":56,"instrument":1,"volume":64}' "$tmp/cues.jsonl" ||
  fail "the delayed note's line"
grep -q '{"frame":30429,"seconds":0.69,"type":"end","order":0,"row":0}' "$tmp/cues.jsonl" || fail "the pass end's line"

# "-" writes the same lines to stdout while the WAV goes to a file.
"$bin/xmrender" "$tmp/cues.xm" "$tmp/o.wav" --events - > "$tmp/stdout.jsonl"
cmp -s "$tmp/cues.jsonl" "$tmp/stdout.jsonl" || fail "--events - differs from the file"
cmp -s "$tmp/cues.wav" "$tmp/o.wav" || fail "--events -: the WAV differs"
# Events to a file while the WAV goes to stdout.
"$bin/xmrender" "$tmp/cues.xm" - --events "$tmp/piped.jsonl" > "$tmp/piped.wav"
cmp -s "$tmp/cues.jsonl" "$tmp/piped.jsonl" || fail "events beside a WAV on stdout"

# A start gives the tail of the whole render's lines from the block it starts at (frames
# still from the song's start), for several passes and fixed lengths alike; the blocks
# rendered are those the positions file numbers.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/full.wav" --blocks 900 --events "$tmp/busy-full.jsonl"
python3 "$tmp/check.py" "$tmp/busy-full.jsonl" > /dev/null || fail "900 blocks: the lines"
"$bin/xmrender" "$tmp/cues.xm" "$tmp/full.wav" --blocks 200 --events "$tmp/cues-full.jsonl"
while read -r song args; do
  "$bin/xmrender" "$tmp/$song.xm" "$tmp/tail.wav" $args --events "$tmp/tail.jsonl" --positions "$tmp/tail.pos"
  python3 - "$tmp/$song-full.jsonl" "$tmp/tail.jsonl" "$tmp/tail.pos" << 'PY' ||
import sys
blocks = [int(l.split()[0]) for l in open(sys.argv[3])]
assert blocks[0] > 0
lo, hi = blocks[0] * 884, (blocks[-1] + 1) * 884
want = [l for l in open(sys.argv[1]) if lo <= int(l.split(",")[0].split(":")[1]) < hi]
got = open(sys.argv[2]).readlines()
assert got and got == want, (len(got), len(want))
PY
    fail "$song $args: not the tail of the whole render's lines"
done << 'TAILS'
cues --start 0:3
cues --start 0:3 --blocks 40
cues --start-time 0.67
cues --start-time 0.67 --repeat 1
busy --start-time 4.54 --blocks 100
busy --start 1
busy --start-time 8 --repeat 1
TAILS

# Refusals. RC, what stderr says, then the arguments (OUT first); nothing is written.
cp "$tmp/cues.xm" "$tmp/keep.xm"
echo "notes" > "$tmp/notes.txt"
while IFS='|' read -r rc says args; do
  got=0
  (cd "$tmp" && "$bin/xmrender" cues.xm $args > "$tmp/out" 2> "$tmp/err") || got=$?
  [ $got -eq "$rc" ] || fail "$args: exit status $got: $(cat "$tmp/err")"
  grep -q -- "$says" "$tmp/err" || fail "$args: says $(cat "$tmp/err")"
  [ ! -s "$tmp/out" ] || fail "$args: wrote to stdout"
  [ ! -e "$tmp/x.wav" ] || fail "$args: left x.wav"
  cmp -s "$tmp/cues.xm" "$tmp/keep.xm" || fail "$args: the module changed"
done << 'REFUSED'
2|both go to standard output|- --events -
2|--events goes with one input|--output-dir d --events e.jsonl
1|cues.xm|x.wav --events cues.xm
1|named for both the audio and the events|x.wav --events x.wav
1|named for both the positions and the events|x.wav --positions p --events p
1|not an events file|x.wav --events notes.txt
REFUSED
[ "$(cat "$tmp/notes.txt")" = notes ] || fail "notes.txt changed"
# An events file of its own kind is replaced without --force.
"$bin/xmrender" "$tmp/busy.xm" "$tmp/x.wav" --events "$tmp/cues.jsonl" --blocks 3
head -n 1 "$tmp/cues.jsonl" | grep -q '"row":0,"speed":6,"bpm":125' || fail "events file not replaced"

# A row every 3 frames overflows a block's events: status 1, said, and no file left.
"$bin/make_module" "$tmp/flood.xm" flood
rc=0
"$bin/xmrender" "$tmp/flood.xm" "$tmp/f.wav" --events "$tmp/f.jsonl" 2> "$tmp/err" || rc=$?
[ $rc -eq 1 ] || fail "lost events: exit status $rc"
grep -q "events were lost" "$tmp/err" || fail "lost events: says $(cat "$tmp/err")"
[ ! -e "$tmp/f.wav" ] && [ ! -e "$tmp/f.jsonl" ] || fail "lost events: files left"

# xmplay on SDL's disk driver hears the lines of the render, in order: two passes of the
# cue fixture, and on past them until it notices the end, so a prefix of a longer render's
# (which has the pass end besides) holding the first pass. 10 ms a 1024-frame buffer is
# about twice real time: a reader held up for most of a second still loses nothing.
if [ -x "$bin/xmplay" ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=10
  SDL_DISKAUDIOFILE="$tmp/out.raw" timeout 60 "$bin/xmplay" "$tmp/cues.xm" --repeat 1 --events - \
    < /dev/null > "$tmp/heard.jsonl" 2> "$tmp/err" || fail "xmplay: $(cat "$tmp/err")"
  grep -q "cues" "$tmp/err" || fail "xmplay: the status is not on stderr"
  python3 - "$tmp/cues-full.jsonl" "$tmp/heard.jsonl" << 'PY' || fail "xmplay: the lines heard"
import sys
want = [l for l in open(sys.argv[1]) if '"type":"end"' not in l]
got = open(sys.argv[2]).readlines()
assert got == want[:len(got)], "not a prefix"
assert len(got) >= sum(int(l.split(",")[0].split(":")[1]) < 30429 for l in want), len(got)
PY
  # To a file, through the same rules as xmrender's outputs: never over the module.
  rc=0
  SDL_DISKAUDIOFILE="$tmp/out.raw" "$bin/xmplay" "$tmp/cues.xm" --events "$tmp/cues.xm" < /dev/null > /dev/null 2>&1 || rc=$?
  [ $rc -eq 1 ] && cmp -s "$tmp/cues.xm" "$tmp/keep.xm" || fail "xmplay --events over its module: status $rc"
  SDL_DISKAUDIOFILE="$tmp/out.raw" timeout 60 "$bin/xmplay" "$tmp/cues.xm" --events "$tmp/heard-file.jsonl" \
    < /dev/null > /dev/null 2>&1 || fail "xmplay --events FILE"
  python3 "$tmp/check.py" "$tmp/heard-file.jsonl" > /dev/null || fail "xmplay --events FILE: the lines"
fi
echo ok
