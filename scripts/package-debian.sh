#!/usr/bin/env bash
# The Debian package of the show and its tools, built as a package is: a Release build of
# its own without the tests (build-deb/, -DWQ_TESTS=OFF), then CPack, then lintian and
# desktop-file-validate on what it made.
#   scripts/package-debian.sh        writes build-deb/wq_VERSION_ARCH.deb
# lintian's remaining warnings are printed with the package; an error fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWQ_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
rm -f "$build"/wq_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/wq_*.deb)
echo "package-debian.sh: $deb ($(stat -c %s "$deb") bytes)"

desktop-file-validate packaging/wq.desktop
echo "package-debian.sh: wq.desktop passes desktop-file-validate"
# lintian's own checks, run as a user would (it refuses nothing when run as root, but says so).
lintian --tag-display-limit 0 --display-info "$deb" >"$build/lintian.txt" 2>&1 || true
echo "package-debian.sh: lintian says:"
sed 's/^/  /' "$build/lintian.txt"
if grep -q '^E: ' "$build/lintian.txt"; then
  echo "package-debian.sh: lintian reports errors" >&2
  exit 1
fi
