#!/usr/bin/env bash
# Builds and runs every test, in the builds a user or a distribution may make:
#   build/          g++, RelWithDebInfo (-O2): what scripts/run.sh builds; the whole suite,
#                   then the C API installed and an example built against it
#   build-release/  g++, Release (-O3): the whole suite again (the optimiser's warnings and
#                   the vectoriser's rounding live here), then the Debian package made from
#                   this build's objects and checked
#   build-asan/     clang, -O1 with AddressSanitizer and UBSan: the whole suite, and proof
#                   that the code does not depend on one compiler
#   build-tsan/     g++ -O1 with ThreadSanitizer: the thread tests and the live audio path
# then the browser build (build-web/), the Windows builds (build-mingw32/, build-mingw64/),
# the arm64, s390x and i686 Linux builds under qemu (build-arm64/, build-s390x/,
# build-i686/) and a short fuzzing run (build-fuzz/) beside the qemu checks. Every build
# here treats warnings as errors. Every compile goes through ccache (its cache in the usual place, ~/.cache/ccache),
# so a machine that ran the tests before compiles only what changed. What needs no core of
# its own runs beside the first builds: the real songs' download and the other platforms'
# installs. At the end a table gives each stage's wall time and what was skipped and why.
#   FUZZ_SECONDS (default 60) sets the length of the fuzzing run; 0 skips it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

