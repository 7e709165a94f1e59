#!/usr/bin/env bash
# The C API as a programmer gets it: installs a configured and built build folder into a
# temporary prefix, builds the example renderer against the installed package with CMake
# (shared and static library) and with pkg-config, and against the source tree as a CMake
# subdirectory, runs each, and compares its WAV with xmrender's byte for byte; a C-only
# CMake project against each target, and pkg-config without SDL's package files. Also checks
# the shared library's SONAME, that it exports the API's symbols only, each with a version
# (WQ_1.0, WQ_1.1, ...), every call of the header among them, and its ABI against the
# committed baseline (scripts/check-abi.sh). The events example (print_events) plays the cue fixture on
# SDL's disk driver and must print the rows and notes a render gives, in order, and end.
#   scripts/test-install.sh BUILD
set -euo pipefail
build=$(cd "${1:?usage: test-install.sh BUILD}" && pwd)
cd "$(dirname "$0")/.."
source=$PWD
fail() { echo "install: FAIL: $*" >&2; exit 1; }

# Inside the build folder, always the same path: the examples' and the subdirectory's
# compiles then find their objects in ccache from one run (or clone) to the next.
work=$build/install-test
rm -rf "$work"
mkdir -p "$work"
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
# The API's calls, each with its version node, and the nodes themselves.
exported=$(nm -D --defined-only "$libdir/libwq.so" | awk '{print $3}')
others=$(echo "$exported" | grep -Ev '^wq_[a-z0-9_]+@@WQ_1\.[0-9]+$|^WQ_1\.[0-9]+$' || true)
[ -z "$others" ] || fail "the shared library exports more than the versioned API: $(echo "$others" | head -n5)"
declared=$(tr '\n' ' ' <"$prefix/include/wq/wq.h" | grep -o 'WQ_API [^;]*;' | grep -o 'wq_[a-z0-9_]* *(' | tr -d '( ' | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported" | sed -n 's/@@.*//p' | sort -u))
[ -z "$missing" ] || fail "calls of wq.h the library does not export: $(echo "$missing" | head -n5)"
echo "install: libwq.so.1 exports $(echo "$declared" | wc -l) calls, all wq_*, each versioned," \
  "$(echo "$exported" | grep -c '@@WQ_1\.0$') of them WQ_1.0"
scripts/check-abi.sh "$libdir/libwq.so"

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

# A C-only project (no C++ enabled) links either target: the static one brings the C++
# runtime, libm and threads itself.
mkdir -p "$work/c-only"
cat >"$work/c-only/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(c_only C)
find_package(wq 1 REQUIRED)
add_executable(render_shared "$source/examples/render_wav.c")
target_link_libraries(render_shared PRIVATE wq::wq)
add_executable(render_static "$source/examples/render_wav.c")
target_link_libraries(render_static PRIVATE wq::wq_static)
CMAKE
cmake -S "$work/c-only" -B "$work/c-only/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/c-only/build" >/dev/null || fail "a C-only CMake project does not link"
check c-only-shared "$work/c-only/build/render_shared"
check c-only-static "$work/c-only/build/render_static"

# pkg-config with only wq's own package file in reach, as on a machine without SDL's
# development files: compiling and linking the shared library needs none of SDL's.
# shellcheck disable=SC2046
PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH= \
  cc -std=c99 -Wall -Wextra -Werror -o "$work/pkg-config-render" "$source/examples/render_wav.c" \
  $(PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --cflags --libs wq) ||
  fail "pkg-config wq needs more than wq.pc"
check pkg-config "$work/pkg-config-render"
# The static link through pkg-config, SDL's library among wq's private ones.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pkg-config-static" "$source/examples/render_wav.c" \
  $(pkg-config --cflags wq) "$libdir/libwq.a" $(pkg-config --static --libs-only-other --libs-only-l wq | sed 's/-lwq//')
check pkg-config-static "$work/pkg-config-static"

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
