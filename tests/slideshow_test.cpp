/*
 * Tests the slideshow. It covers the built-in picture schedule (picture_for_position), the
 * per-frame display calls and end rules of run_frame_loop, and slideshow_run's start-up order,
 * failure messages, options and show-file use. It also tests the real player's pass_plays_row and
 * its note-driven picture choice. fake_player is a PlayerOps table of free functions over
 * file-level globals: it replays scripted (order, row) positions one per frame and logs each
 * lifecycle call with the number of display calls recorded by then, so tests can check how player
 * and display calls interleave. The display is a DisplayRecorder whose script sets the Escape
 * answers and whether create fails. SlideshowRun tests each run in a fresh temporary folder,
 * because slideshow_run looks for wq.dat in the working directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "app/slideshow.h"
#include "audio/player.h"
#include "audio/process_player.h"
#include "audio/renderer.h"
#include "module/file_stream.h"
#include "platform/audio_output_test.h"
#include "platform/display_test.h"
#include "support/memory_stream.h"
#include "writer/xm_writer.h"

namespace {

TEST(PictureSchedule, EveryOrderAndRow) {
    struct Case {
        int32_t order, row, previous, picture;
    };
    // Order 0 alternates pictures 0 and 1 every 4 rows: row 63 is in block 15, which is odd, so it
    // shows 1. Order 1 cycles 16 rows (4 for 8, 0 for 4, 1 for 4): row 91 mod 16 = 11 gives 0.
    // Order 9 cycles 32 rows: row 77 mod 32 = 13 gives 11, and row 255 mod 32 = 31 gives 13. Order
    // 3 changes from 4 to 5 at row 48.
    const Case cases[] = {
        {0, 0, 9, 0},    {0, 3, 9, 0},    {0, 4, 9, 1},    {0, 7, 9, 1},    {0, 8, 9, 0},
        {0, 63, 9, 1},   {0, 255, 9, 1},
        {1, 0, 9, 4},    {1, 7, 9, 4},    {1, 8, 9, 0},    {1, 11, 9, 0},   {1, 12, 9, 1},
        {1, 15, 9, 1},   {1, 16, 9, 4},   {1, 91, 9, 0},
        {2, 0, 9, 2},    {2, 4, 9, 3},    {2, 13, 9, 3},
        {3, 0, 9, 4},    {3, 47, 9, 4},   {3, 48, 9, 5},   {3, 63, 9, 5},   {3, 200, 9, 5},
        {4, 1, 9, 6},    {4, 6, 9, 7},
        {5, 2, 9, 8},    {5, 5, 9, 9},
        // Order 6 repeats order 0.
        {6, 0, 9, 0},    {6, 4, 9, 1},    {6, 9, 9, 0},    {6, 70, 9, 1},
        {7, 0, 9, 2},    {7, 4, 9, 3},    {7, 31, 9, 3},   {7, 32, 9, 6},   {7, 36, 9, 7},
        {7, 100, 9, 7},
        // Order 8 turns to pictures 0 and 1 from row 32.
        {8, 0, 9, 8},    {8, 4, 9, 9},    {8, 31, 9, 9},   {8, 32, 9, 0},   {8, 36, 9, 1},
        {8, 64, 9, 0},
        {9, 0, 0, 10},   {9, 7, 0, 10},   {9, 8, 0, 11},   {9, 16, 0, 12},  {9, 24, 0, 13},
        {9, 31, 0, 13},  {9, 32, 0, 10},  {9, 77, 0, 11},  {9, 255, 0, 13},
        // Every order above 9 keeps the previous picture.
        {10, 0, 7, 7},   {10, 31, 13, 13}, {11, 5, 2, 2},  {200, 9, 0, 0},  {255, 255, 12, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture_for_position(c.order, c.row, c.previous), c.picture)
            << "order " << c.order << " row " << c.row;
}

TEST(PictureSchedule, OutOfRangePositionsStillPickAPicture) {
    // Negative and extreme rows, including INT32_MIN, must still give an index in [0,
    // picture_count), so the cycle position must never come out negative. Orders -1 and 12 keep
    // the previous picture, 5.
    for (int32_t order : {-1, 0, 1, 3, 7, 8, 9, 12})
        for (int32_t row : {-1, -100, 256, 1000, INT32_MIN, INT32_MAX}) {
            int32_t picture = picture_for_position(order, row, 5);
            EXPECT_TRUE(picture >= 0 && picture < picture_count) << order << " " << row;
        }
}

// The player stand-in: scripted positions, one (order, row) per frame, and a log of the
// operations with the number of display calls made before each.
DisplayRecorder recorder;
std::vector<std::pair<int32_t, int32_t>> script_positions;
// Advanced only by fake_get_row, so it counts the frames that have read a position.
size_t position_reads = 0;
std::vector<std::pair<std::string, size_t>> player_log;
Song fake_song{};
bool fake_load_fails = false;
StreamOpenFn installed_open = nullptr;
bool installed_all = false;
std::string loaded_name;
// The frame whose position read raises SIGTERM; none when negative.
long signal_at_read = -1;

void log_player(const char* what) { player_log.emplace_back(what, recorder.calls.size()); }

// Returns the position for the current frame. Once the script is used up, its last entry repeats:
// with three entries, the fourth and fifth reads both get entry 2. An empty script gives 0/0.
std::pair<int32_t, int32_t> scripted_position() {
    if (script_positions.empty()) return {0, 0};
    size_t frame = std::min(position_reads, script_positions.size() - 1);
    return script_positions[frame];
}

void fake_set_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                        StreamSeekFn seek, StreamTellFn tell) {
    log_player("set_callbacks");
    installed_open = open;
    // Set only when each of the five callbacks is the matching host_* stream function.
    installed_all = open == host_open && close == host_close && read == host_read &&
                    seek == host_seek && tell == host_tell;
}

Song* fake_load(const char* name, SampleLoadCallback callback) {
    log_player("load");
    loaded_name = name;
    // slideshow_run must load the song without a sample-load callback.
    EXPECT_EQ(callback, nullptr);
    return fake_load_fails ? nullptr : &fake_song;
}

bool fake_start_fails = false;
const char* fake_silent_reason = nullptr;
int64_t fake_pass_blocks = 0;

bool fake_start(Song* song) {
    log_player("start");
    EXPECT_EQ(song, &fake_song);
    return !fake_start_fails;
}

int32_t fake_get_order(Song* song) {
    EXPECT_EQ(song, &fake_song);
    return scripted_position().first;
}

// The row is read second; the next frame reads the next scripted position.
int32_t fake_get_row(Song* song) {
    EXPECT_EQ(song, &fake_song);
    int32_t row = scripted_position().second;
    // SIGTERM is raised during the read numbered signal_at_read, before the counter moves, so it
    // arrives in the middle of a frame.
    if (long(position_reads) == signal_at_read) std::raise(SIGTERM);
    position_reads++;
    return row;
}

bool fake_free(Song* song) {
    log_player("free");
    EXPECT_EQ(song, &fake_song);
    return true;
}

const char* fake_load_error_text() { return "64 channels (this player plays 1 to 32)"; }

// Blocks heard: one a frame, counted when the frame has read its position.
int64_t fake_blocks_heard(Song* song) {
    EXPECT_EQ(song, &fake_song);
    return int64_t(position_reads);
}

int64_t fake_song_pass_blocks(const Song* song) {
    log_player("pass_blocks");
    EXPECT_EQ(song, &fake_song);
    return fake_pass_blocks;
}

const char* fake_start_error_text() { return "out of memory"; }
const char* fake_silent() { return fake_silent_reason; }

// The fake song's patterns are 32 rows long, and its pass plays them all.
bool fake_pass_plays_row(const Song* song, int32_t order, int32_t row) {
    log_player("plays_row");
    EXPECT_EQ(song, &fake_song);
    // reset_fakes sets song_length to 11, so orders 0 to 10 count as played.
    return order < fake_song.song_length && row < 32;
}

const PlayerOps fake_player{fake_set_callbacks, fake_load,      fake_start,          fake_get_order,
                            fake_get_row,       fake_free,      fake_load_error_text, fake_blocks_heard,
                            fake_song_pass_blocks, fake_start_error_text, fake_silent, fake_pass_plays_row,
                            nullptr,            nullptr};

// Resets every global the fakes share, so no test depends on the one before. The escape vector
// becomes the display's answers to successive Escape queries.
void reset_fakes(std::vector<std::pair<int32_t, int32_t>> positions, std::vector<bool> escape) {
    script_positions = std::move(positions);
    position_reads = 0;
    player_log.clear();
    fake_load_fails = false;
    fake_start_fails = false;
    fake_silent_reason = nullptr;
    fake_pass_blocks = 0;
    fake_song.song_length = 11;
    loaded_name.clear();
    signal_at_read = -1;
    installed_open = nullptr;
    installed_all = false;
    DisplayTestScript script;
    script.escape_answers = std::move(escape);
    display_test_reset(recorder, script);
}

// The textures bound by the frames, as picture numbers (names are 1 + picture here).
std::vector<int> drawn_pictures() {
    std::vector<int> pictures;
    for (const DisplayCall& call : recorder.calls)
        if (call.kind == DisplayCallKind::bind_texture && call.args[1] >= 1) pictures.push_back(int(call.args[1]) - 1);
    return pictures;
}

// Gives picture n the texture name n + 1, matching drawn_pictures, and points the show at
// fake_song.
Slideshow show_with_names() {
    Slideshow show{};
    for (int n = 0; n < picture_count; n++) show.picture_textures[n] = uint32_t(n + 1);
    show.song = &fake_song;
    return show;
}

TEST(FrameLoop, OneFrameClearsReadsBindsDrawsTheQuadSwapsAndAsksForEscape) {
    // The first frame is at 3/50, which the built-in schedule maps to picture 5 (rows 48 and up),
    // bound as texture 6. The second frame is at the end position.
    reset_fakes({{3, 50}, {end_order, end_row}}, {});
    Slideshow show = show_with_names();
    run_frame_loop(display_test(recorder), fake_player, show);

    using K = DisplayCallKind;
    struct Expected {
        K kind;
        std::vector<double> args;
    };
    // One frame's calls: a message poll, a clear, a bind, a quad whose corners at ±4, ±3 fill the
    // -4..4, -3..3 projection slideshow_run sets up, a swap, and one Escape query.
    const std::vector<Expected> frame = {
        {K::poll_message, {}},  {K::clear, {gl_color_buffer_bit}},
        {K::bind_texture, {gl_texture_2d, 6}},   // picture 5
        {K::begin, {gl_quads}},
        {K::tex_coord_2f, {1, 0}}, {K::vertex_2f, {-4, 3}},
        {K::tex_coord_2f, {0, 0}}, {K::vertex_2f, {-4, -3}},
        {K::tex_coord_2f, {0, 1}}, {K::vertex_2f, {4, -3}},
        {K::tex_coord_2f, {1, 1}}, {K::vertex_2f, {4, 3}},
        {K::end, {}},           {K::swap, {}},   {K::escape_pressed, {}},
    };
    const std::vector<DisplayCall>& calls = recorder.calls;
    // Exactly two frames: the loop stops after drawing the end-position frame. Arguments are
    // checked on the first frame only.
    ASSERT_EQ(calls.size(), 2 * frame.size());
    for (size_t i = 0; i < calls.size(); i++) {
        const Expected& e = frame[i % frame.size()];
        EXPECT_EQ(calls[i].kind, e.kind) << i;
        if (i < frame.size()) {
            EXPECT_EQ(calls[i].args, e.args) << i;
        }
    }
    // The end frame is drawn with the previous frame's picture.
    EXPECT_EQ(drawn_pictures(), (std::vector<int>{5, 5}));
    EXPECT_EQ(show.previous_picture, 5);
}

TEST(FrameLoop, EndsFromTheEndRowOnOrOnEscape) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> positions;
        std::vector<bool> escape;   // answer per frame
        std::vector<int> pictures;  // drawn, frame by frame
    };
    // "10/31": 9/8 gives 11, then 10/30 and 10/31 keep it; the frame at 10/31 is drawn and the
    // loop stops, so 10/32 is never read. A row past 31 in order 10 ends the loop too. In the
    // third case, 11/31 and 11/40 keep 13, 0/31 is block 7 and so picture 1, and 10/200 ends the
    // show. Slideshow{} starts with previous_picture 0, hence the lone 0. In the last case the
    // script's final 1/8 (picture 0 from "0x4") repeats until the eighth Escape answer.
    const Case cases[] = {
        {"10/31 ends after drawing", {{9, 8}, {10, 30}, {10, 31}, {10, 32}}, {}, {11, 11, 11}},
        {"a slow frame skips row 31: 10/32 ends", {{9, 8}, {10, 30}, {10, 32}, {10, 33}}, {}, {11, 11, 11}},
        {"row 31 of other orders goes on", {{9, 31}, {11, 31}, {11, 40}, {0, 31}, {10, 200}}, {}, {13, 13, 13, 1, 1}},
        {"first frame above order 9 shows picture 0", {{10, 31}}, {}, {0}},
        {"Escape ends after the frame that saw it", {{0, 0}, {0, 4}, {0, 8}, {10, 31}},
         {false, true}, {0, 1}},
        {"Escape and the end position in one frame", {{10, 31}}, {true}, {0}},
        {"a song that never gets past order 10 row 30 runs until Escape",
         {{10, 29}, {10, 30}, {0, 0}, {1, 8}},
         {false, false, false, false, false, false, false, true}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_fakes(c.positions, c.escape);
        Slideshow show = show_with_names();
        run_frame_loop(display_test(recorder), fake_player, show);
        EXPECT_EQ(drawn_pictures(), c.pictures);
        // Each frame swaps once, asks once about Escape and reads its position once, so all three
        // counts equal the frames drawn.
        EXPECT_EQ(display_test_count(recorder, DisplayCallKind::swap), int(c.pictures.size()));
        EXPECT_EQ(display_test_count(recorder, DisplayCallKind::escape_pressed), int(c.pictures.size()));
        EXPECT_EQ(position_reads, c.pictures.size());
    }
}

// slideshow_run reads "wq.dat" from the working directory: each test runs in its own
// folder, with or without a pack.
class SlideshowRun : public testing::Test {
protected:
    // Saves the working directory, makes a unique folder with mkdtemp, and enters it.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        std::string pattern = testing::TempDir() + "slideshow_test_XXXXXX";
        std::vector<char> dir(pattern.begin(), pattern.end());
        dir.push_back(0);
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        work_dir = dir.data();
        ASSERT_EQ(chdir(work_dir.c_str()), 0);
    }
    void TearDown() override {
        std::remove("wq.dat");
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
        // rmdir removes only an empty folder, so each test removes the files it writes.
        rmdir(work_dir.c_str());
    }
    // A zero-filled pack of picture_count records of pack_record_bytes each; only its size is
    // needed for loading.
    static void write_pack() {
        FILE* file = std::fopen("wq.dat", "wb");
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> pack(size_t(picture_count) * pack_record_bytes, 0);
        std::fwrite(pack.data(), 1, pack.size(), file);
        std::fclose(file);
    }
    std::string old_dir, work_dir;
};

// Returns the display-call count when the first log entry named what was made, which is the index
// the next display call took.
size_t logged_at(const char* what) {
    for (const auto& [name, at] : player_log)
        if (name == what) return at;
    ADD_FAILURE() << what << " was not called";
    return 0;
}

// Returns the index of the first call of that kind, or calls.size() when there is none.
size_t first_call(DisplayCallKind kind) {
    const std::vector<DisplayCall>& calls = recorder.calls;
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i].kind == kind) return i;
    return calls.size();
}

// Returns the index of the last call of that kind, or calls.size() when there is none.
size_t last_call(DisplayCallKind kind) {
    const std::vector<DisplayCall>& calls = recorder.calls;
    for (size_t i = calls.size(); i-- > 0;)
        if (calls[i].kind == kind) return i;
    return calls.size();
}

TEST_F(SlideshowRun, StartsInOrderPlaysAndShutsDown) {
    write_pack();
    reset_fakes({{0, 0}, {0, 4}, {end_order, end_row}}, {});
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 0);

    const std::vector<DisplayCall>& calls = recorder.calls;
    using K = DisplayCallKind;
    const K set_up[] = {K::create, K::matrix_mode, K::ortho, K::matrix_mode, K::enable, K::gen_textures};
    ASSERT_GT(calls.size(), std::size(set_up));
    for (size_t i = 0; i < std::size(set_up); i++) EXPECT_EQ(calls[i].kind, set_up[i]) << i;
    EXPECT_EQ(calls[1].args, std::vector<double>{gl_projection});
    EXPECT_EQ(calls[2].args, (std::vector<double>{-4, 4, -3, 3, -1, 1}));
    EXPECT_EQ(calls[3].args, std::vector<double>{gl_modelview});
    EXPECT_EQ(calls[4].args, std::vector<double>{gl_texture_2d});

    // Pack, callbacks, song, playback, window shown, one Escape query, frames, release.
    ASSERT_EQ(player_log.size(), 4u);
    EXPECT_EQ(player_log[0].first, "set_callbacks");
    EXPECT_EQ(player_log[1].first, "load");
    EXPECT_EQ(player_log[2].first, "start");
    EXPECT_EQ(player_log[3].first, "free");
    EXPECT_TRUE(installed_all);
    // The callbacks are installed directly after the last texture-parameter call, with no display
    // call in between.
    EXPECT_EQ(logged_at("set_callbacks"), last_call(K::tex_parameteri) + 1);
    // Playback starts just before the window is shown. The next calls are one Escape query and
    // then the first frame's poll.
    EXPECT_EQ(logged_at("start"), first_call(K::show));
    EXPECT_EQ(calls[first_call(K::show) + 1].kind, K::escape_pressed);
    EXPECT_EQ(calls[first_call(K::show) + 2].kind, K::poll_message);
    // Three scripted positions give three frames, the last at the end position. The song is freed
    // right after the last Escape query, and restore is the final display call.
    EXPECT_EQ(display_test_count(recorder, K::swap), 3);
    EXPECT_EQ(logged_at("free"), last_call(K::escape_pressed) + 1);
    EXPECT_EQ(calls.back().kind, K::restore);
    EXPECT_EQ(display_test_count(recorder, K::message_box), 0);
}

TEST_F(SlideshowRun, EscapeBeforeTheFirstFrameDrawsNothing) {
    write_pack();
    // A true first answer is taken at the query before the loop, so no frame is drawn and no
    // position is read, but the song is still freed and the display restored.
    reset_fakes({{0, 0}}, {true});
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 0);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::show), 1);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::escape_pressed), 1);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::clear), 0);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::swap), 0);
    EXPECT_EQ(position_reads, 0u);
    ASSERT_EQ(player_log.size(), 4u);
    EXPECT_EQ(player_log.back().first, "free");
    EXPECT_EQ(recorder.calls.back().kind, DisplayCallKind::restore);
}

TEST_F(SlideshowRun, SigtermEndsTheShowInOrder) {
    write_pack();
    // Installs the stop handler. The stop request is process-wide, so it is cleared after the
    // check or later tests would stop at once.
    slideshow_stop_on_signals();
    reset_fakes({{0, 0}, {0, 4}, {0, 8}, {0, 12}}, {});
    // The third frame raises SIGTERM while reading, finishes its draw, and then the loop ends: 3
    // swaps.
    signal_at_read = 2;   // while the third frame reads its position
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 0);
    EXPECT_TRUE(slideshow_stop_requested());
    slideshow_clear_stop_request();
    // The frame that saw it is finished, then the song is freed and the display restored.
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::swap), 3);
    ASSERT_EQ(player_log.size(), 4u);
    EXPECT_EQ(player_log.back().first, "free");
    EXPECT_EQ(recorder.calls.back().kind, DisplayCallKind::restore);
}

TEST_F(SlideshowRun, FolderAndWindowFromTheCommandLine) {
    ASSERT_EQ(mkdir("show", 0755), 0);
    ASSERT_EQ(chdir("show"), 0);
    write_pack();
    ASSERT_EQ(chdir(".."), 0);
    reset_fakes({{end_order, end_row}}, {});
    SlideshowOptions options;
    options.folder = "show";
    options.window = true;
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player, options), 0);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::message_box), 0);
    // The song name is the folder plus "/wq.xm", and create's argument 1 asks for a window.
    EXPECT_EQ(loaded_name, "show/wq.xm");
    EXPECT_EQ(recorder.calls.front().args, std::vector<double>{1});   // create: a window
    std::remove("show/wq.dat");
    rmdir("show");

    // Without options: the working directory, the whole screen.
    write_pack();
    reset_fakes({{end_order, end_row}}, {});
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 0);
    EXPECT_EQ(loaded_name, "wq.xm");
    EXPECT_EQ(recorder.calls.front().args, std::vector<double>{0});
}

TEST_F(SlideshowRun, AFifoForAPackIsRefusedUnopened) {
    // Opening a FIFO waits for a writer: the show would hang before its window appears.
    ASSERT_EQ(mkfifo("wq.dat", 0644), 0);
    reset_fakes({{end_order, end_row}}, {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wq: .dat not found!: " + work_dir + "/wq.dat: cannot open: not a regular file\n");
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::gen_textures), 0);
    EXPECT_TRUE(player_log.empty());
}

TEST_F(SlideshowRun, StartUpFailuresShowTheirMessageAndEndAtOnceWithStatus1) {
    struct Case {
        const char* what;
        bool pack, create, load, start;
        const char* text;
        std::vector<std::string> player_calls;
        std::string details;   // on stderr after the text: which file and why
    };
    // In every case stderr carries "wq: " + text + ": " + details. A failed load frees nothing,
    // since no song came back, but a failed start frees the loaded song. A failed create leaves
    // the player uncalled.
    const Case cases[] = {
        {"no image pack", false, true, true, true, ".dat not found!", {},
         work_dir + "/wq.dat: cannot open: No such file or directory"},
        {"song does not load", true, true, false, true, "Error loading song", {"set_callbacks", "load"},
         work_dir + "/wq.xm: 64 channels (this player plays 1 to 32)"},
        {"no display", true, false, true, true, "Cannot open the display", {},
         "no X server answers at DISPLAY=:9"},
        // Not for want of sound (that plays silently) but of memory or a thread.
        {"song does not start", true, true, true, false, "Cannot play the song",
         {"set_callbacks", "load", "start", "free"}, work_dir + "/wq.xm: out of memory"},
    };
    // With --no-dialog the same failure, on stderr alone: no box waits for a click.
    for (bool no_dialog : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (no_dialog ? ", no dialog" : ""));
            std::remove("wq.dat");
            if (c.pack) write_pack();
            // reset_fakes installs a default script; the display_test_reset below replaces it with
            // one whose create result and failure text come from the case.
            reset_fakes({{end_order, end_row}}, {});
            fake_load_fails = !c.load;
            fake_start_fails = !c.start;
            DisplayTestScript script;
            script.create_result = c.create;
            script.create_failure = "no X server answers at DISPLAY=:9";
            display_test_reset(recorder, script);
            SlideshowOptions options;
            options.no_dialog = no_dialog;
            testing::internal::CaptureStderr();
            EXPECT_EQ(slideshow_run(display_test(recorder), fake_player, options), 1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "wq: " + std::string(c.text) + ": " + c.details + "\n");

            const std::vector<DisplayCall>& calls = recorder.calls;
            // Even a failed create is recorded, so the list is never empty.
            ASSERT_FALSE(calls.empty());
            if (no_dialog) {
                EXPECT_EQ(display_test_count(recorder, DisplayCallKind::message_box), 0);
            } else {
                // The box's first line as it always was, then the reason stderr gives.
                EXPECT_EQ(calls.back().kind, DisplayCallKind::message_box);
                EXPECT_EQ(calls.back().caption, "ERROR");
                EXPECT_EQ(calls.back().text, std::string(c.text) + "\n" + c.details);
                EXPECT_EQ(display_test_count(recorder, DisplayCallKind::message_box), 1);
            }
            std::vector<std::string> player_calls;
            for (const auto& entry : player_log) player_calls.push_back(entry.first);
            EXPECT_EQ(player_calls, c.player_calls);
            if (!c.pack) {
                EXPECT_EQ(display_test_count(recorder, DisplayCallKind::gen_textures), 0);
            }
        }
}

TEST(SlideshowOptions, TheEnvironmentAsksForNoDialogWithAnyValueButEmptyOr0) {
    EXPECT_STREQ(no_dialog_variable, "WQ_NO_DIALOG");
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true},
    };
    // Only an unset variable, an empty value or "0" leaves dialogs on; any other value turns them
    // off.
    for (const auto& [value, wanted] : cases)
        EXPECT_EQ(slideshow_no_dialog_wanted(value), wanted) << (value ? value : "unset");
}

void write_text(const char* name, const std::string& text) {
    std::FILE* file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

TEST_F(SlideshowRun, NoSoundOutputIsSaidOnStderrAndTheShowGoesOn) {
    write_pack();
    reset_fakes({{0, 0}, {0, 4}, {end_order, end_row}}, {});
    // The silent reason goes to stderr once and the three frames still run, with no message box.
    fake_silent_reason = "Audio target 'nope' not available";
    testing::internal::CaptureStderr();
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wq: no sound: Audio target 'nope' not available; the show goes on without it\n");
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::swap), 3);
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::message_box), 0);
}

TEST_F(SlideshowRun, AShowFileBesideThePackGivesTheScheduleAndTheEnd) {
    struct Case {
        const char* what;
        const char* pack;   // null: wq.dat in the working directory
        const char* show_name;
        std::string show;
        int64_t pass_blocks;
        std::vector<std::pair<int32_t, int32_t>> positions;
        std::vector<int> pictures;
    };
    // "end song" ends once blocks heard reach the pass's blocks. Heard blocks equal positions
    // read, so with 3 the third frame ends the show. With pictures given, "order 10 show 3 4" maps
    // 10/31 to block 7 and so picture 4, and 10/32 to 3. Order 2 lies outside every line and keeps
    // 4 until 2/8 ends the show, so 10/31 no longer does. A file with no pictures keeps the
    // built-in schedule: 0, 1, then 4 at 1/0.
    const Case cases[] = {
        // The fake hears one block a frame: the third frame has heard all three.
        {"ends with the song", nullptr, "wq.show", "order 0 show 5\nend song\n", 3,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, {5, 5, 5}},
        {"ends at its own position, not at 10/31", nullptr, "wq.show", "order 10 show 3 4\nend 2 8\n", 0,
         {{10, 31}, {10, 32}, {10, 36}, {2, 7}, {2, 8}}, {4, 3, 4, 4, 4}},
        {"no pictures: the built-in schedule, its own end", nullptr, "wq.show", "end 1 0\n", 0,
         {{0, 0}, {0, 4}, {1, 0}}, {0, 1, 4}},
        {"beside a pack given by name", "my.pack", "my.show", "order 0 show 12\nend 0 1\n", 0,
         {{0, 0}, {0, 1}}, {12, 12}},
        // As Windows editors write it: a byte-order mark, CR LF and lone CR line ends.
        {"a BOM, CR LF and CR", nullptr, "wq.show", "\xEF\xBB\xBForder 0 show 9\r\norder 1 show 8\rend 1 0\r\n", 0,
         {{0, 0}, {1, 0}}, {9, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_pack();
        if (c.pack) std::rename("wq.dat", c.pack);
        write_text(c.show_name, c.show);
        reset_fakes(c.positions, {});
        fake_pass_blocks = c.pass_blocks;
        SlideshowOptions options;
        options.pack = c.pack;
        testing::internal::CaptureStderr();
        EXPECT_EQ(slideshow_run(display_test(recorder), fake_player, options), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::vector<int> pictures = drawn_pictures();
        // The pack's own texture names are 1..14 too: count only the frames' binds.
        pictures.erase(pictures.begin(), pictures.begin() + picture_count);
        EXPECT_EQ(pictures, c.pictures);
        std::remove(c.show_name);
        if (c.pack) std::remove(c.pack);
    }
}

TEST_F(SlideshowRun, ABadShowFileIsAStartUpFailureWithItsLine) {
    struct Case {
        std::string show;
        std::string details;
        std::vector<std::string> player_calls;
    };
    // A bad picture is refused before the player is called. An end order past song_length - 1 = 10
    // is refused after the load, without asking about rows. An end row in a played order is
    // checked with pass_plays_row. Rows of 32 mean row 40 is never played.
    const Case cases[] = {
        {"order 0 show 0 1\norder 1 show 2 14\n",
         "line 2: '14' is not a picture of the pack (0 to 13)", {}},
        // The fake song has orders 0 to 10 of 32 rows each.
        {"end 11 0\n", "line 1: the end's order 11 is past the song's last order (10)",
         {"set_callbacks", "load", "free"}},
        {"\n\nend 10 40\n", "line 3: the song never plays order 10 row 40, so the show would not end there",
         {"set_callbacks", "load", "plays_row", "free"}},
        // Show-file text reaches the terminal: its control bytes are quoted, not obeyed,
        // and a NUL does not cut the message short.
        {"order 0 show 3\x1b[2J\x1b]0;owned\a\n", "line 1: '3\\x1b[2J\\x1b]0;owned\\x07' is not a picture of the pack (0 to 13)",
         {}},
        {std::string("or\0der 0 show 1\n", 16), "line 1: 'or\\x00der' is not a line of a show file (order, orders, on, end or #)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        write_pack();
        write_text("wq.show", c.show);
        // Escape at once: a show that starts after all ends instead of running for good.
        reset_fakes({{end_order, end_row}}, {true});
        testing::internal::CaptureStderr();
        EXPECT_EQ(slideshow_run(display_test(recorder), fake_player), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "wq: Error in show file: " + work_dir + "/wq.show: " + c.details + "\n");
        // The message box carries the same path and details as stderr, on a second line.
        EXPECT_EQ(recorder.calls.back().text, "Error in show file\n" + work_dir + "/wq.show: " + c.details);
        std::vector<std::string> player_calls;
        for (const auto& entry : player_log) player_calls.push_back(entry.first);
        EXPECT_EQ(player_calls, c.player_calls);
        std::remove("wq.show");
    }
}

TEST_F(SlideshowRun, APackIsNeverItsOwnShowFileAndShowNamesOne) {
    struct Case {
        const char* what;
        const char* pack;   // the pack's name (wq.dat is renamed to it)
        const char* show;   // --show, or null
        int status;
        std::string error;   // after "wq: Error in show file: " + work_dir + "/"
        std::vector<int> pictures;
    };
    // A pack named pictures.show has no show file beside it, so the built-in schedule gives 0, 1,
    // 1. An explicit --show is used over wq.show, giving picture 6. --show naming the pack, or a
    // missing file, is a start-up failure with status 1.
    const Case cases[] = {
        {"a pack named *.show: the built-in schedule", "pictures.show", nullptr, 0, "", {0, 1, 1}},
        {"--show over the one beside the pack", "wq.dat", "other.show", 0, "", {6, 6, 6}},
        {"--show naming the pack", "pictures.show", "pictures.show", 1,
         "pictures.show: the pack itself, not a show file\n", {}},
        {"--show naming no file", "wq.dat", "none.show", 1, "none.show: cannot open: No such file or directory\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_pack();
        std::rename("wq.dat", c.pack);
        write_text("wq.show", "order 0 show 5\nend 10 31\n");
        write_text("other.show", "order 0 show 6\nend 10 31\n");
        reset_fakes({{0, 0}, {0, 4}, {end_order, end_row}}, {});
        SlideshowOptions options;
        options.pack = c.pack;
        options.show = c.show;
        testing::internal::CaptureStderr();
        EXPECT_EQ(slideshow_run(display_test(recorder), fake_player, options), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.error.empty() ? "" : "wq: Error in show file: " + work_dir + "/" + c.error);
        std::vector<int> pictures = drawn_pictures();
        if (c.status == 0) {
            pictures.erase(pictures.begin(), pictures.begin() + picture_count);
            EXPECT_EQ(pictures, c.pictures);
        }
        std::remove(c.pack);
        std::remove("wq.show");
        std::remove("other.show");
    }
}

// The real player's answer for a show file's end: rows one pass plays, and rows it never
// does (past a pattern's end, an order the song jumps over).
TEST(SlideshowPlayer, ThePassTellsWhichRowsItPlays) {
    // Two 32-row patterns on 2 channels. order_table[1] points order 1 at the jump pattern, and
    // every other order uses pattern 0.
    static PatternCell cells[32 * 2]{};
    static PatternCell jump_cells[32 * 2]{};
    jump_cells[0].effect = 0x0B;   // B03 on row 0: order 2 is never played
    jump_cells[0].effect_param = 3;
    static Pattern patterns[2] = {{32, cells}, {32, jump_cells}};
    Song song{};
    song.patterns = patterns;
    song.channel_count = 2;
    song.song_length = 11;
    song.pattern_slots = 2;
    song.used_pattern_count = 2;
    song.file_pattern_count = 2;
    song.default_speed = 1;
    song.default_bpm = 125;
    song.default_global_volume = 64;
    song.order_table[1] = 1;
    struct Case {
        int32_t order, row;
        bool played;
    };
    // Orders 1 and 3 are played, but order 2 is skipped by the jump. Row 32 and beyond is past the
    // 32-row patterns, order 11 is past song_length, and a null song answers false.
    const Case cases[] = {
        {0, 0, true}, {0, 31, true}, {10, 31, true}, {1, 0, true}, {10, 40, false},
        {0, 32, false}, {2, 0, false}, {3, 0, true}, {11, 0, false},
    };
    const PlayerOps player = slideshow_player_ops();
    for (const Case& c : cases)
        EXPECT_EQ(player.pass_plays_row(&song, c.order, c.row), c.played) << c.order << "/" << c.row;
    EXPECT_FALSE(player.pass_plays_row(nullptr, 0, 0));
}

// The picture the real player's frames choose, with the test output's played count moved
// by the test: the schedule's before the note is heard, the note's picture from the frame it
// is heard (the output's latency included), the schedule's again from the second row start
// after it. The frames are a render's, not the watch's own arithmetic.
TEST(SlideshowPlayer, ANotesPictureShowsFromTheFrameTheNoteIsHeard) {
    XmModuleDesc desc;
    desc.channels = 2;
    desc.speed = 3;
    std::vector<int8_t> square(64);
    for (size_t i = 0; i < square.size(); i++) square[i] = i < 32 ? 60 : -60;
    desc.instruments.push_back(xm_instrument(xm_sample_8bit(square, XmLoop::forward, 0, 64)));
    desc.instruments.push_back(xm_instrument(xm_sample_8bit(square, XmLoop::forward, 0, 64)));
    // Channel 0 plays on every row; channel 1's one note of instrument 2 is delayed a tick.
    desc.patterns.push_back(xm_pattern_from_text(
        2, {"C-4 01 .. ... | ... .. .. ...", "D-4 01 .. ...", "E-4 01 .. ... | G-4 02 .. ED1", "F-4 01 .. ...",
            "C-4 01 .. F05", "D-4 01 .. ..."},
        8));
    Song* song = song_load_from_memory(xm_write(desc));
    ASSERT_NE(song, nullptr);

    // The render's frames: channel 1's note, and the second row start after it.
    int64_t note_frame = -1, back_frame = -1;
    {
        auto r = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer_start(*r, song).ok());
        int rows_after = 0;
        SongEvent events[64];
        // At most 40 blocks are rendered, stopping once back_frame is found. Events are drained
        // after each block. Row events after the note frame are counted, and the second one is the
        // frame where the note's two rows end.
        for (int block = 0; block < 40 && back_frame < 0; block++) {
            renderer_next_block(*r, nullptr, nullptr);
            for (int32_t n; (n = renderer_read_events(*r, events, 64)) > 0;)
                for (int32_t i = 0; i < n; i++) {
                    const SongEvent& e = events[i];
                    if (e.type == SongEventType::note && e.channel == 1 && note_frame < 0) note_frame = e.frame;
                    if (e.type == SongEventType::row && note_frame >= 0 && e.frame > note_frame && ++rows_after == 2 &&
                        back_frame < 0)
                        back_frame = e.frame;
                }
        }
    }
    ASSERT_GT(note_frame, 0);
    ASSERT_GT(back_frame, note_frame);

    ShowFile file;
    ASSERT_TRUE(show_file_parse("orders 0-255 show 2\non note channel 1 instrument 2 show 9 for 2 rows\n", file).ok());
    static AudioOutputTest device;
    audio_output_test_reset(device);
    const int32_t latency = 300;
    audio_output_test_set_latency(device, latency);
    process_player_set_output(audio_output_test(device));
    const PlayerOps player = slideshow_player_ops();
    ASSERT_TRUE(player.start(song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    Slideshow show{};
    show.song = song;
    show.show_file = &file;
    struct At {
        int64_t frame;
        int32_t picture;
    };
    // Picture 2 comes from "orders 0-255 show 2" up to the frame before the note, then 9 through
    // back_frame - 1, then 2 again.
    const At frames[] = {
        {0, 2}, {note_frame - 1, 2}, {note_frame, 9}, {note_frame + 1, 9}, {back_frame - 1, 9}, {back_frame, 2},
        {back_frame + 5000, 2},
    };
    for (const At& at : frames) {
        // Adding the latency to the position in bytes makes the player's heard frame equal
        // at.frame, which the next check confirms before a picture is chosen.
        audio_output_test_set_position(device, uint64_t(at.frame + latency) * frame_bytes);
        ASSERT_TRUE(audio_output_test_step(device));
        ASSERT_EQ(player_heard(process_player()).frame, at.frame);
        EXPECT_EQ(slideshow_choose_picture(player, show), at.picture) << "frame " << at.frame;
    }
    // No events may be dropped between render and choice, or the note's picture could be missed.
    EXPECT_EQ(player_events_lost(process_player()), 0);
    player_stop(process_player());
    process_player_set_output(nullptr);
    song_release(song);
}

// options.song is passed to the player's load unchanged, and the pack is read from the given name.
TEST_F(SlideshowRun, PackAndSongByName) {
    write_pack();
    std::rename("wq.dat", "pictures.bin");
    reset_fakes({{end_order, end_row}}, {});
    SlideshowOptions options;
    options.pack = "pictures.bin";
    options.song = "music/tune.xm";
    EXPECT_EQ(slideshow_run(display_test(recorder), fake_player, options), 0);
    EXPECT_EQ(loaded_name, "music/tune.xm");
    EXPECT_EQ(display_test_count(recorder, DisplayCallKind::message_box), 0);
    std::remove("pictures.bin");
}

}  // namespace
