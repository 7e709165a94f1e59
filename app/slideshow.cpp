#include "app/slideshow.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "audio/process_player.h"
#include "module/file_stream.h"
#include "module/xm_reader.h"
#include "platform/audio_output.h"

namespace {

// Without sound the pictures must still move: the output falls back to a silent one.
bool start_with_or_without_sound(Song* song) {
    platform_audio_output_allow_silence(true);
    return player_start(song);
}

const char* start_error_text() { return player_start_error().text; }

int32_t read_heard_events(Song* song, SongEvent* out, int32_t capacity) {
    Player& player = process_player();
    return song && player_song(player) == song ? player_read_events(player, out, capacity) : 0;
}

PlayerHeard heard_now(Song* song) {
    Player& player = process_player();
    return song && player_song(player) == song ? player_heard(player) : PlayerHeard{};
}

}  // namespace

PlayerOps slideshow_player_ops() {
    return PlayerOps{
        .set_callbacks = stream_set_callbacks,
        .load = song_load,
        .start = start_with_or_without_sound,
        .get_order = player_get_order,
        .get_row = player_get_row,
        .free = song_free,
        .load_error_text = song_load_error_text,
        .get_blocks_heard = player_get_blocks_heard,
        .pass_blocks = player_song_pass_blocks,
        .start_error_text = start_error_text,
        .silent_reason = platform_audio_output_silent_reason,
        .pass_plays_row = player_song_pass_plays_row,
        .read_events = read_heard_events,
        .heard = heard_now,
    };
}

static volatile std::sig_atomic_t stop_requested = 0;
static volatile std::sig_atomic_t error_box_up = 0;

extern "C" void slideshow_on_stop_signal(int) {
    // An error box comes before playback: there is nothing to shut down in order, and the
    // failure it reports is the exit status.
    if (error_box_up) std::_Exit(1);
    stop_requested = 1;
}

void slideshow_stop_on_signals() {
    std::signal(SIGINT, slideshow_on_stop_signal);
    std::signal(SIGTERM, slideshow_on_stop_signal);
}

bool slideshow_stop_requested() { return stop_requested != 0; }

void slideshow_clear_stop_request() { stop_requested = 0; }

bool slideshow_at_end(int32_t order, int32_t row) { return order == end_order && row >= end_row; }

// Two pictures alternating every four rows.
static int32_t picture_pair(int32_t first, uint32_t row) { return row % 8 < 4 ? first : first + 1; }

int32_t picture_for_position(int32_t order, int32_t signed_row, int32_t previous_picture) {
    // Rows are 0..255; taken unsigned, any other value still picks one of the 14 pictures.
    uint32_t row = uint32_t(signed_row);
    switch (order) {
    case 0: return picture_pair(0, row);
    case 1: {
        uint32_t beat = row % 16;
        return beat < 8 ? 4 : beat < 12 ? 0 : 1;
    }
    case 2: return picture_pair(2, row);
    case 3: return row < 48 ? 4 : 5;
    case 4: return picture_pair(6, row);
    case 5: return picture_pair(8, row);
    case 6: return picture_pair(0, row);
    case 7: return row < 32 ? picture_pair(2, row) : picture_pair(6, row);
    case 8: return row < 32 ? picture_pair(8, row) : picture_pair(0, row);
    case 9: return 10 + int32_t(row % 32 / 8);
    default: return previous_picture;
    }
}

void slideshow_set_up_view(const Display& display) {
    display.matrix_mode(display.context, gl_projection);
    display.ortho(display.context, -4, 4, -3, 3, -1, 1);
    display.matrix_mode(display.context, gl_modelview);
    display.enable(display.context, gl_texture_2d);
}

// The pictures are stored transposed; these texture coordinates turn them upright, first
// stored row along the bottom edge.
static void slideshow_draw_quad(const Display& display) {
    display.begin(display.context, gl_quads);
    display.tex_coord_2f(display.context, 1, 0);
    display.vertex_2f(display.context, -4, 3);
    display.tex_coord_2f(display.context, 0, 0);
    display.vertex_2f(display.context, -4, -3);
    display.tex_coord_2f(display.context, 0, 1);
    display.vertex_2f(display.context, 4, -3);
    display.tex_coord_2f(display.context, 1, 1);
    display.vertex_2f(display.context, 4, 3);
    display.end(display.context);
}

