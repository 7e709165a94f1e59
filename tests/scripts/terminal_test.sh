#!/usr/bin/env bash
# xmplay gives the terminal back after every signal that ends or stops it, under a
# pseudo-terminal with an interactive dash as the shell (tests/scripts/terminal_test.py).
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tool in python3 dash; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
"$bin/make_module" "$tmp/busy.xm" 8
timeout 300 python3 "$(dirname "$0")/terminal_test.py" "$bin/xmplay" "$tmp/busy.xm" "$tmp"
