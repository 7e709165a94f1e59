#!/usr/bin/env bash
# The layers of docs/architecture.md, checked on the includes: each folder may include its
# own headers and those of the layers below it, never one above.
#   module/    -> module
#   sequencer/ -> sequencer, module
#   audio/     -> audio, sequencer, module, platform
#   platform/  -> platform
#   app/       -> app, platform, and the player operations (audio/process_player.h,
#                 audio/player.h, song_length.h, module/)
#   api/       -> the C API's header (wq/), the player's public headers, module/
# The programs (tools/, web/, app/) use the player's public headers only, never what is
# inside a Player or the block loop; only the slideshow (and the tests) use the process's
# own Player (audio/process_player.h); and sequencer/ has no include circle.
set -euo pipefail
cd "${WQ_SOURCE_DIR:-$(dirname "$0")/../..}"

allowed() {
    case "$1" in
    module) echo "module" ;;
    sequencer) echo "sequencer module" ;;
    audio) echo "audio sequencer module platform" ;;
    platform) echo "platform" ;;
    app) echo "app platform module audio/process_player.h audio/player.h audio/song_length.h" ;;
    api) echo "wq module audio/player.h audio/renderer.h audio/song_length.h audio/start_error.h audio/block.h" ;;
    esac
}

failures=0
for layer in module sequencer audio platform app api; do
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
internal_audio="audio/player_state.h audio/block_loop.h audio/song_pass.h"
while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$include")
    for internal in $internal_audio; do
        if [ "$target" = "$internal" ]; then
            echo "internal include: $file:$line includes $target"
            failures=$((failures + 1))
        fi
    done
done < <(find tools web app api -name '*.h' -o -name '*.cpp' | sort | xargs grep -n '^#include "' /dev/null || true)
while IFS=: read -r file line include; do
    echo "the process's Player outside the slideshow: $file:$line"
    failures=$((failures + 1))
done < <(find tools web api bench fuzz -name '*.h' -o -name '*.cpp' | sort |
    xargs grep -n '^#include "audio/process_player.h"' /dev/null || true)

# sequencer/: the modules (a header and its source count as one) each module includes, and
# whether any reaches itself through them.
declare -A deps
for f in sequencer/*.h sequencer/*.cpp; do
    m=$(basename "${f%.*}")
    for d in $(sed -nE 's/^#include "sequencer\/([^".]+)\.h".*/\1/p' "$f"); do
        [ "$d" != "$m" ] && deps[$m]+=" $d"
    done
done
for m in "${!deps[@]}"; do
    reach=" ${deps[$m]} "
    frontier="${deps[$m]}"
    while [ -n "$frontier" ]; do
        next=""
        for d in $frontier; do
            for e in ${deps[$d]:-}; do
                case "$reach" in
                *" $e "*) ;;
                *) reach+="$e " && next+=" $e" ;;
                esac
            done
        done
        frontier="$next"
    done
    case "$reach" in
    *" $m "*)
        echo "include circle in sequencer/ through $m"
        failures=$((failures + 1))
        ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "$failures include(s) against the layers"
    exit 1
fi
echo "layers: every include points down, no program includes the player's insides, no circle in sequencer/"
