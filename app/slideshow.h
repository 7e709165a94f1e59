// The slideshow: start-up, the picture schedule, the frame loop and shutdown.
#pragma once
#include <cstdint>
#include "app/image_pack.h"
#include "module/song.h"
#include "module/stream.h"
#include "platform/display.h"

// The six player operations the slideshow uses, and the loader's reason for a failed
// load, as a table so that tests can stand in for the player.
struct PlayerOps {
    void (*set_callbacks)(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell);
    Song* (*load)(const char* name, SampleLoadCallback sample_load_callback);
    bool (*start)(Song* song);
    int32_t (*get_order)(Song* song);
    int32_t (*get_row)(Song* song);
    bool (*free)(Song* song);
    const char* (*load_error_text)();
};

// The real player.
PlayerOps slideshow_player_ops();

constexpr const char* song_file_name = "wq.xm";
// The presentation ends on the first frame that sees order 10 at row 31 or later: a frame
// that takes longer than a row must not let the end pass unseen.
constexpr int32_t end_order = 10;
constexpr int32_t end_row = 31;

// What the command line asks for; the defaults are the show as it always ran.
struct SlideshowOptions {
    const char* folder = nullptr;   // where wq.dat and wq.xm are; null: the working directory
    bool window = false;            // a window instead of the whole screen
};

struct Slideshow {
    uint32_t picture_textures[picture_count];
    Song* song;
    // The picture the previous frame drew; 0 before the first frame.
    int32_t previous_picture;
};

// The picture for an audible position; orders above 9 keep the previous picture.
int32_t picture_for_position(int32_t order, int32_t row, int32_t previous_picture);

// Orthographic view of 8 x 6 units over the whole window, texturing on.
void slideshow_set_up_view(const Display& display);

// True from the frame that sees the end position on.
bool slideshow_at_end(int32_t order, int32_t row);

// One picture per frame until a frame reads the end position, Escape is pressed or a
// stop is requested.
void run_frame_loop(const Display& display, const PlayerOps& player, Slideshow& show);

// From now on SIGINT and SIGTERM end the show as Escape does (in order, exit status 0);
// while an error box waits for its OK they end the process at once with status 0.
void slideshow_stop_on_signals();
// True once SIGINT or SIGTERM arrived (after slideshow_stop_on_signals).
bool slideshow_stop_requested();
// Forgets a stop request, for tests that run the show more than once in one process.
void slideshow_clear_stop_request();

// The whole run from window creation to shutdown. Always returns 0, the exit status.
int slideshow_run(const Display& display, const PlayerOps& player, const SlideshowOptions& options = {});
