#!/usr/bin/env bash
# The layers of docs/architecture.md, checked on the includes: each folder may include its
# own headers and those of the layers below it, never one above.
#   module/    -> module
#   sequencer/ -> sequencer, module
#   audio/     -> audio, sequencer, module, platform
#   platform/  -> platform
#   app/       -> app, platform, and the player operations (audio/player.h, module/)
set -euo pipefail
cd "${WQ_SOURCE_DIR:-$(dirname "$0")/../..}"

allowed() {
    case "$1" in
    module) echo "module" ;;
    sequencer) echo "sequencer module" ;;
    audio) echo "audio sequencer module platform" ;;
    platform) echo "platform" ;;
    app) echo "app platform module audio/player.h" ;;
    esac
}

failures=0
for layer in module sequencer audio platform app; do
    ok=$(allowed "$layer")
    while IFS=: read -r file line include; do
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$include")
        permitted=no
        for a in $ok; do
            case "$target" in
            "$a"/* | "$a") permitted=yes ;;
            esac
        done
        if [ "$permitted" = no ]; then
            echo "upward include: $file:$line includes $target"
            failures=$((failures + 1))
        fi
    done < <(find "$layer" -name '*.h' -o -name '*.cpp' | sort | xargs grep -n '^#include "' /dev/null || true)
done
if [ "$failures" -ne 0 ]; then
    echo "$failures include(s) against the layers"
    exit 1
fi
echo "layers: every include points down"
