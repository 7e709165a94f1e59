#!/usr/bin/env bash
# The 32-bit Windows build by inspection, on every machine (where the kernel runs no 32-bit
# programs this is all that is checked of it): every program is a 32-bit executable that
# imports only the system's own DLLs, and the player's code does its arithmetic in SSE
# registers, not in the x87 unit.
#   inspect_i686.sh BUILD_DIR   (a build with cmake/mingw-i686.cmake)
set -euo pipefail
build=${1:?usage: inspect_i686.sh BUILD_DIR}
objdump=i686-w64-mingw32-objdump
fail() {
  echo "FAIL: $*"
  exit 1
}

# The C runtime is msvcrt or the universal CRT (ucrtbase and its api-ms-win-crt-* sets);
# shell32 splits the UTF-16 command line (CommandLineToArgvW).
system_dll() {
  case "${1,,}" in
    kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | winmm.dll | shell32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) return 0 ;;
    *) return 1 ;;
  esac
}

for program in wq xminfo xmrender xmplay mkpack wq-unpack; do
  exe="$build/bin/$program.exe"
  [ -f "$exe" ] || fail "$exe is not built"
  [[ $($objdump -f "$exe") == *"file format pei-i386"* ]] || fail "$program.exe is not a 32-bit x86 program"
  imports=$($objdump -p "$exe" | awk '/DLL Name:/ {print $3}')
  for dll in $imports; do
    system_dll "$dll" || fail "$program.exe imports $dll"
  done
  echo "$program.exe imports:" $imports
done
slideshow_imports=$($objdump -p "$build/bin/wq.exe")
for dll in OPENGL32 WINMM GDI32; do
  grep -qi "DLL Name: $dll.dll" <<<"$slideshow_imports" || fail "wq.exe does not import $dll"
done

# Loads and stores of the x87 unit (int64 <-> double conversions, double results of library
# calls) are exact; its arithmetic would round differently from the 64-bit build.
for lib in module sequencer player wq; do
  x87=$($objdump -d "$build/lib/lib$lib.a" |
    grep -cE '\sf(add|sub|subr|mul|div|divr|sqrt|prem|prem1|scale|rndint|sin|cos|iadd|isub|imul|idiv)[lsp]?\s' || true)
  [ "$x87" -eq 0 ] || fail "lib$lib.a has $x87 x87 arithmetic instructions: is -mfpmath=sse lost?"
done
echo "player libraries and libwq.a: no x87 arithmetic"
echo "PASS"
