#!/usr/bin/env bash
# Makes the Windows release: a zip with the 32-bit programs (they run on 32- and 64-bit
# Windows), the default show's wq.dat and wq.xm, and a short README that says how the
# programs were checked (scripts/test-windows.sh's record, when it ran on these programs).
#   scripts/package-windows.sh [OUT.zip]   (default build-mingw32/wq-windows.zip)
# The show's files are made by the Linux build's own tools (build/run), the programs by
# the i686 cross build (build-mingw32), which is checked to import only system DLLs.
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

programs=(wq xminfo xmrender xmplay mkpack wq-unpack)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir="$stage/wq"
mkdir "$dir"
for program in "${programs[@]}"; do
  i686-w64-mingw32-strip -o "$dir/$program.exe" "build-mingw32/bin/$program.exe"
done
cp build/run/wq.dat build/run/wq.xm "$dir/"
# What scripts/test-windows.sh checked, when it ran on these very programs (its record is
# newer than every one of them).
tested=build-mingw32/tested.txt
checked="Not checked: scripts/test-windows.sh has not run on these programs."
if [ -f "$tested" ]; then
  checked=$(cat "$tested")
  for program in "${programs[@]}"; do
    [ "$tested" -nt "build-mingw32/bin/$program.exe" ] ||
      checked="Not checked: scripts/test-windows.sh has not run on these programs."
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
  wq --help             every option
wq.exe is a Windows program, not a console one: the prompt comes back at once, and a
message about a missing file also appears in the prompt's window. Use "start /wait wq"
to wait for the show to end (then "echo %errorlevel%" shows its exit status).

Your own show: a folder with your own wq.dat and wq.xm, given as above (or put them
beside wq.exe).
  mkpack wq.dat pic0.png ... pic13.png   fourteen BMP or PNG pictures into a pack
  wq-unpack wq.dat preview               the pack's pictures as PNG files, as shown
  xminfo song.xm                         what the player makes of a module
  xmrender song.xm out.wav [--blocks N | --seconds S] [--positions pos.txt]
                                         renders a module to a WAV file
  xmplay song.xm [--seconds S]           plays a module (q, Escape or Ctrl-C stop it)
Run the tools from a command prompt in this folder. Every program is one file and needs
no other DLL than Windows' own.

How these programs were checked
EOF
printf '%s\n' "$checked" | sed 's/$/\r/' >>"$dir/README.txt"
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && zip -q -X -r "$out" wq)
echo "$out:"
unzip -l "$out"
