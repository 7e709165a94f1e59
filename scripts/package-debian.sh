#!/usr/bin/env bash
# The Debian package of the show and its tools, built as a package is: a Release build of
# its own without the tests (build-deb/, -DWQ_TESTS=OFF), then CPack, then lintian and
# desktop-file-validate on what it made.
#   scripts/package-debian.sh        writes into build-deb/ wq_VERSION_ARCH.deb (the show and
#                                    its tools), libwq1_... (the C API's shared library) and
#                                    libwq-dev_... (its header, static library, package files)
#   scripts/package-debian.sh BUILD  the same from a Release build that is there already
#                                    (scripts/test.sh's build-release/, tests and all: only
#                                    the programs, the library and the documents are
#                                    installed), configured for /usr here, the .debs in BUILD
# lintian's remaining warnings are printed with the package; an error fails the script.
# Known and kept: libwq1's postinst and postrm call ldconfig (CPack writes them; the package
# also has dpkg's ldconfig trigger, and scripts of our own that do nothing are warned of
# too); information only: no -D_FORTIFY_SOURCE or -z now, .comment sections, no symbols file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
build=${1:-build-deb}
if [ $# -eq 0 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWQ_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
else
  [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)" = Release ] ||
    { echo "package-debian.sh: $build is not a configured Release build" >&2; exit 2; }
  cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$build" -j"$jobs" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=$(ls "$build"/*.deb)
for deb in $debs; do
  echo "package-debian.sh: $deb ($(stat -c %s "$deb") bytes)"
done

desktop-file-validate packaging/wq.desktop
echo "package-debian.sh: wq.desktop passes desktop-file-validate"
# lintian's own checks, run as a user would (it refuses nothing when run as root, but says so).
# shellcheck disable=SC2086
lintian --tag-display-limit 0 --display-info $debs >"$build/lintian.txt" 2>&1 || true
echo "package-debian.sh: lintian says:"
sed 's/^/  /' "$build/lintian.txt"
if grep -q '^E: ' "$build/lintian.txt"; then
  echo "package-debian.sh: lintian reports errors" >&2
  exit 1
fi
