// The page's program: the slideshow, started by the page (a browser allows sound only after
// a click) as often as the page likes, with what the page shows beside it: the position the
// frame loop reads and the loader's verdict on a song the user chose.
//
// wq_show runs through Asyncify (its frame loop waits for the browser between frames), so
// the page calls it with ccall(..., {async: true}) and hears the end when the promise settles.
#include <emscripten.h>

#include <cstdint>

#include "app/slideshow.h"
#include "module/file_stream.h"
#include "module/song.h"

namespace {

PlayerOps player;
Result<SongLoadError> tried_load;
int32_t shown_order = -1;
int32_t shown_row = -1;

int32_t page_get_order(Song* song) {
    shown_order = player.get_order(song);
    return shown_order;
}

int32_t page_get_row(Song* song) {
    shown_row = player.get_row(song);
    return shown_row;
}

}  // namespace

// One run of the show, from "wq.dat" and "wq.xm" in the page's file system; 0 as ever.
extern "C" EMSCRIPTEN_KEEPALIVE int wq_show() {
    player = slideshow_player_ops();
    PlayerOps watched = player;
    watched.get_order = page_get_order;
    watched.get_row = page_get_row;
    shown_order = -1;
    shown_row = -1;
    return slideshow_run(platform_display(), watched);
}

// The position the frame loop last read, order * 256 + row; -1 before the first frame.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t wq_position() {
    return shown_order < 0 ? -1 : shown_order * 256 + shown_row;
}

// Whether the player loads `name`: "" when it does, otherwise the loader's reason. The page
// asks before it takes a user's song, so that a bad file is refused in the loader's words
// and the show keeps its song. Freeing the tried song leaves a show that plays alone.
extern "C" EMSCRIPTEN_KEEPALIVE const char* wq_song_load_failure(const char* name) {
    const SongLoad load = song_load_file(name);
    song_release(load.song);
    tried_load = load.result;
    return tried_load.text;
}

int main() { return 0; }
