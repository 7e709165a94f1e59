#!/usr/bin/env bash
# The C API as a programmer gets it: installs a configured and built build folder into a
# temporary prefix, builds the example renderer against the installed package with CMake
# (shared and static library) and with pkg-config, and against the source tree as a CMake
# subdirectory, runs each, and compares its WAV with xmrender's byte for byte. Also checks the shared library's SONAME and that it exports the
# API's symbols only.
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
