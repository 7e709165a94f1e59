#!/usr/bin/env bash
# Every program explains itself: --help (usage, options, an example; exit 0) and --version;
# an unknown option is an error with the usage on stderr and exit status 2; "--" ends the
# options. docs/tools.md is the --help of every program, word for word, and every man page
# has its sections and describes exactly the options --help lists.
set -euo pipefail
bin=${WQ_BIN_DIR:?}
src=${WQ_SOURCE_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The programs run in a folder of their own, which must stay empty.
mkdir "$tmp/run"
cd "$tmp/run"
out=$tmp/out err=$tmp/err
# No display and no sound: a program that started its real work would fail loudly.
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy

programs="wq xminfo xmrender xmplay mkpack wq-unpack mkpictures mksong"
version=
for p in $programs; do
  rc=0
  "$bin/$p" --help > "$out" 2> "$err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$p --help: exit status $rc"
  [ ! -s "$err" ] || fail "$p --help wrote to stderr: $(cat "$err")"
  head -n1 "$out" | grep -q "^usage: $p " || fail "$p --help: first line $(head -n1 "$out")"
  grep -q "^Options:" "$out" && grep -q "^Examples\?:" "$out" && grep -q -- "--version" "$out" ||
    fail "$p --help lacks options or an example"
  [ -z "$(ls -A)" ] || { ls -A; fail "$p --help left files behind"; }
  "$bin/$p" -h > "$tmp/short"
  cmp -s "$out" "$tmp/short" || fail "$p -h differs from --help"

  rc=0
  "$bin/$p" --version > "$out" 2> "$err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$p --version: exit status $rc"
  line=$(cat "$out")
  [[ "$line" =~ ^$p\ \(wq\)\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "$p --version: '$line'"
  [ -z "$version" ] || [ "${BASH_REMATCH[1]}" = "$version" ] || fail "$p has version ${BASH_REMATCH[1]}, not $version"
  version=${BASH_REMATCH[1]}

  rc=0
  "$bin/$p" --no-such-option > "$out" 2> "$err" || rc=$?
  [ "$rc" -eq 2 ] || fail "$p --no-such-option: exit status $rc"
  [ ! -s "$out" ] || fail "$p --no-such-option wrote to stdout"
  grep -q "unknown option '--no-such-option'" "$err" && grep -q "^usage: $p " "$err" ||
    fail "$p --no-such-option: $(cat "$err")"

  # After "--" a name that looks like an option is a file name, not a request for help.
  "$bin/$p" -- --help > "$out" 2> /dev/null || true
  ! grep -q "^usage:" "$out" || fail "$p -- --help printed the help"
  rm -rf ./--help
done
echo "--help, -h, --version ($version) and unknown options: $programs"

# The reference in docs/ (tools.md, man/) says what the programs say. The check prints the
# man page entry to paste for an option a page lacks.
bash "$src/scripts/make-tool-docs.sh" --check "$bin" > "$tmp/docs.diff" 2>&1 || {
  cat "$tmp/docs.diff"
  fail "docs/tools.md or docs/man/ differ from the programs' --help (see above)"
}
echo ok
