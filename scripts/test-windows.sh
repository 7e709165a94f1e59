#!/usr/bin/env bash
# The Windows builds: cross-builds the 32-bit (the design target) and 64-bit programs once,
# in Release, inspects the 32-bit ones, builds the C API's examples against each build's
# wq.dll and libwq.a and inspects them (tests/windows/sdk_check.sh), and runs both under
# Wine against the Linux build (tests/windows/wine_check.sh): the 32-bit ones under 32-bit
# Wine with each mixer kernel forced, where this machine runs 32-bit programs
# (tests/windows/runs_32bit.sh; otherwise one line says they were skipped). What was checked goes to build-mingw32/tested.txt,
# which scripts/package-windows.sh puts into the zip's README.txt.
# Uses the Linux programs of build/ (scripts/test.sh builds them; built here if missing)
# and the real songs in WQ_REAL_MODULES when it names a folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps-windows.sh
jobs=$(nproc)

# The Linux twins the Windows programs are compared with, and the fixtures.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target wq xmrender xminfo mkpack wq-unpack make_show make_render_modules show_files \
  mkpictures mksong make_module >/dev/null

for target in i686:build-mingw32 x86_64:build-mingw64; do
  arch=${target%%:*}
  dir=${target#*:}
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DWQ_WERROR=ON >/dev/null
  cmake --build "$dir" -j"$jobs"
done

# Every check of a Windows build under Wine, run for each build this machine can run; a
# new check of the Windows programs belongs here, so that both builds get it.
#   windows_checks BIN_DIR WINE [KERNELS]
windows_checks() {
  WQ_WIN_BIN=$PWD/$1 WQ_WINE=$2 WQ_WIN_KERNELS=${3:-} WQ_BIN_DIR=$PWD/build/bin \
    WQ_WIN_EXAMPLES=$PWD/$(dirname "$1")/examples bash tests/windows/wine_check.sh
  WQ_BIN_DIR=$PWD/build/bin bash tests/windows/unicode_paths.sh "$2" "$PWD/$1"
  WQ_BIN_DIR=$PWD/build/bin bash tests/windows/gui_check.sh "$2" "$PWD/$1"
}

tested=build-mingw32/tested.txt
rm -f "$tested"
echo "== 32-bit Windows build (inspected)"
bash tests/windows/inspect_i686.sh build-mingw32
for dir in build-mingw32 build-mingw64; do
  echo "== the C API's SDK of $dir (wq.dll, libwq.a, the examples built against them)"
  bash tests/windows/sdk_check.sh "$dir"
done
echo "== 32-bit Windows build under 32-bit Wine"
if probe=$(bash tests/windows/runs_32bit.sh); then
  scripts/install-deps-wine32.sh
  # Every kernel the 32-bit build has; the check leaves out those the processor lacks.
  windows_checks build-mingw32/bin "$(command -v wine)" "portable avx2 avx512" | tee build-mingw32/wine32.log
  run_32bit="Run under $(wine --version) on Debian 12 (Xvfb, a PulseAudio null sink) against the
Linux build: xmrender.exe wrote the same WAV files and positions byte for byte
($(grep -c '^xmrender.exe .*equal to Linux' build-mingw32/wine32.log) modules and songs, with each mixer kernel the processor runs
forced: $(sed -n 's/^xmrender.exe runs with each of these kernels forced: //p' build-mingw32/wine32.log));
xminfo.exe, wq-unpack.exe and mkpack.exe wrote the same bytes; xmplay.exe's sound reached the
sound server byte for byte; wq.exe showed a picture upright, played its sound, ended
by itself at order 10 row 31 and on Escape, and showed both ERROR boxes; wq.exe is a GUI
program with its icon and version resource, its window titled \"wq\"; render_wav.exe,
built against wq.dll and against libwq.a, wrote the same WAV files as xmrender."
else
  echo "32-bit Windows programs and C API examples skipped (built and inspected only): this machine does not run 32-bit programs ($probe)"
  run_32bit="Not run: the build machine does not run 32-bit programs. The same sources, built
for 64-bit Windows, passed these checks under Wine: xmrender.exe, xminfo.exe, wq-unpack.exe
and mkpack.exe byte for byte against the Linux build, xmplay.exe's sound, the
slideshow end to end, and render_wav.exe with wq.dll and with libwq.a."
fi
echo "== 64-bit Windows build under Wine"
windows_checks build-mingw64/bin "$(command -v wine64 || echo /usr/lib/wine/wine64)"
sdk_checked="The SDK (sdk/i686 and sdk/x86_64): each wq.dll exports only the wq_* calls and
imports only Windows' own DLLs; the examples (render_wav.c, play.c, print_events.c) built
through pkg-config against wq.dll and against libwq.a import wq.dll or nothing of mingw's.
Under 64-bit Wine the 64-bit render_wav.exe, with the DLL and static, wrote the same WAV
files byte for byte as the Linux xmrender (three songs, one pass each)."
printf '%s\n' "Built with Debian 12's mingw-w64 (i686, static) and inspected: 32-bit programs that import
only Windows' own DLLs, with the player's arithmetic in SSE2 registers." "$run_32bit" \
  "$sdk_checked" >"$tested"
