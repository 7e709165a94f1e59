#!/usr/bin/env bash
# The Windows builds: cross-builds the 32-bit (the design target) and 64-bit programs once,
# in Release, checks the 32-bit ones by inspection (they cannot run on these machines) and
# runs the 64-bit ones under Wine against the Linux build (tests/windows/wine_check.sh).
# Uses the Linux programs of build/ (scripts/test.sh builds them; built here if missing)
# and the real songs in WQ_REAL_MODULES when it names a folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps-windows.sh
jobs=$(nproc)

# The Linux twins the Windows programs are compared with, and the fixtures.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target xmrender xminfo mkpack unpack make_show make_render_modules show_files >/dev/null

for target in i686:build-mingw32 x86_64:build-mingw64; do
  arch=${target%%:*}
  dir=${target#*:}
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DWQ_WERROR=ON >/dev/null
  cmake --build "$dir" -j"$jobs"
done

echo "== 32-bit Windows build (inspected)"
bash tests/windows/inspect_i686.sh build-mingw32
echo "== 64-bit Windows build under Wine"
WQ_WIN_BIN=$PWD/build-mingw64/bin WQ_BIN_DIR=$PWD/build/bin bash tests/windows/wine_check.sh
cmake --build build -j"$jobs" --target mkpictures mksong make_module >/dev/null && WQ_BIN_DIR=$PWD/build/bin bash tests/windows/unicode_paths.sh "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$PWD/build-mingw64/bin"
