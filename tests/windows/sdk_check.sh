#!/usr/bin/env bash
# The C API of a Windows build as the zip ships it, on every machine: installs its SDK (the
# components lib and dev: bin/wq.dll, lib/libwq.dll.a, lib/libwq.a, lib/wq.def, include/wq/wq.h,
# lib/pkgconfig/wq.pc, lib/cmake/wq) into BUILD_DIR/sdk, builds the examples against it
# through pkg-config, as a user would, once with the DLL and once statically, and inspects
# them: wq.dll exports exactly the calls of api/exports.map and imports only Windows' own
# DLLs; a DLL example imports wq.dll and those, a static one those alone.
# The examples go to BUILD_DIR/examples/dll (with a copy of wq.dll beside them, where Windows
# looks first) and BUILD_DIR/examples/static; tests/windows/wine_check.sh runs them.
#   sdk_check.sh BUILD_DIR   (a build with cmake/mingw-i686.cmake or mingw-x86_64.cmake)
set -euo pipefail
build=${1:?usage: sdk_check.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}

# The target of the build's toolchain file, and its compiler and binutils.
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
triple=$(sed -n 's/^set(WQ_MINGW_TRIPLE \(.*\))$/\1/p' "${toolchain:-/dev/null}")
[ -n "$triple" ] || fail "$build is not a mingw-w64 build"
cc=$triple-gcc-posix
objdump=$triple-objdump

sdk=$build/sdk
rm -rf "$sdk" "$build/examples"
for component in lib dev; do
  cmake --install "$build" --component "$component" --prefix "$sdk" >/dev/null
done
for file in bin/wq.dll lib/libwq.dll.a lib/libwq.a lib/wq.def include/wq/wq.h lib/pkgconfig/wq.pc \
  lib/cmake/wq/wqConfig.cmake; do
  [ -f "$sdk/$file" ] || fail "the SDK has no $file"
done

# kernel32 and the C runtime, winmm for waveOut; nothing of mingw's (libstdc++, libgcc,
# libwinpthread), which -static puts inside.
system_dll() {
  case "${1,,}" in
    kernel32.dll | winmm.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) return 0 ;;
    *) return 1 ;;
  esac
}
imports() { $objdump -p "$1" | awk '/DLL Name:/ {print $3}'; }

dll_imports=$(imports "$sdk/bin/wq.dll")
for dll in $dll_imports; do
  system_dll "$dll" || fail "wq.dll imports $dll"
done
exported=$($objdump -p "$sdk/bin/wq.dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' | sort)
wanted=$(grep -oE '^\s*wq_[a-z0-9_]+;' "$root/api/exports.map" | tr -d ' \t;' | sort)
[ "$exported" = "$wanted" ] ||
  fail "wq.dll's exports differ from api/exports.map: $(diff <(echo "$wanted") <(echo "$exported") | grep '^[<>]' | tr '\n' ' ')"
echo "wq.dll exports the $(wc -l <<<"$exported") calls of api/exports.map, imports:" $dll_imports

export PKG_CONFIG_LIBDIR=$sdk/lib/pkgconfig PKG_CONFIG_PATH=
mkdir -p "$build/examples/dll" "$build/examples/static"
cp "$sdk/bin/wq.dll" "$build/examples/dll/"
for example in render_wav play print_events; do
  # shellcheck disable=SC2046  # pkg-config's words are separate arguments
  $cc -O2 -Wall -Wextra -Werror "$root/examples/$example.c" $(pkg-config --cflags --libs wq) \
    -o "$build/examples/dll/$example.exe"
  # shellcheck disable=SC2046
  $cc -O2 -Wall -Wextra -Werror -static "$root/examples/$example.c" \
    $(pkg-config --static --cflags --libs wq) -o "$build/examples/static/$example.exe"
  with_dll=$(imports "$build/examples/dll/$example.exe")
  grep -qix wq.dll <<<"$with_dll" || fail "$example.exe (DLL) does not import wq.dll"
  for dll in $with_dll; do
    [ "${dll,,}" = wq.dll ] || system_dll "$dll" || fail "$example.exe (DLL) imports $dll"
  done
  for dll in $(imports "$build/examples/static/$example.exe"); do
    system_dll "$dll" || fail "$example.exe (static) imports $dll"
  done
done
echo "examples render_wav, play, print_events built against wq.dll and libwq.a; DLL ones import:" $with_dll
echo "PASS"
