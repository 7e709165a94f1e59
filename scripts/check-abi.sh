#!/usr/bin/env bash
# The shared library's ABI against the baseline committed in abi/libwq.abi: calls and types
# may be added, nothing a program built against the baseline uses may change or go.
# The handles' insides are left out (abi/libwq.suppr). Needs a build with debug
# information (RelWithDebInfo or Debug) and abigail-tools.
#   scripts/check-abi.sh LIBWQ_SO           compare
#   scripts/check-abi.sh --write LIBWQ_SO   make the baseline afresh (after a deliberate,
#                                           compatible addition; say why in the commit)
set -euo pipefail
cd "$(dirname "$0")/.."
write=0
[ "${1:-}" = --write ] && { write=1; shift; }
library=${1:?usage: check-abi.sh [--write] LIBWQ_SO}
baseline=abi/libwq.abi
suppressions=abi/libwq.suppr
if [ $write = 1 ]; then
  abidw --no-corpus-path --no-comp-dir-path --short-locs --suppressions "$suppressions" "$library" >"$baseline"
  echo "abi: wrote $baseline"
  exit 0
fi
# abidiff's status is a bit mask: 4 a change, 8 an incompatible one, 1 and 2 its own errors.
# Added calls are left out of the report (--no-added-syms), so any status but 0 fails.
status=0
report=$(abidiff --no-added-syms --suppressions "$suppressions" "$baseline" "$library") || status=$?
if [ $status -ne 0 ]; then
  echo "$report" >&2
  echo "abi: FAIL: libwq.so differs from $baseline in more than additions (abidiff status $status)" >&2
  exit 1
fi
echo "abi: libwq.so keeps every call and type of $baseline"
