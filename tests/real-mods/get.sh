#!/usr/bin/env bash
# get.sh DEST - puts the real MOD files listed in manifest.tsv (beside this script) into the
# folder DEST (a build folder: they are never committed), each under the name in its "file"
# column, for the real-song tests (WQ_REAL_MODS=DEST).
#
# Debian bookworm. For the files DEST lacks (or holds with another sha256), the package's
# .deb is fetched with apt-get download into a temporary folder and only the listed files
# are taken out of it: nothing is installed. Each file is checked against the manifest's
# sha256; a mismatch (a newer package version) is reported, the file kept, and the exit
# status is 1. Runs apt-get update only when apt does not know a package. When DEST holds
# every file with its sha256 it only checks them.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# package <TAB> source <TAB> file <TAB> sha256, by the header's column names
rows=$(awk -F'\t' 'NR==1{for(i=1;i<=NF;i++)c[$i]=i; next}
  NF{print $c["package"] "\t" $c["source"] "\t" $c["file"] "\t" $c["sha256"]}' "$here/manifest.tsv")
have_ok() { [ -f "$dest/$1" ] && [ "$(sha256sum < "$dest/$1" | cut -d' ' -f1)" = "$2" ]; }
missing=$(while IFS=$'\t' read -r pkg src file sum; do
  have_ok "$file" "$sum" || printf '%s\t%s\t%s\t%s\n' "$pkg" "$src" "$file" "$sum"
done <<< "$rows")
total=$(printf '%s\n' "$rows" | grep -c .)
if [ -z "$missing" ]; then
  echo "get.sh: all $total files present in $dest"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for pkg in $(printf '%s\n' "$missing" | cut -f1 | sort -u); do
  if ! apt-cache show "$pkg" >/dev/null 2>&1; then apt-get update -qq; fi
  (cd "$work" && apt-get download -qq "$pkg")
  mkdir -p "$work/$pkg"
  dpkg-deb -x "$work/$pkg"_*.deb "$work/$pkg"
done
while IFS=$'\t' read -r pkg src file sum; do
  cp "$work/$pkg$src" "$dest/.$file.part"
  mv -f "$dest/.$file.part" "$dest/$file"
  if ! have_ok "$file" "$sum"; then
    echo "get.sh: $file: sha256 differs from the manifest (package version changed?)" >&2
    status=1
  fi
done <<< "$missing"
echo "get.sh: $total files in $dest"
exit $status
