#!/usr/bin/env bash
# Times xmrender against the other XM players installed here (xmp, openmpt123), each
# rendering to a 16-bit 44100 Hz stereo WAV file with linear interpolation and no
# dithering. The machine may be shared, so the measure is CPU time (user + system) and the
# tools take turns: each round runs every tool once, one after the other, and each round
# gives a ratio per peer (xmrender's audio per CPU second over the peer's: above 1,
# xmrender is faster). Printed are the medians over the rounds.
#   bench/compare_peers.sh [BUILD_DIR] [SECONDS] [ROUNDS] [MODULE.xm ...]
# BUILD_DIR is build-release unless given: measure a Release build. Without modules it
# renders the 32-channel test module (make_module). SECONDS is the audio per render, whole
# seconds of 1 or more (xmp takes a time below 1 as no limit and, looping, never stops);
# "once" renders every module once through, as each tool finds the song's end, and times
# the modules together as one set.
set -euo pipefail
build=${1:-build-release}
seconds=${2:-120}
rounds=${3:-7}
case $seconds in once) ;; ''|*[!0-9]*|0) echo "compare_peers.sh: SECONDS must be a whole number of 1 or more, or once" >&2; exit 2;; esac
shift $(( $# < 3 ? $# : 3 ))
bin=$build/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  "$bin/make_module" "$tmp/busy32.xm" 32
  modules=("$tmp/busy32.xm")
fi
for i in "${!modules[@]}"; do cp "${modules[$i]}" "$tmp/m$i.xm"; done

# Seconds of 44100 Hz 16-bit stereo audio in a WAV file: the size of its data chunk.
wav_seconds() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
i = 12
while i + 8 <= len(data):
    tag, size = data[i:i + 4], struct.unpack('<I', data[i + 4:i + 8])[0]
    if tag == b'data':
        print('%.3f' % (min(size, len(data) - i - 8) / 176400))
        break
    i += 8 + size + (size & 1)
else:
    print('0')
PY
}

# One render of module $1 by a tool, to $2.
ours() {
  if [ "$seconds" = once ]; then "$bin/xmrender" "$1" "$2" --force
  else "$bin/xmrender" "$1" "$2" --force --seconds "$seconds"; fi
}
xmp_render() {
  if [ "$seconds" = once ]; then xmp -q --norc -i linear -f 44100 -b 16 -o "$2" "$1"
  else xmp -q --norc -l -t "$seconds" -i linear -f 44100 -b 16 -o "$2" "$1"; fi
}
mpt_render() {   # openmpt123 names its output after the module
  if [ "$seconds" = once ]; then
    openmpt123 -q --render --force --no-float --dither 0 --samplerate 44100 --filter 2 "$1"
  else
    openmpt123 -q --render --force --no-float --dither 0 --samplerate 44100 --filter 2 \
      --repeat -1 --end-time "$seconds" "$1"
  fi
  mv "$1.wav" "$2"
}

tools=(ours)
command -v xmp > /dev/null && tools+=(xmp_render) || echo "xmp is not installed"
command -v openmpt123 > /dev/null && tools+=(mpt_render) || echo "openmpt123 is not installed"

# CPU seconds of one tool over the whole set, and the audio it wrote into $tmp/audio.$tool.
run_set() {
  local tool=$1 cpu=0 audio=0 t i
  for i in "${!modules[@]}"; do
    t=$( { TIMEFORMAT='%U %S'; time "$tool" "$tmp/m$i.xm" "$tmp/out.wav" > /dev/null 2>&1; } 2>&1 |
         awk '{ printf "%.3f", $1 + $2 }')
    cpu=$(awk -v a="$cpu" -v b="$t" 'BEGIN { print a + b }')
    audio=$(awk -v a="$audio" -v b="$(wav_seconds "$tmp/out.wav")" 'BEGIN { print a + b }')
  done
  echo "$audio" > "$tmp/audio.$tool"
  echo "$cpu"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for round in $(seq "$rounds"); do
  for tool in "${tools[@]}"; do
    cpu=$(run_set "$tool")
    echo "$cpu" >> "$tmp/cpu.$tool"
    if [ "$tool" != ours ]; then   # this round's ratio, from the speeds
      awk -v oa="$(cat "$tmp/audio.ours")" -v oc="$(tail -n 1 "$tmp/cpu.ours")" \
          -v pa="$(cat "$tmp/audio.$tool")" -v pc="$cpu" \
          'BEGIN { printf "%.3f\n", (oa / oc) / (pa / pc) }' >> "$tmp/ratio.$tool"
    fi
  done
done

if [ "$seconds" = once ]; then what="each module once through"; else what="$seconds s of audio each"; fi
echo "${#modules[@]} module(s), $what; CPU time, medians of $rounds alternating rounds:"
for tool in "${tools[@]}"; do
  cpu=$(median < "$tmp/cpu.$tool")
  audio=$(cat "$tmp/audio.$tool")
  name=${tool%_render}; name=${name/mpt/openmpt123}; name=${name/ours/xmrender}
  printf '  %-11s %7.3f s CPU for %8.1f s of audio: %6.0f x real time' "$name" "$cpu" "$audio" \
    "$(awk -v a="$audio" -v c="$cpu" 'BEGIN { print a / (c > 0 ? c : 0.001) }')"
  if [ "$tool" != ours ]; then
    printf ', xmrender is %.2f x as fast (rounds: %s)' "$(median < "$tmp/ratio.$tool")" \
      "$(sort -g "$tmp/ratio.$tool" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }')"
  fi
  printf '\n'
done
