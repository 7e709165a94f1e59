#!/usr/bin/env bash
# Writes docs/tools.md from the --help of every program, so that the reference says exactly
# what the programs say (tests/scripts/help_test.sh checks it). Needs a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
{
  cat <<'HEAD'
# The programs

Every program answers `--help` (the text below) and `--version`, takes `--` to end its
options, and treats an unknown option as an error (the usage on stderr, exit status 2).
This page is made from their `--help` by `scripts/make-tool-docs.sh`.

HEAD
  for p in slideshow xminfo xmrender xmplay mkpack unpack mkpictures mksong; do
    printf '## %s\n\n```\n' "$p"
    "$bin/$p" --help
    printf '```\n\n'
  done
} > docs/tools.md
echo "wrote docs/tools.md"
