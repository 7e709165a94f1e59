// The start of the process's own Player, in a file of its own: it is what reaches the
// platform's sound output, and the programs that only load and render songs (xmrender,
// xminfo) leave it, and the output's libraries, out of their link.
#include "audio/player.h"

#include "audio/player_state.h"
#include "module/stream.h"

namespace {

StartResult last_start = start_ok();

}  // namespace

bool player_start(Song* song) {
    if (!song) {
        last_start = start_failed(StartError::no_song);
        return false;
    }
    // The slideshow's host promises its stream callbacks before it plays: an incomplete
    // table refuses to start (what played stays stopped). A Player of a program's own does
    // not ask, since a song may have been loaded through a table of its own.
    if (!stream_callbacks_installed()) {
        player_stop(player);
        last_start = start_failed(StartError::no_stream_callbacks);
        return false;
    }
    last_start = player_start(player, song);
    return last_start.ok();
}

const StartResult& player_start_error() { return last_start; }
