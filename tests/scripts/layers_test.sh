#!/usr/bin/env bash
# The layers of docs/architecture.md, checked on the includes: each folder may include its
# own headers and those of the layers below it, never one above.
#   base/      -> base (the failure shape every layer shares)
#   module/    -> module, base
#   sequencer/ -> sequencer, module, base
#   audio/     -> audio, sequencer, module, platform, base
#   platform/  -> platform, base
#   app/       -> app, platform, base, and the player operations (audio/process_player.h,
#                 audio/player.h, song_length.h, module/)
#   api/       -> the C API's header (wq/), the player's public headers, module/, base/
# The programs (tools/, web/, app/) use the player's public headers only, never what is
# inside a Player or the block loop; only the slideshow (and the tests) use the process's
# own Player (audio/process_player.h); and sequencer/ has no include circle.
# Nothing is process-wide outside the process's Player (audio/process_player.cpp) and the
# platform backends, but for the few things listed below with their reasons. And the
# diagram of docs/architecture.md is the include graph's: `layers_test.sh --write` redraws
# it after a change of the layers.
set -euo pipefail
cd "${WQ_SOURCE_DIR:-$(dirname "$0")/../..}"

allowed() {
    case "$1" in
    base) echo "base" ;;
    module) echo "module base" ;;
    sequencer) echo "sequencer module base" ;;
    audio) echo "audio sequencer module platform base" ;;
    platform) echo "platform base" ;;
    app) echo "app platform module base audio/process_player.h audio/player.h audio/song_length.h" ;;
    api) echo "wq module base audio/player.h audio/renderer.h audio/song_length.h audio/start_error.h audio/block.h" ;;
    esac
}

failures=0
for layer in base module sequencer audio platform app api; do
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

# Process-wide mutable state: variables at namespace scope (written at column 0: nothing
# inside a namespace is indented here) and function-local statics that are not const. The
# platform backends are left out (a device or a window exists once a process there), and so
# are the tests. Each exception is a file and a name, with why it cannot be a value an
# owner holds.
declare -A state_allowed=(
    ["audio/process_player.cpp"]="*"                          # the six operations' own, by design
    ["module/file_stream.cpp"]="file_opener"                  # how the program opens UTF-8 names (Windows), set once at its start
    ["app/slideshow.cpp"]="stop_requested error_box_up"       # read by a signal handler, which takes no context
    ["tools/common/output_file.cpp"]="pending pending_used made random"   # partial files a signal handler removes; unique temporary names
    ["tools/lib/stb_code.cpp"]="stb_bytes_in_use"             # the image library's allocator hooks take no context
    ["web/main.cpp"]="player tried_load shown_order shown_row events" # the page's exports, called by JavaScript with no context
)
while IFS=: read -r file line text; do
    name=$(sed -E 's/[[:space:]]*(=|\{|\[|;).*//; s/.*[ *&]//' <<<"$text")
    allowed_names=" ${state_allowed[$file]:-} "
    case "$allowed_names" in
    *" * "* | *" $name "*) ;;
    *)
        echo "process-wide state: $file:$line:$text"
        failures=$((failures + 1))
        ;;
    esac
done < <(find base module sequencer audio api app tools web -name '*.cpp' -o -name '*.h' | sort |
    xargs awk '
    FNR == 1 { in_comment = 0 }
    /^[ \t]*\/\// { next }
    /^(static |thread_local |inline )*[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]+[a-z_][a-z0-9_]*(\[[^]]*\])*( *=.*| *\{.*\})?;[ \t]*(\/\/.*)?$/ {
        if ($0 ~ /^(return|using|typedef|extern|friend|namespace|template|enum|constexpr|const |static const|static constexpr|inline constexpr|inline const)/) next
        if ($0 ~ /\(/ && $0 !~ /=/) next
        print FILENAME ":" FNR ":" $0
        next
    }
    /^[ \t]+(static|thread_local)[ \t]/ {
        if ($0 ~ /(constexpr|const )/ || $0 ~ /\)[ \t]*[;{]?[ \t]*$/) next
        print FILENAME ":" FNR ":" $0
    }' || true)

# The diagram: for each folder of code, the folders its includes reach (tools/ includes its
# own common/, lib/ and writer/ by those names; wq/ is the C API's public header).
diagram() {
    local folder targets
    for folder in app web tools api bench fuzz audio sequencer module platform base; do
        targets=$(find "$folder" -name '*.cpp' -o -name '*.h' | sort | xargs sed -nE 's/^#include "([a-z_]+)\/.*/\1/p' |
            sed -E 's/^(common|lib|writer)$/tools/; s/^wq$/include/' | grep -vx "$folder" | sort -u | tr '\n' ' ' | sed 's/ $//')
        printf '    %-10s ──► %s\n' "$folder/" "${targets:-(the standard library only)}"
    done
}
begin_mark='<!-- the include graph, drawn by tests/scripts/layers_test.sh --write -->'
end_mark='<!-- end of the include graph -->'
drawn=$(diagram)
if [ "${1:-}" = --write ]; then
    awk -v begin="$begin_mark" -v end="$end_mark" -v drawn="$drawn" '
        $0 == begin { print; print ""; print drawn; print ""; skip = 1; next }
        $0 == end { skip = 0 }
        !skip { print }' docs/architecture.md >docs/architecture.md.new
    mv docs/architecture.md.new docs/architecture.md
fi
documented=$(awk -v begin="$begin_mark" -v end="$end_mark" '$0 == begin { on = 1; next } $0 == end { on = 0 } on && NF' docs/architecture.md)
if [ "$documented" != "$drawn" ]; then
    echo "docs/architecture.md's include graph is not the code's (tests/scripts/layers_test.sh --write redraws it):"
    diff <(echo "$documented") <(echo "$drawn") || true
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures finding(s) against the layers"
    exit 1
fi
echo "layers: every include points down, no program includes the player's insides, no circle in sequencer/, no process-wide state but the process's Player's and the listed exceptions, the diagram is the code's"
