#!/usr/bin/env bash
# xmplay's keys, status line and meters under a pseudo-terminal (tests/scripts/xmplay_keys_test.py).
set -euo pipefail
bin=${WQ_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v python3 > /dev/null || { echo "FAIL: python3 is not installed (scripts/install-deps.sh)"; exit 1; }
"$bin/make_module" "$tmp/busy.xm" 8
"$bin/xmrender" "$tmp/busy.xm" /dev/null --blocks 2000 --positions "$tmp/busy.pos"
timeout 300 python3 "$(dirname "$0")/xmplay_keys_test.py" "$bin/xmplay" "$tmp/busy.xm" "$tmp/busy.pos" "$tmp"
echo ok