// Where the frame is: the audible block's order and row, or for a show file with note lines
// the heard ones and the heard frame.
struct FramePlace {
    int32_t order, row;
    int64_t heard;
};

static FramePlace frame_place(const PlayerOps& player, const Slideshow& show) {
    FramePlace place{player.get_order(show.song), player.get_row(show.song), 0};
    if (show.show_file && !show.show_file->note_rules.empty() && player.heard) {
        const PlayerHeard heard = player.heard(show.song);
        place = FramePlace{heard.order, heard.row, heard.frame};
    }
    return place;
}

static int32_t choose_picture_at(const PlayerOps& player, Slideshow& show, const FramePlace& place) {
    const ShowFile* file = show.show_file;
    const int32_t schedule = file && !file->pictures.empty()
                                 ? show_file_picture(*file, place.order, place.row, show.schedule_picture)
                                 : picture_for_position(place.order, place.row, show.schedule_picture);
    show.schedule_picture = schedule;
    // Read every frame, also without "on note" lines: a reader slower than the player's
    // store loses events, and the page passes them on to its own listeners.
    if (player.read_events) {
        SongEvent events[64];
        for (int32_t n; (n = player.read_events(show.song, events, 64)) > 0;)
            if (file)
                for (int32_t i = 0; i < n; i++) note_watch_take(show.notes, *file, events[i]);
    }
    if (!file || file->note_rules.empty()) return schedule;
    return note_watch_picture(show.notes, place.heard, schedule);
}

int32_t slideshow_choose_picture(const PlayerOps& player, Slideshow& show) {
    return choose_picture_at(player, show, frame_place(player, show));
}

void run_frame_loop(const Display& display, const PlayerOps& player, Slideshow& show) {
    for (;;) {
        display.poll_message(display.context);
        display.clear(display.context, gl_color_buffer_bit);
        const FramePlace place = frame_place(player, show);
        const int32_t order = place.order, row = place.row;
        const ShowFile* file = show.show_file;
        int32_t picture = choose_picture_at(player, show, place);
        show.previous_picture = picture;
        display.bind_texture(display.context, gl_texture_2d, show.picture_textures[picture]);
        slideshow_draw_quad(display);
        display.swap(display.context);
        // Escape is asked on every pass, so that "pressed since the last query" never
        // reaches back further than one frame.
        bool escape = display.escape_pressed(display.context);
        bool at_end = !file                ? slideshow_at_end(order, row)
                      : file->end_with_song ? player.get_blocks_heard(show.song) >= show.end_blocks
                                            : order == file->end_order && row >= file->end_row;
        if (at_end || escape || slideshow_stop_requested()) return;
    }
}

// A file's name as the user can find it: absolute, from wherever the show was started.
static std::string slideshow_full_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(file_path(path), error).lexically_normal();
    return error ? path : file_path_text(full);
}

bool slideshow_no_dialog_wanted(const char* value) {
    return value && *value && std::strcmp(value, "0") != 0;
}

// The start-up steps that can fail, each said in the words of its own.
enum class StartUpFailure { display, pack, show_file, song, start };

static const char* start_up_failure_words(StartUpFailure failure) {
    switch (failure) {
    case StartUpFailure::display: return "Cannot open the display";
    case StartUpFailure::pack: return ".dat not found!";
    case StartUpFailure::show_file: return "Error in show file";
    case StartUpFailure::song: return "Error loading song";
    case StartUpFailure::start: return "Cannot play the song";
    }
    return "Error";
}

// The error on stderr, where a box may not be seen, and in the box: its text, then on the
// next line the same details, for whoever started the show from a desktop menu. With
// no_dialog there is no box to wait for.
static void slideshow_error(const Display& display, const SlideshowOptions& options, StartUpFailure failure,
                            const std::string& details) {
    const char* text = start_up_failure_words(failure);
    std::fprintf(stderr, "wq: %s: %s\n", text, details.c_str());
    if (options.no_dialog) return;
    const std::string box = std::string(text) + "\n" + details;
    error_box_up = 1;
    display.message_box(display.context, "ERROR", box.c_str());
    error_box_up = 0;
}

static std::string slideshow_file(const SlideshowOptions& options, const char* given, const char* name) {
    if (given) return given;
    if (!options.folder) return name;
    return file_path_text(file_path(options.folder) / name);
}

