#!/usr/bin/env bash
# The Debian package, built as scripts/package-debian.sh builds it (its own Release build
# without the tests, or the Release build named; lintian with no errors, the desktop file
# valid) and checked as a user gets it:
#   scripts/test-package.sh [BUILD]
# Lets apt resolve its dependencies (a dry run: nothing is installed on this machine),
# unpacks it into a throwaway root and checks what a Debian system expects there (the
# programs under their own names, compressed man pages, the machine-readable copyright,
# the changelog, the menu entry and its icons, the README's links), then runs the programs
# from there: xminfo and xmrender on the installed default song, and the slideshow, which
# must find the installed default show when its working directory holds none.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../tests/scripts/x11_helpers.sh
. tests/scripts/x11_helpers.sh

scripts/package-debian.sh "$@"
debs=${1:-build-deb}
deb=$(ls "$debs"/wq_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "no SDL2 in Depends: $(dpkg-deb -f "$deb" Depends)"
apt-get install --simulate --no-install-recommends "./$deb" "./$debs"/libwq1_*.deb "./$debs"/libwq-dev_*.deb \
  >/dev/null || fail "apt cannot resolve the packages' dependencies"
# The C API's packages: the shared library alone in libwq1, what building takes in libwq-dev.
lib_files=$(dpkg-deb -c "$debs"/libwq1_*.deb | awk '{ print $6 }' | grep -v '/$' | sed 's|.*/||' | sort | tr '\n' ' ')
[ "$lib_files" = "changelog.gz copyright libwq.so.1 libwq.so.1.1.0 " ] || fail "libwq1 holds $lib_files"
dev_files=$(dpkg-deb -c "$debs"/libwq-dev_*.deb | awk '{ print $6 }')
for file in usr/include/wq/wq.h libwq.so libwq.a pkgconfig/wq.pc cmake/wq/wqConfig.cmake; do
  grep -q "$file\$" <<<"$dev_files" || fail "libwq-dev lacks $file"
done
dpkg-deb -f "$debs"/libwq-dev_*.deb Depends | grep -q "libwq1 (= $(dpkg-deb -f "$deb" Version))" ||
  fail "libwq-dev does not depend on this libwq1: $(dpkg-deb -f "$debs"/libwq-dev_*.deb Depends)"
echo "package: libwq1 holds the shared library, libwq-dev the header, static library and package files"

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg -x "$deb" "$root"
for program in wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not in the package"
done
for file in share/wq/wq.dat share/wq/wq.xm share/doc/wq/README.md share/doc/wq/changelog.gz \
            share/applications/wq.desktop share/icons/hicolor/48x48/apps/wq.png \
            share/icons/hicolor/256x256/apps/wq.png; do
  [ -f "$root/usr/$file" ] || fail "usr/$file is not in the package"
done
# The programs and nothing else: no test or benchmark was built into it.
[ "$(ls "$root/usr/bin" | tr '\n' ' ')" = "mkpack mkpictures mksong wq wq-unpack xminfo xmplay xmrender " ] ||
  fail "usr/bin holds $(ls "$root/usr/bin" | tr '\n' ' ')"
for program in wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong; do
  page=$root/usr/share/man/man1/$program.1.gz
  gzip -t "$page" 2>/dev/null || fail "usr/share/man/man1/$program.1.gz is missing or not compressed"
  zcat "$page" | grep -q '^\.SH "EXIT STATUS"' || fail "$program.1.gz is not the hand-written page"
done
head -n1 "$root/usr/share/doc/wq/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "usr/share/doc/wq/copyright is not in Debian's machine-readable format"
zcat "$root/usr/share/doc/wq/changelog.gz" | head -n1 | grep -q "^wq ($(dpkg-deb -f "$deb" Version))" ||
  fail "the changelog does not start with this version"
# Every relative link of the installed README leads to an installed file.
links=$(grep -o '](\([^)#:]*\))' "$root/usr/share/doc/wq/README.md" | sed 's/^](//; s/)$//' | sort -u)
for link in $links; do
  [ -e "$root/usr/share/doc/wq/$link" ] || fail "the installed README links to $link, which is not installed"
done
echo "package: man pages compressed, copyright, changelog, menu entry and icons; the README's $(wc -w <<<"$links") links lead to installed files"

export PATH="$root/usr/bin:$PATH"
xminfo "$root/usr/share/wq/wq.xm" | grep -q "^Format  *XM, " || fail "xminfo on the installed song"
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
wait "$show" || true
grep -q "$root/usr/share/wq/wq.xm" "$work/slideshow.log" ||
  fail "the installed slideshow did not turn to the installed show: $(cat "$work/slideshow.log")"
echo "package: the installed slideshow finds the installed default show"
