#!/usr/bin/env bash
# Builds the show and starts the slideshow on a folder that holds wq.dat and wq.xm.
#   scripts/run.sh [--window]           the show's own pictures and song (the build makes them
#                                       in build/run)
#   scripts/run.sh [--window] FOLDER    a show of your own: FOLDER, taken from where you
#                                       stand, holds your wq.dat and wq.xm
# Escape ends the show early; it ends by itself when the song reaches order 10, row 31.
set -euo pipefail
usage() { echo "usage: scripts/run.sh [--window] [FOLDER]"; }

args=()
show_dir=
for arg in "$@"; do
  case $arg in
  -h | --help) usage; exit 0 ;;
  --window) args+=(--window) ;;
  -*) echo "run.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
  *)
    [ -z "$show_dir" ] || { echo "run.sh: one folder at a time" >&2; usage >&2; exit 2; }
    show_dir=$arg
    ;;
  esac
done

# Everything that can be checked is checked before packages are installed and the build
# runs: a mistyped folder should not cost minutes first.
if [ -n "$show_dir" ]; then
  [ -d "$show_dir" ] || { echo "run.sh: $show_dir: no such folder" >&2; exit 1; }
  show_dir=$(cd "$show_dir" && pwd)
  for file in wq.dat wq.xm; do
    if [ ! -f "$show_dir/$file" ]; then
      echo "run.sh: $show_dir/$file is missing (a show needs wq.dat and wq.xm)" >&2
      exit 1
    fi
  done
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: DISPLAY is not set; the slideshow needs a display (for a headless" >&2
  echo "machine start one first, e.g. 'Xvfb :1 -screen 0 800x600x24 & export DISPLAY=:1')" >&2
  exit 1
fi

cd "$(dirname "$0")/.."
root=$(pwd)
# Packages and configuration once; a folder already configured (the generate step done)
# goes straight to the build, which only checks what is up to date.
if [ ! -f build/CMakeFiles/Makefile.cmake ]; then
  scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The show and its files only: the tools, tests and benchmarks are scripts/test.sh's.
cmake --build build -j"$(nproc)" --target wq show_files
exec "$root/build/bin/wq" "${args[@]}" "${show_dir:-$root/build/run}"