// Whether two names are one file (a link, or a name in another case where case does not
// matter); false when either is missing.
static bool slideshow_same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(file_path(a), file_path(b), error) && !error;
}

// The show file: the one --show names, else the one beside the pack when there is one,
// never the pack itself. False after an error, reported.
static bool slideshow_read_show_file(const Display& display, const SlideshowOptions& options,
                                     const std::string& pack_path, std::string& path, ShowFile& file,
                                     bool& present) {
    path = options.show ? std::string(options.show) : show_file_path_for_pack(pack_path);
    std::error_code error;
    present = !path.empty() && (options.show || std::filesystem::exists(file_path(path), error));
    if (!present) return true;
    if (slideshow_same_file(path, pack_path)) {
        // The pack under its show file's name (a link, or the name in another case where case
        // does not matter) is no show file: the pack has none beside it.
        if (!options.show) {
            present = false;
            return true;
        }
        slideshow_error(display, options, StartUpFailure::show_file,
                        slideshow_full_path(path) + ": the pack itself, not a show file");
        return false;
    }
    const ShowFileResult result = show_file_load(path, file);
    if (result.ok()) return true;
    slideshow_error(display, options, StartUpFailure::show_file, slideshow_full_path(path) + ": " + result.text);
    return false;
}

int slideshow_run(const Display& display, const PlayerOps& player, const SlideshowOptions& options) {
    DisplayOptions display_options;
    display_options.window = options.window;
    if (!display.create(display.context, display_options)) {
        const char* why = display.create_failure(display.context);
        slideshow_error(display, options, StartUpFailure::display, *why ? why : "no reason given");
        return 1;
    }
    slideshow_set_up_view(display);
    Slideshow show{};
    const std::string pack_path = slideshow_file(options, options.pack, image_pack_name);
    if (const Result<ImagePackError> pack = load_image_pack(display, show.picture_textures, pack_path.c_str());
        !pack.ok()) {
        slideshow_error(display, options, StartUpFailure::pack, slideshow_full_path(pack_path) + ": " + pack.text);
        return 1;
    }
    ShowFile show_file;
    bool has_show_file = false;
    std::string show_path;
    if (!slideshow_read_show_file(display, options, pack_path, show_path, show_file, has_show_file)) return 1;
    if (has_show_file) show.show_file = &show_file;
    // Installed only now: the image pack is read with the C library directly.
    player.set_callbacks(host_open, host_close, host_read, host_seek, host_tell);
    const std::string song_path = slideshow_file(options, options.song, song_file_name);
    show.song = player.load(song_path.c_str(), nullptr);
    if (!show.song) {
        slideshow_error(display, options, StartUpFailure::song, slideshow_full_path(song_path) + ": " + player.load_error_text());
        return 1;
    }
    if (has_show_file && !show_file.end_with_song) {
        // An end the song never reaches would leave the show running for good.
        const std::string where = slideshow_full_path(show_path) + ": line " + std::to_string(show_file.end_line);
        std::string wrong;
        if (show_file.end_order >= show.song->song_length)
            wrong = "the end's order " + std::to_string(show_file.end_order) + " is past the song's last order (" +
                    std::to_string(show.song->song_length - 1) + ")";
        else if (!player.pass_plays_row(show.song, show_file.end_order, show_file.end_row))
            wrong = "the song never plays order " + std::to_string(show_file.end_order) + " row " +
                    std::to_string(show_file.end_row) + ", so the show would not end there";
        if (!wrong.empty()) {
            player.free(show.song);
            slideshow_error(display, options, StartUpFailure::show_file, where + ": " + wrong);
            return 1;
        }
    }
    if (has_show_file && show_file.end_with_song) show.end_blocks = player.pass_blocks(show.song);
    if (!player.start(show.song)) {
        const std::string why = player.start_error_text();
        player.free(show.song);
        slideshow_error(display, options, StartUpFailure::start, slideshow_full_path(song_path) + ": " + why);
        return 1;
    }
    if (const char* why = player.silent_reason ? player.silent_reason() : nullptr)
        std::fprintf(stderr, "wq: no sound: %s; the show goes on without it\n", why);
    display.show(display.context);
    if (!display.escape_pressed(display.context) && !slideshow_stop_requested()) run_frame_loop(display, player, show);
    player.free(show.song);
    display.restore(display.context);
    return 0;
}
