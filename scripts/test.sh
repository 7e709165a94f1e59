#!/usr/bin/env bash
# Builds and runs every test, in the builds a user or a distribution may make:
#   build/          g++, RelWithDebInfo (-O2): what scripts/run.sh builds; the whole suite,
#                   then the C API installed and an example built against it
#   build-release/  g++, Release (-O3): the whole suite again (the optimiser's warnings and
#                   the vectoriser's rounding live here), then the Debian package
#   build-asan/     clang, Debug with AddressSanitizer and UBSan: the whole suite, and proof
#                   that the code does not depend on one compiler
#   build-tsan/     g++ with ThreadSanitizer: the thread tests and the live audio path
# then the browser build (build-web/), the Windows builds (build-mingw32/, build-mingw64/),
# the arm64 and s390x Linux builds under qemu (build-arm64/, build-s390x/) and a short
# fuzzing run (build-fuzz/). Every build here treats warnings as errors.
#   FUZZ_SECONDS (default 60) sets the length of the fuzzing run; 0 skips it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Real songs for the integration tests, fetched from Debian's game data packages when the
# team's shared folder is beside the checkout (as on our machines and in CI).
fetch=../shared/real-modules/get.sh
if [ -z "${WQ_REAL_MODULES:-}" ] && [ -f "$fetch" ]; then
  if bash "$fetch" build-real-modules; then
    export WQ_REAL_MODULES=$PWD/build-real-modules
  fi
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The C API as a programmer gets it: installed, the example built against it with CMake and
# pkg-config and as a subdirectory, its WAV byte-equal to xmrender's.
scripts/test-install.sh build

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DWQ_WERROR=ON >/dev/null
cmake --build build-release -j"$jobs"
ctest --test-dir build-release --output-on-failure -j"$jobs"
# The Debian package from a build of its own without the tests, lintian and the desktop
# file's check included.
scripts/test-package.sh

CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWQ_SANITIZE=ON \
  -DWQ_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# ThreadSanitizer: the tests where the mixer thread meets the main thread (and a listener's
# controls), then the live audio path (xmplay with its keys, and the slideshow on SDL's
# dummy driver, whose callback thread reads the ring; xmrender gives the keys' test its
# positions).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DWQ_TSAN=ON -DWQ_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target player_thread_test renderer_thread_test player_controls_test \
  xmplay xmrender wq make_show make_module
ctest --test-dir build-tsan --output-on-failure -R "Thread|PlayerControls"
tests/scripts/tsan_live_audio.sh build-tsan

# The browser build: the wasm renderer against the native one (build/ above) and the page
# in headless Chromium. Installs Emscripten and Chromium; about a minute when installed.
scripts/test-web.sh

# Windows: both cross builds, the 32-bit programs inspected and, where this machine runs
# 32-bit programs, run under 32-bit Wine; the 64-bit ones run under Wine; both against the
# Linux programs of build/.
scripts/test-windows.sh

# arm64 and big-endian s390x Linux: cross builds without a display, run under qemu-user
# against the programs of build/ (byte for byte) and with their unit tests.
scripts/test-cross.sh

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh "$fuzz_seconds"
fi
