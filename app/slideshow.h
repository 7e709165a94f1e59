// The slideshow: start-up, the picture schedule, the frame loop and shutdown.
#pragma once
#include <cstdint>
#include "app/image_pack.h"
#include "app/note_pictures.h"
#include "app/show_file.h"
#include "module/song.h"
#include "module/stream.h"
#include "platform/display.h"

// The six player operations the slideshow uses, the loader's reason for a failed load and
// what else the show asks of the player, as a table so that tests can stand in for it.
struct PlayerOps {
    void (*set_callbacks)(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell);
    Song* (*load)(const char* name, SampleLoadCallback sample_load_callback);
    bool (*start)(Song* song);
    int32_t (*get_order)(Song* song);
    int32_t (*get_row)(Song* song);
    bool (*free)(Song* song);
    const char* (*load_error_text)();
    // Blocks heard since the start (for a show that ends with the song).
    int64_t (*get_blocks_heard)(Song* song);
    // The blocks of one pass of the song, as xmrender renders it.
    int64_t (*pass_blocks)(const Song* song);
    // Why the last start failed.
    const char* (*start_error_text)();
    // The sound output's own words when the song plays on a silent output because no sound
    // output opened; null when it is heard.
    const char* (*silent_reason)();
    // Whether one pass of the song plays that row of that order (a show file's end).
    bool (*pass_plays_row)(const Song* song, int32_t order, int32_t row);
    // The song's events heard since the last read, oldest first, up to `capacity`; returns
    // how many. Null: the show hears none (its notes show nothing).
    int32_t (*read_events)(Song* song, SongEvent* out, int32_t capacity);
    // What is heard now, frame-exact (the output's latency included); null: nothing.
    PlayerHeard (*heard)(Song* song);
};

// The real player; its start plays on a silent output, driven by the clock, when no sound
// output opens.
PlayerOps slideshow_player_ops();

constexpr const char* song_file_name = "wq.xm";
// Without a show file, the presentation ends on the first frame that sees order 10 at row 31 or later: a frame
// that takes longer than a row must not let the end pass unseen.
constexpr int32_t end_order = 10;
constexpr int32_t end_row = 31;

// What the command line asks for; the defaults are the show as it always ran.
struct SlideshowOptions {
    const char* folder = nullptr;   // where wq.dat and wq.xm are; null: the working directory
    const char* pack = nullptr;     // the pack, instead of the folder's wq.dat
    const char* song = nullptr;     // the song, instead of the folder's wq.xm
    const char* show = nullptr;     // the show file, instead of the one beside the pack
    bool window = false;            // a window instead of the whole screen
    // A start-up failure goes to stderr only, with no box waiting for a click: for scripts,
    // kiosks and tests.
    bool no_dialog = false;
};

// The environment variable that asks for no_dialog as --no-dialog does, and whether its
// value (null when unset) asks for it: anything but unset, empty or "0".
constexpr const char* no_dialog_variable = "WQ_NO_DIALOG";
bool slideshow_no_dialog_wanted(const char* value);

struct Slideshow {
    uint32_t picture_textures[picture_count];
    Song* song;
    // The picture the previous frame drew; 0 before the first frame.
    int32_t previous_picture;
    // The show file beside the pack; null without one (the built-in schedule and end).
    const ShowFile* show_file;
    // For a show file that ends with the song: the blocks of one pass.
    int64_t end_blocks;
    // The schedule's picture of the previous frame, which a position no line covers keeps
    // (a note's picture over it is not kept).
    int32_t schedule_picture;
    // The note heard last that a show file's "on note" line takes, and how long it shows.
    NoteWatch notes;
};

// The picture of the frame: the schedule's (the built-in one, or the show file's) for the
// audible order and row, or a note's over it. Takes the events heard since the last frame.
// A show file with "on note" lines reads the order and row heard (player_heard's, the
// output's latency included) for its schedule and its end too, so that rows and notes keep
// one clock; the built-in show and files without them read the audible block's as always.
int32_t slideshow_choose_picture(const PlayerOps& player, Slideshow& show);

// The built-in schedule: the picture for an audible position; orders above 9 keep the
// previous picture.
int32_t picture_for_position(int32_t order, int32_t row, int32_t previous_picture);

// Orthographic view of 8 x 6 units over the whole window, texturing on.
void slideshow_set_up_view(const Display& display);

// The built-in end: true from the frame that sees the end position on.
bool slideshow_at_end(int32_t order, int32_t row);

// One picture per frame until a frame reads the end position, Escape is pressed or a
// stop is requested.
void run_frame_loop(const Display& display, const PlayerOps& player, Slideshow& show);

// From now on SIGINT and SIGTERM end the show as Escape does (in order, exit status 0);
// while an error box waits for its OK they end the process at once with status 1, the
// status of the failure the box reports.
void slideshow_stop_on_signals();
// True once SIGINT or SIGTERM arrived (after slideshow_stop_on_signals).
bool slideshow_stop_requested();
// Forgets a stop request, for tests that run the show more than once in one process.
void slideshow_clear_stop_request();

// The whole run from window creation to shutdown. Returns the exit status: 1 after a
// start-up failure (display, pack, show file, song), 0 after the show.
int slideshow_run(const Display& display, const PlayerOps& player, const SlideshowOptions& options = {});
