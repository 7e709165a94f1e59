#!/usr/bin/env bash
# The Debian package, built from a configured build folder and checked as a user gets it:
#   scripts/test-package.sh BUILD
# Builds wq_*.deb with CPack, lets apt resolve its dependencies (a dry run: nothing is
# installed on this machine), unpacks it into a throwaway root and runs the programs from
# there: xminfo and xmrender on the installed default song, and the slideshow, which must
# find the installed default show when its working directory holds none.
set -euo pipefail
build=$(cd "${1:?usage: test-package.sh BUILD}" && pwd)
cd "$(dirname "$0")/.."
# shellcheck source=../tests/scripts/x11_helpers.sh
. tests/scripts/x11_helpers.sh

rm -f "$build"/wq_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/wq_*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "no SDL2 in Depends: $(dpkg-deb -f "$deb" Depends)"
apt-get install --simulate --no-install-recommends "$deb" >/dev/null ||
  fail "apt cannot resolve the package's dependencies"

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg -x "$deb" "$root"
for program in wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not in the package"
done
for file in share/wq/wq.dat share/wq/wq.xm share/doc/wq/README.md; do
  [ -f "$root/usr/$file" ] || fail "usr/$file is not in the package"
done

export PATH="$root/usr/bin:$PATH"
xminfo "$root/usr/share/wq/wq.xm" | grep -q "Channels" || fail "xminfo on the installed song"
(cd "$work" && xmrender "$root/usr/share/wq/wq.xm" out.wav --seconds 2 >/dev/null 2>&1) ||
  fail "xmrender on the installed song"
[ "$(stat -c %s "$work/out.wav")" -gt 300000 ] || fail "xmrender wrote too little"
echo "package: installs its programs, the default show and the documents; xminfo and xmrender run from it"

# The installed slideshow, started where there is no show, takes the one installed beside
# its bin/. To see which files it opened without a display's worth of pictures to judge,
# the installed song is spoiled in a copy: the ERROR box's line on stderr names the file.
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$root" "$work"' EXIT
start_xvfb 640x480
echo "not a module" > "$root/usr/share/wq/wq.xm"
mkdir "$work/empty"
(cd "$work/empty" && SDL_AUDIODRIVER=dummy exec wq --window 2>"$work/slideshow.log") &
show=$!
for _ in $(seq 300); do grep -q "Error loading song" "$work/slideshow.log" && break; sleep 0.1; done
kill -TERM "$show" 2>/dev/null || true
status=0
wait "$show" || status=$?
grep -q "$root/usr/share/wq/wq.xm" "$work/slideshow.log" ||
  fail "the installed slideshow did not turn to the installed show: $(cat "$work/slideshow.log")"
[ "$status" -eq 0 ] || fail "the slideshow ended with status $status"
echo "package: the installed slideshow finds the installed default show"
