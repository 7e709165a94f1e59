// The page's program: the slideshow, started by the page (a browser allows sound only after
// a click) as often as the page likes, with what the page shows beside it: the position the
// frame loop reads, the song's events as the show hears them, and the loader's verdict on a
// song the user chose.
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

// The events the frame loop heard and the page has not taken yet. The page takes them every
// animation frame, as the loop reads them; a page that stops taking (a hidden tab stops
// both) loses the oldest, counted.
constexpr int32_t page_event_capacity = 4096;
struct PageEvents {
    SongEvent heard[page_event_capacity];   // a ring: first, count
    int32_t first = 0;
    int32_t count = 0;
    double lost = 0;
    // Those handed over by the last wq_events_take, read field by field.
    SongEvent taken[page_event_capacity];
    int32_t taken_count = 0;
};
PageEvents events;

int32_t page_read_events(Song* song, SongEvent* out, int32_t capacity) {
    const int32_t n = player.read_events(song, out, capacity);
    for (int32_t i = 0; i < n; i++) {
        if (events.count == page_event_capacity) {
            events.first = (events.first + 1) % page_event_capacity;
            events.count--;
            events.lost++;
        }
        events.heard[(events.first + events.count++) % page_event_capacity] = out[i];
    }
    return n;
}

}  // namespace

// One run of the show, from "wq.dat" and "wq.xm" in the page's file system; 0 as ever.
extern "C" EMSCRIPTEN_KEEPALIVE int wq_show() {
    player = slideshow_player_ops();
    PlayerOps watched = player;
    watched.get_order = page_get_order;
    watched.get_row = page_get_row;
    watched.read_events = page_read_events;
    shown_order = -1;
    shown_row = -1;
    events.first = events.count = 0;
    return slideshow_run(platform_display(), watched);
}

// Moves the events heard since the last call to where wq_event_field reads them; returns
// how many. Numbers only: the page calls it while wq_show waits between frames, where a
// ccall would take it for an asynchronous call.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t wq_events_take() {
    for (int32_t i = 0; i < events.count; i++)
        events.taken[i] = events.heard[(events.first + i) % page_event_capacity];
    events.taken_count = events.count;
    events.first = events.count = 0;
    return events.taken_count;
}

// A field of the i-th event taken: 0 frame, 1 type (1 row, 2 note), 2 channel, 3 note,
// 4 instrument, 5 volume, 6 order, 7 pattern, 8 row, 9 speed, 10 bpm. A frame is exact as a
// double for 6,000 years of song.
extern "C" EMSCRIPTEN_KEEPALIVE double wq_event_field(int32_t i, int32_t field) {
    if (i < 0 || i >= events.taken_count) return 0;
    const SongEvent& e = events.taken[i];
    switch (field) {
    case 0: return double(e.frame);
    case 1: return double(e.type);
    case 2: return e.channel;
    case 3: return e.note;
    case 4: return e.instrument;
    case 5: return e.volume;
    case 6: return e.order;
    case 7: return e.pattern;
    case 8: return e.row;
    case 9: return e.speed;
    case 10: return e.bpm;
    default: return 0;
    }
}

// Events the page did not take in time since the page was loaded.
extern "C" EMSCRIPTEN_KEEPALIVE double wq_events_lost() { return events.lost; }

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
