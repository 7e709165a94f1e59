#!/usr/bin/env bash
# The C API as a programmer gets it: installs a configured and built build folder into a
# temporary prefix, builds the example renderer against the installed package with CMake
# (shared and static library) and with pkg-config, and against the source tree as a CMake
# subdirectory, runs each, and compares its WAV with xmrender's byte for byte. Also checks the shared library's SONAME and that it exports the
# API's symbols only. The events example (print_events) plays the cue fixture on SDL's disk
# driver and must print the rows and notes a render gives, in order, and end.
#   scripts/test-install.sh BUILD
set -euo pipefail
build=$(cd "${1:?usage: test-install.sh BUILD}" && pwd)
cd "$(dirname "$0")/.."
source=$PWD
fail() { echo "install: FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component lib >/dev/null
cmake --install "$build" --prefix "$prefix" --component dev >/dev/null
libdir=$(find "$prefix" -name 'libwq.so' -printf '%h\n' | head -n1)
[ -n "$libdir" ] || fail "no libwq.so under the prefix"
for file in "$prefix/include/wq/wq.h" "$libdir/libwq.a" "$libdir/pkgconfig/wq.pc" \
            "$libdir/cmake/wq/wqConfig.cmake" "$libdir/cmake/wq/wqConfigVersion.cmake"; do
  [ -f "$file" ] || fail "${file#"$prefix"/} is not installed"
done

soname=$(readelf -d "$libdir/libwq.so" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[ "$soname" = libwq.so.1 ] || fail "SONAME is '$soname', not libwq.so.1"
others=$(nm -D --defined-only "$libdir/libwq.so" | awk '{print $3}' | grep -v '^wq_' || true)
[ -z "$others" ] || fail "the shared library exports more than the API: $(echo "$others" | head -n5)"
echo "install: libwq.so.1 exports $(nm -D --defined-only "$libdir/libwq.so" | grep -c ' wq_') symbols, all wq_*"

song=$build/run/wq.xm
"$build/bin/xmrender" "$song" "$work/expected.wav" >/dev/null 2>&1 || fail "xmrender on $song"

check() {   # check NAME PROGRAM
  LD_LIBRARY_PATH=$libdir "$2" "$song" "$work/$1.wav" >/dev/null || fail "$1: the example failed"
  cmp -s "$work/expected.wav" "$work/$1.wav" || fail "$1: the WAV differs from xmrender's"
  echo "install: $1: the example's WAV is byte-equal to xmrender's"
}

for kind in shared static; do
  static=OFF; [ "$kind" = static ] && static=ON
  cmake -S examples -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
    -DWQ_EXAMPLES_STATIC=$static -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
  cmake --build "$work/cmake-$kind" >/dev/null
  check "cmake-$kind" "$work/cmake-$kind/render_wav"
done

# The source tree taken in by another CMake project (add_subdirectory), no install.
cmake -S examples -B "$work/subdirectory" -DWQ_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE=Release \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
cmake --build "$work/subdirectory" -j"$(nproc)" --target render_wav >/dev/null
check subdirectory "$work/subdirectory/render_wav"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pkg-config-render" "$source/examples/render_wav.c" \
  $(pkg-config --cflags --libs wq)
check pkg-config "$work/pkg-config-render"

# print_events, built beside render_wav against the installed shared library: the rows and
# notes it prints as heard are those of xmrender's event lines, in order, up to where it
# stops at the end of one pass. The disk driver writes a 1024-frame buffer every 10 ms, about
# twice real time, without a sound card.
[ -x "$build/bin/make_module" ] || fail "$build/bin/make_module is not built (the cue fixture)"
"$build/bin/make_module" "$work/cues.xm" cues
"$build/bin/xmrender" "$work/cues.xm" "$work/cues.wav" --events "$work/cues.jsonl" >/dev/null 2>&1 ||
  fail "xmrender --events on the cue fixture"
SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=10 SDL_DISKAUDIOFILE="$work/cues.raw" LD_LIBRARY_PATH=$libdir \
  timeout 60 "$work/cmake-shared/print_events" "$work/cues.xm" >"$work/heard.txt" 2>"$work/heard.err" ||
  fail "print_events: status $?: $(cat "$work/heard.err")"
python3 - "$work/cues.jsonl" "$work/heard.txt" <<'PY' || fail "print_events: the lines heard are not the render's"
import json, sys
want = []
for line in open(sys.argv[1]):
    e = json.loads(line)
    s = e["frame"] / 44100
    if e["type"] == "row":
        want.append("%9.3f s  row    order %3d  pattern %3d  row %3d  speed %2d  bpm %3d\n"
                    % (s, e["order"], e["pattern"], e["row"], e["speed"], e["bpm"]))
    elif e["type"] == "note":
        want.append("%9.3f s  note   channel %2d  note %2d  instrument %3d  volume %2d\n"
                    % (s, e["channel"], e["note"], e["instrument"], e["volume"]))
got = open(sys.argv[2]).readlines()
rows = sum(" row " in l for l in got)
assert rows > 0 and got == want[:len(got)], "got:\n%s\nwant (first lines):\n%s" % ("".join(got), "".join(want[:len(got) + 2]))
print("install: print_events: %d rows and %d notes heard, in the render's order" % (rows, len(got) - rows))
PY
