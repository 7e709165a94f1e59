#!/usr/bin/env bash
# Writes the programs' reference from their own --help, so that it says exactly what they
# say: docs/tools.md (all of them on one page) and docs/man/NAME.1 (a man page each, which
# the install puts in share/man/man1).
#   scripts/make-tool-docs.sh [BIN]           writes them (BIN: the programs, build/bin)
#   scripts/make-tool-docs.sh --check [BIN]   fails when they differ from what BIN says
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
bin=${1:-build/bin}
programs="wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/man"

{
  cat <<'HEAD'
# The programs

Every program answers `--help` (the text below) and `--version`, takes `--` to end its
options, and treats an unknown option as an error (the usage on stderr, exit status 2).
This page and the man pages in `man/` are made from their `--help` by
`scripts/make-tool-docs.sh`.

HEAD
  for p in $programs; do
    printf '## %s\n\n```\n' "$p"
    "$bin/$p" --help
    printf '```\n\n'
  done
} > "$out/tools.md"

# A man page: the usage as the synopsis, the first sentence as the name line, and the rest
# of the help as it is (troff's escape character and leading dots made harmless).
for p in $programs; do
  help=$("$bin/$p" --help)
  version=$("$bin/$p" --version | awk '{ print $NF }')
  usage=$(printf '%s\n' "$help" | head -n1 | sed 's/^usage: //')
  body=$(printf '%s\n' "$help" | tail -n +3)
  summary=$(printf '%s\n' "$body" | tr '\n' ' ' | sed 's/\. .*//; s/: .*//; s/^\(.\)/\L\1/')
  {
    printf '.TH %s 1 "" "wq %s" "wq"\n' "$(printf '%s' "$p" | tr a-z A-Z)" "$version"
    printf '.SH NAME\n%s \\- %s\n' "$p" "$summary"
    printf '.SH SYNOPSIS\n.nf\n%s\n.fi\n' "$usage"
    printf '.SH DESCRIPTION\n.nf\n'
    printf '%s\n' "$body" | sed 's/\\/\\e/g; s/^\([.'"'"']\)/\\\&\1/'
    printf '.fi\n'
  } > "$out/man/$p.1"
done

if $check; then
  diff -u docs/tools.md "$out/tools.md" && diff -ru docs/man "$out/man" || {
    echo "make-tool-docs.sh: docs/tools.md or docs/man/ differ from the programs' --help;" \
      "run scripts/make-tool-docs.sh" >&2
    exit 1
  }
  exit 0
fi
cp "$out/tools.md" docs/tools.md
mkdir -p docs/man
cp "$out/man/"*.1 docs/man/
echo "wrote docs/tools.md and docs/man/*.1"