# ---- the stage table ---------------------------------------------------------------------
run_start=$SECONDS
stage_name=""
stage_start=0
stage_rows=()
skipped=()
begin() {
  stage_name=$1
  stage_start=$SECONDS
  echo "== stage: $1"
}
end() {
  stage_rows+=("$(printf '%-44s %5d s' "$stage_name" $((SECONDS - stage_start)))")
  stage_name=""
}
skip() { skipped+=("$1"); }
# A stage's output is kept in build-logs/ too, where the summary looks for what it skipped.
logged() {
  local log=$logs/$1.log
  shift
  "$@" 2>&1 | tee -a "$log"
}
summary() {
  local status=$?
  set +e
  [ -n "${prep_pid:-}" ] && kill "$prep_pid" 2>/dev/null
  [ -n "${fuzz_pid:-}" ] && kill "$fuzz_pid" 2>/dev/null
  if [ -n "$stage_name" ]; then
    stage_rows+=("$(printf '%-44s %5d s  FAILED' "$stage_name" $((SECONDS - stage_start)))")
  fi
  # Skips said by the tests and scripts themselves: ctest's skipped tests and the one-line
  # notices the scripts print.
  for log in "$logs"/*.log; do
    [ -f "$log" ] || continue
    while IFS= read -r line; do skipped+=("$(basename "$log" .log): $line"); done < <(
      grep -E '\*\*\*Skipped|^[0-9a-zA-Z ._-]*skipped[: ]' "$log" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/ +\.+ *\*\*\*Skipped.*$/ (a test that skipped)/' | sort -u)
  done
  echo
  echo "== scripts/test.sh: $( [ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)") in $((SECONDS - run_start)) s"
  printf '%s\n' "${stage_rows[@]}"
  if [ ${#skipped[@]} -gt 0 ]; then
    echo "-- skipped:"
    printf '  %s\n' "${skipped[@]}"
  else
    echo "-- skipped: nothing"
  fi
  if command -v ccache >/dev/null; then
    echo "-- ccache: $(ccache --print-stats 2>/dev/null | awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" {h += $2} $1 == "cache_miss" {m = $2} END {printf "%d hits, %d misses", h, m}')"
  fi
  exit "$status"
}
trap summary EXIT

# ---- installs, downloads and the compiler cache ------------------------------------------
begin "install the build and test packages"
scripts/install-deps.sh
# Every build below compiles through ccache; the same object in another clone (CI's) or
# another build folder is compiled once.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
ccache --zero-stats >/dev/null
end

# Beside the first builds: the real songs for the integration tests (fetched from Debian's
# game data packages when the team's shared folder is beside the checkout, as on our
# machines and in CI), then the packages of the later stages. One job, so that two apt-gets
# never meet.
fetch=../shared/real-modules/get.sh
(
  set -e
  if [ -z "${WQ_REAL_MODULES:-}" ] && [ -f "$fetch" ]; then
    if bash "$fetch" build-real-modules; then touch "$logs/real-modules.ok"; fi
  fi
  # The real MODs, from Debian's game data packages through our own script (never committed).
  if [ -z "${WQ_REAL_MODS:-}" ]; then
    if bash tests/real-mods/get.sh build-real-mods; then touch "$logs/real-mods.ok"; fi
  fi
  touch "$logs/real-modules.done"
  scripts/install-deps-cross.sh
  scripts/install-deps-windows.sh
  scripts/install-deps-web.sh --browser
) >"$logs/prep.log" 2>&1 &
prep_pid=$!
wait_for_prep() {
  if ! wait "$prep_pid"; then
    prep_pid=""
    echo "test.sh: the downloads and installs beside the builds failed:" >&2
    tail -n 30 "$logs/prep.log" >&2
    exit 1
  fi
  prep_pid=""
}

# ---- native builds -----------------------------------------------------------------------
begin "build/ (g++ RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
end

begin "build/ tests, C API install"
while [ ! -e "$logs/real-modules.done" ] && kill -0 "$prep_pid" 2>/dev/null; do sleep 1; done
if [ -z "${WQ_REAL_MODULES:-}" ]; then
  if [ -e "$logs/real-modules.ok" ]; then
    export WQ_REAL_MODULES=$PWD/build-real-modules
  else
    skip "real-song tests: no real songs (../shared/real-modules/get.sh missing or failed; see $logs/prep.log)"
  fi
fi
if [ -z "${WQ_REAL_MODS:-}" ]; then
  if [ -e "$logs/real-mods.ok" ]; then
    export WQ_REAL_MODS=$PWD/build-real-mods
  else
    skip "real MOD tests: no real MODs (tests/real-mods/get.sh failed; see $logs/prep.log)"
  fi
fi
# One test more than cores: the slideshow's end-to-end test, the longest, mostly waits for
# its song to play in real time, and a core would idle beside it.
ctest_jobs=$((jobs + 1))
logged ctest-build ctest --test-dir build --output-on-failure -j"$ctest_jobs"
# The C API as a programmer gets it: installed, the example built against it with CMake and
# pkg-config and as a subdirectory, its WAV byte-equal to xmrender's.
scripts/test-install.sh build
end

# Release, configured for /usr so that the Debian package is made from these objects.
begin "build-release/ (g++ Release -O3)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DWQ_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-release -j"$jobs"
end
begin "build-release/ tests"
# The check that reads only the sources (label "source") ran in build/ above.
logged ctest-release ctest --test-dir build-release --output-on-failure -j"$ctest_jobs" -LE '^source$'
end

# The sanitizers' builds at -O1: every check stays (they are inserted before the optimiser
# runs), and the suite runs in 90 s instead of 220.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1")
begin "build-asan/ (clang, ASan and UBSan)"
CC=clang CXX=clang++ cmake -S . -B build-asan "${sanitizer_flags[@]}" -DWQ_SANITIZE=ON \
  -DWQ_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
end
begin "build-asan/ tests"
logged ctest-asan ctest --test-dir build-asan --output-on-failure -j"$ctest_jobs" -LE '^source$'
end

# ThreadSanitizer: the tests where the mixer thread meets the main thread (a listener's
# controls, the events handed out as heard, two players side by side), then the live audio
# path (xmplay with its keys, and the slideshow on SDL's dummy driver, whose callback thread
# reads the ring; xmrender gives the keys' test its positions).
begin "build-tsan/ (ThreadSanitizer)"
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DWQ_TSAN=ON -DWQ_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target player_thread_test renderer_thread_test player_controls_test \
  player_heard_test two_players_test xmplay xmrender wq make_show make_module
logged ctest-tsan ctest --test-dir build-tsan --output-on-failure -R "Thread|PlayerControls"
tests/scripts/tsan_live_audio.sh build-tsan
end

# ---- the package and the other platforms ------------------------------------------------
wait_for_prep

# The Debian packages from the Release build's objects, lintian and the desktop file's check
# included, checked as a user gets them.
begin "Debian package (from build-release/)"
scripts/test-package.sh build-release
end

# The browser build: the wasm renderer against the native one (build/ above) and the page
# in headless Chromium.
begin "browser (build-web/, node, Chromium)"
logged web scripts/test-web.sh
end

# Windows: both cross builds, the 32-bit programs inspected and, where this machine runs
# 32-bit programs, run under 32-bit Wine; the 64-bit ones run under Wine; both against the
# Linux programs of build/.
begin "Windows (mingw, Wine)"
logged windows scripts/test-windows.sh
end

# The fuzzing minute runs one target at a time on one core: it goes beside the qemu checks,
# which have no timing of their own to disturb (the Windows and browser checks wait for
# windows and play sound in real time, so they run alone).
fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz_start=$SECONDS
  scripts/fuzz.sh "$fuzz_seconds" >"$logs/fuzz.log" 2>&1 &
  fuzz_pid=$!
else
  skip "fuzzing: FUZZ_SECONDS=0"
fi

# arm64, big-endian s390x and 32-bit x86 Linux: cross builds without a display, run under
# qemu-user against the programs of build/ (byte for byte) and with their unit tests.
begin "arm64, s390x, i686 Linux (qemu)"
logged cross scripts/test-cross.sh
end

if [ -n "${fuzz_pid:-}" ]; then
  begin "fuzzing ($fuzz_seconds s, beside the qemu checks)"
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  fuzz_pid=""
  cat "$logs/fuzz.log"
  stage_start=$fuzz_start
  [ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
  end
fi
