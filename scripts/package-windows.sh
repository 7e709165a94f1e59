#!/usr/bin/env bash
# Makes the Windows release: a zip with the 32-bit programs (they run on 32- and 64-bit
# Windows), the default show's wq.dat and wq.xm, the C API for other programs (sdk/i686 and
# sdk/x86_64, each bin/wq.dll, include/wq/wq.h, lib/libwq.dll.a, lib/libwq.a,
# lib/pkgconfig/wq.pc and lib/cmake/wq, with the examples' sources in sdk/examples), and a
# short README that says how they were checked (scripts/test-windows.sh's record, when it
# ran on these very files).
#   scripts/package-windows.sh [OUT.zip]   (default build-mingw32/wq-windows.zip)
# The show's files are made by the Linux build's own tools (build/run), the programs by
# the i686 cross build (build-mingw32), which is checked to import only system DLLs; the
# 64-bit SDK by the x86_64 cross build (build-mingw64), of which only the library is built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-mingw32/wq-windows.zip}
case "$out" in /*) ;; *) out="$root/$out" ;; esac
scripts/install-deps.sh
scripts/install-deps-windows.sh
jobs=$(nproc)

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target show_files >/dev/null
cmake -S . -B build-mingw32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-mingw32 -j"$jobs" >/dev/null
bash tests/windows/inspect_i686.sh build-mingw32 >/dev/null
cmake -S . -B build-mingw64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-mingw64 -j"$jobs" --target wq_shared wq_static >/dev/null

programs=(wq xminfo xmrender xmplay mkpack wq-unpack)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir="$stage/wq"
mkdir "$dir"
for program in "${programs[@]}"; do
  i686-w64-mingw32-strip -o "$dir/$program.exe" "build-mingw32/bin/$program.exe"
done
cp build/run/wq.dat build/run/wq.xm "$dir/"
# The SDK: what the library's install gives (components lib and dev), per architecture;
# every path is relative to its folder (pkg-config's pcfiledir, the CMake package's own).
for target in i686:build-mingw32 x86_64:build-mingw64; do
  arch=${target%%:*}
  build=${target#*:}
  for component in lib dev; do
    cmake --install "$build" --component "$component" --prefix "$dir/sdk/$arch" >/dev/null
  done
  "$arch-w64-mingw32-strip" --strip-unneeded "$dir/sdk/$arch/bin/wq.dll"
done
mkdir "$dir/sdk/examples"
cp examples/render_wav.c examples/play.c examples/print_events.c "$dir/sdk/examples/"
# What scripts/test-windows.sh checked, when it ran on these very programs (its record is
# newer than every one of them).
tested=build-mingw32/tested.txt
checked="Not checked: scripts/test-windows.sh has not run on these programs."
if [ -f "$tested" ]; then
  checked=$(cat "$tested")
  packed=(build-mingw32/bin/wq.dll build-mingw64/bin/wq.dll)
  for program in "${programs[@]}"; do
    packed+=("build-mingw32/bin/$program.exe")
  done
  for file in "${packed[@]}"; do
    [ "$tested" -nt "$file" ] || checked="Not checked: scripts/test-windows.sh has not run on these programs."
  done
fi
# Windows line ends, so that every editor shows the lines.
sed 's/$/\r/' >"$dir/README.txt" <<'EOF'
wq - a slideshow in step with a tracker song

Double-click wq.exe: it covers the screen with one of fourteen pictures at a time and
changes them in step with the song it plays. It reads wq.dat (the pictures) and wq.xm
(the song) from the folder it is started in, and ends by itself when the song reaches
order 10, row 31 (about 80 seconds), or when you press Escape. With a file missing it
says so in a box titled ERROR. It needs OpenGL and a sound output.

The first time: Windows may say "Windows protected your PC" (SmartScreen), because these
programs are not signed with a publisher's certificate. Choose "More info", then "Run
anyway"; it does not ask again for this copy. (Or first right-click the downloaded zip,
choose Properties and tick "Unblock" before extracting it.)

From a command prompt in this folder:
  wq                    the show in this folder, over the whole screen
  wq myshow             the show in the folder myshow (its wq.dat and wq.xm)
  wq --window myshow    the same in a window instead of over the whole screen
  wq --pack holiday.dat --song tune.xm   two files of any name
  wq --help             every option
wq.exe is a Windows program, not a console one: the prompt comes back at once, and a
message about a missing file also appears in the prompt's window. Use "start /wait wq"
to wait for the show to end (then "echo %errorlevel%" shows its exit status).

Your own show: a folder with your own wq.dat and wq.xm, given as above (or put them
beside wq.exe).
  mkpack wq.dat pic0.png ... pic13.png   fourteen BMP, PNG or JPEG pictures into a pack
  wq-unpack wq.dat preview               the pack's pictures as PNG files, as shown
  xminfo song.xm                         what the player makes of a module
  xmrender song.xm out.wav [--blocks N | --seconds S] [--positions pos.txt]
                                         renders a module to a WAV file
  xmplay song.xm [--seconds S]           plays a module (q, Escape or Ctrl-C stop it)
Run the tools from a command prompt in this folder. Every program is one file and needs
no other DLL than Windows' own.

The player for your own programs (the C API of include/wq/wq.h), in sdk\i686 for 32-bit
programs and sdk\x86_64 for 64-bit ones:
  bin\wq.dll              the library; put it beside your program
  lib\libwq.dll.a         its import library (mingw-w64; link with -lwq)
  lib\libwq.a             the static library (link with -static, as pkg-config --static
                          --libs wq says: it needs winmm and the C++ runtime)
  lib\wq.def              the exports' list (Visual C++: lib /def:wq.def makes wq.lib)
  include\wq\wq.h         the header
  lib\pkgconfig\wq.pc     for pkg-config, and lib\cmake\wq for CMake's find_package(wq)
sdk\examples holds three small programs in C: render_wav.c renders a module to a WAV file
that is byte for byte the one xmrender writes. wq.dll imports only Windows' own DLLs and
exports only the wq_* calls. More: docs/embedding.md in the source.

How these programs were checked
EOF
printf '%s\n' "$checked" | sed 's/$/\r/' >>"$dir/README.txt"
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && zip -q -X -r "$out" wq)
echo "$out:"
unzip -l "$out"
