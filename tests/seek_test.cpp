// Song length and seeking, found by stepping the ticks without mixing, against the
// continuous render: the same end, and after a seek the very blocks the render gives there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/block.h"
#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "audio/song_pass.h"
#include "module/effects.h"
#include "module/file_stream.h"
#include "module/xm_reader.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

struct Render {
    std::vector<int16_t> pcm;
    std::vector<BlockInfo> infos;
};

Render continuous(const Song* song, int64_t blocks) {
    Render r;
    r.pcm.resize(static_cast<size_t>(blocks) * block_frames * 2);
    auto renderer = std::make_unique<Renderer>();
    if (!renderer_start(*renderer, song).ok()) return {};
    for (int64_t b = 0; b < blocks; ++b)
        r.infos.push_back(renderer_next_block(*renderer, &r.pcm[static_cast<size_t>(b) * block_frames * 2], nullptr));
    return r;
}

// After a seek, `count` blocks from the renderer are blocks `first`.. of the continuous render.
void expect_blocks_from(Renderer& renderer, const Render& whole, int64_t first, int64_t count) {
    std::vector<int16_t> pcm(block_frames * 2);
    for (int64_t b = first; b < first + count && b < static_cast<int64_t>(whole.infos.size()); ++b) {
        const BlockInfo info = renderer_next_block(renderer, pcm.data(), nullptr);
        ASSERT_EQ(std::memcmp(pcm.data(), &whole.pcm[static_cast<size_t>(b) * block_frames * 2],
                              pcm.size() * sizeof(int16_t)),
                  0)
            << "block " << b;
        ASSERT_EQ(info.order, whole.infos[b].order) << "block " << b;
        ASSERT_EQ(info.row, whole.infos[b].row) << "block " << b;
    }
}

struct Target {
    std::string what;
    int32_t order, row;
};

const PatternCell* cell_at(const Song* song, int32_t order, int32_t row, int32_t channel) {
    const Pattern& p = song->patterns[song->order_table[order]];
    return &p.cells[static_cast<size_t>(row) * song->channel_count + channel];
}

// Rows worth seeking to, found in the song: the first row, a row that ends a pattern loop,
// the row after the first tempo or speed change, and a row near the end of the pass.
std::vector<Target> targets_of(const Song* song, const Render& whole, int64_t pass) {
    std::vector<Target> targets{{"first row", 0, 0}};
    bool loop = false, tempo = false;
    for (int32_t o = 0; o < song->song_length && !(loop && tempo); ++o) {
        if (song->order_table[o] >= song->pattern_slots) continue;
        const int32_t rows = song->patterns[song->order_table[o]].row_count;
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < song->channel_count; ++c) {
                const PatternCell* cell = cell_at(song, o, r, c);
                if (!loop && cell->effect == effect_extended && (cell->effect_param >> 4) == extended_pattern_loop &&
                    (cell->effect_param & 15) != 0) {
                    targets.push_back({"inside a pattern loop", o, r});
                    loop = true;
                }
                if (!tempo && cell->effect == effect_set_speed && cell->effect_param != 0 && (o | r) != 0) {
                    targets.push_back({"after a tempo change", r + 1 < rows ? o : o + 1, r + 1 < rows ? r + 1 : 0});
                    tempo = true;
                }
            }
        }
    }
    const BlockInfo late = whole.infos[static_cast<size_t>(pass > 20 ? pass - 20 : 0)];
    targets.push_back({"near the end", late.order, late.row});
    return targets;
}

void check_seeks(const Song* song, const std::string& name) {
    const SongLength length = song_length(song);
    ASSERT_TRUE(length.returned) << name;
    const int64_t after = 40;   // blocks compared after each seek
    const Render whole = continuous(song, length.blocks + after + 60);
    auto renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*renderer, song).ok());
    for (const Target& t : targets_of(song, whole, length.blocks)) {
        SCOPED_TRACE(name + ": " + t.what + " (order " + std::to_string(t.order) + " row " + std::to_string(t.row) + ")");
        if (!renderer_seek_row(*renderer, t.order, t.row)) {
            // A row the file holds need not be played: a jump may pass it by.
            EXPECT_NE(t.what, "first row");
            EXPECT_NE(t.what, "near the end");
            continue;
        }
        const RenderPosition at = renderer_position(*renderer);
        EXPECT_LT(at.block, length.blocks);
        if (t.what == "first row") {
            EXPECT_EQ(at.block, 0);
        }
        expect_blocks_from(*renderer, whole, at.block, after);
    }
    // By time: the start, inside the first second, the middle, the last blocks, and past the end of the pass
    // (the song goes on as a continuous render does).
    for (const int64_t block : {int64_t{0}, int64_t{37}, length.blocks / 2, length.blocks - 3, length.blocks + 50}) {
        SCOPED_TRACE(name + ": block " + std::to_string(block) + " by time");
        const double seconds = (static_cast<double>(block) + 0.5) * block_frames / mix_rate;
        renderer_seek_time(*renderer, seconds);
        ASSERT_EQ(renderer_position(*renderer).block, block);
        expect_blocks_from(*renderer, whole, block, 10);
    }
}

std::filesystem::path real_module(const char* file) {
    const char* dir = std::getenv("WQ_REAL_MODULES");
    return dir ? std::filesystem::path(dir) / file : std::filesystem::path();
}

// The once-through lengths xmrender gave these songs when it found them by mixing them.
struct KnownLength {
    const char* file;
    int64_t blocks;
};
const KnownLength real_lengths[] = {
    {"clanlib-doc__clanbeat.xm", 73},         {"heroes-sound-tracks__endscroll.xm", 7429},
    {"heroes-sound-tracks__heroes01.xm", 8252}, {"heroes-sound-tracks__heroes02.xm", 9310},
    {"heroes-sound-tracks__heroes07.xm", 8641}, {"heroes-sound-tracks__heroes09.xm", 5470},
    {"heroes-sound-tracks__intro.xm", 1121},   {"pekka-kana-2-data__bigboss.xm", 4407},
    {"pekka-kana-2-data__hiscore.xm", 7216},   {"pekka-kana-2-data__intro.xm", 2488},
    {"pekka-kana-2-data__song02.xm", 7472},    {"pekka-kana-2-data__song09.xm", 8509},
    {"vodovod__flow.xm", 12261},               {"vodovod__walk.xm", 1533},
    {"vor__mph.xm", 4885},
};

TEST(SongLength, RealSongsEndWhereTheMixedRenderEnded) {
    if (!std::getenv("WQ_REAL_MODULES")) GTEST_SKIP() << "WQ_REAL_MODULES names no folder of real songs";
    int found = 0;
    for (const KnownLength& k : real_lengths) {
        const auto path = real_module(k.file);
        if (!std::filesystem::exists(path)) continue;
        ++found;
        Song* song = song_load_file(path.c_str()).song;
        ASSERT_NE(song, nullptr) << k.file;
        const SongLength length = song_length(song);
        EXPECT_TRUE(length.returned) << k.file;
        EXPECT_EQ(length.blocks, k.blocks) << k.file;
        EXPECT_DOUBLE_EQ(length.seconds, static_cast<double>(k.blocks) * block_frames / mix_rate) << k.file;
        song_release(song);
    }
    if (found == 0) GTEST_SKIP() << "none of the known real songs in WQ_REAL_MODULES";
}

// The default show's song, as the build composes it (build/run/wq.xm beside tests/).
TEST(SongLength, DefaultSongEndsWhereTheMixedRenderEnded) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto path = exe.parent_path().parent_path() / "run" / "wq.xm";
    if (error || !std::filesystem::exists(path)) GTEST_SKIP() << "no default song beside the tests";
    Song* song = song_load_file(path.c_str()).song;
    ASSERT_NE(song, nullptr);
    const SongLength length = song_length(song);
    EXPECT_TRUE(length.returned);
    EXPECT_EQ(length.blocks, 4106);
    song_release(song);
}

TEST(SongLength, NoSongAndTooManyChannelsHaveNoLength) {
    EXPECT_EQ(song_length(nullptr).blocks, 0);
    Song wide{};
    wide.channel_count = 33;
    EXPECT_EQ(song_length(&wide).blocks, 0);
}

// A song that comes back only after the hour is cut there: seven orders of one 256-row
// pattern at speed 31 and 32 BPM (2.4 s a row, over 10 minutes an order).
TEST(SongLength, SongLongerThanAnHourIsCutThere) {
    XmModuleDesc desc;
    desc.channels = 1;
    desc.speed = 31;
    desc.bpm = 32;
    desc.patterns = {xm_pattern_from_text(1, {}, 256)};
    desc.orders = {0, 0, 0, 0, 0, 0, 0};
    Song* song = song_load_from_memory(xm_write(desc));
    ASSERT_NE(song, nullptr);
    const SongLength length = song_length(song);
    EXPECT_FALSE(length.returned);
    EXPECT_EQ(length.blocks, song_length_cap_blocks);
    song_release(song);
}

// Stepping without mixing leaves every voice exactly as mixing does, block after block:
// the one rule that makes the length and the seeks exact.
TEST(Seek, SkippedBlocksLeaveTheVoicesAsMixedBlocksDo) {
    for (int channels : {1, 8, 32}) {
        for (bool linear : {true, false}) {
            XmModuleDesc desc = test_module_busy(channels);
            desc.linear = linear;
            Song* song = song_load_from_memory(xm_write(desc));
            ASSERT_NE(song, nullptr);
            auto mixed = std::make_unique<Playback>();
            auto skipped = std::make_unique<Playback>();
            playback_start(mixed.get(), song);
            playback_start(skipped.get(), song);
            alignas(16) static float mix[block_frames * 2];
            static int16_t pcm[block_frames * 2];
            for (int b = 0; b < 900; ++b) {
                const BlockInfo a = fill_block(*mixed, mixer_kernel_widest(), mix, pcm);
                const BlockInfo s = skip_block(*skipped);
                ASSERT_EQ(a.order, s.order);
                ASSERT_EQ(a.row, s.row);
                for (int k = 0; k < voice_count; ++k) {
                    const Voice& v = mixed->voices[k];
                    const Voice& w = skipped->voices[k];
                    ASSERT_TRUE(v.sample == w.sample && v.position == w.position &&
                                v.position_frac == w.position_frac && v.direction == w.direction &&
                                v.ramp_left == w.ramp_left && v.ramp_gain_left == w.ramp_gain_left &&
                                v.ramp_gain_right == w.ramp_gain_right &&
                                std::memcmp(&v.ramp_step_left, &w.ramp_step_left, sizeof(float)) == 0 &&
                                std::memcmp(&v.ramp_step_right, &w.ramp_step_right, sizeof(float)) == 0 &&
                                v.last_gain_left == w.last_gain_left && v.ramp_note == w.ramp_note)
                        << channels << " channels, block " << b << ", voice " << k;
                }
                ASSERT_EQ(mixed->samples_left_in_tick, skipped->samples_left_in_tick);
            }
            song_release(song);
        }
    }
}

TEST(Seek, WriterSongsSeekToTheBlocksOfTheRender) {
    const std::pair<const char*, XmModuleDesc> songs[] = {
        {"busy, 32 channels", test_module_busy(32)},
        {"corners, linear", test_module_corners(true)},
        {"corners, Amiga periods", test_module_corners(false)},
    };
    for (const auto& [name, desc] : songs) {
        Song* song = song_load_from_memory(xm_write(desc));
        ASSERT_NE(song, nullptr) << name;
        check_seeks(song, name);
        song_release(song);
    }
}

TEST(Seek, RealSongsSeekToTheBlocksOfTheRender) {
    if (!std::getenv("WQ_REAL_MODULES")) GTEST_SKIP() << "WQ_REAL_MODULES names no folder of real songs";
    int found = 0;
    // Songs with tempo and speed changes (none of the real songs has a pattern loop; the
    // writer's busy song has them).
    for (const char* file : {"clanlib-doc__clanbeat.xm", "heroes-sound-tracks__heroes07.xm",
                             "heroes-sound-tracks__intro.xm", "pekka-kana-2-data__hiscore.xm",
                             "vodovod__walk.xm"}) {
        const auto path = real_module(file);
        if (!std::filesystem::exists(path)) continue;
        ++found;
        Song* song = song_load_file(path.c_str()).song;
        ASSERT_NE(song, nullptr) << file;
        check_seeks(song, file);
        song_release(song);
    }
    if (found == 0) GTEST_SKIP() << "none of the chosen real songs in WQ_REAL_MODULES";
}

TEST(Seek, RowNeverPlayedLeavesTheRendererWhereItWas) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(4)));
    ASSERT_NE(song, nullptr);
    auto renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*renderer, song).ok());
    for (int b = 0; b < 7; ++b) renderer_next_block(*renderer, nullptr, nullptr);
    EXPECT_FALSE(renderer_seek_row(*renderer, 200, 0));
    EXPECT_FALSE(renderer_seek_row(*renderer, 0, 250));
    EXPECT_EQ(renderer_position(*renderer).block, 7);
    // What the order list or its patterns cannot hold is refused before a single tick is
    // stepped; a row the song skips is refused only after the pass (the stepped copy moved).
    struct Case {
        int32_t order, row;
        bool at_once;
    };
    for (const Case& c : {Case{song->song_length, 0, true}, Case{-1, 0, true}, Case{255, 0, true},
                          Case{0, -1, true}, Case{0, 256, true}, Case{0, 63, false}}) {
        auto play = std::make_unique<Playback>();
        playback_start(play.get(), song);
        BlockInfo before{};
        EXPECT_EQ(song_pass_seek_row(*play, c.order, c.row, before), -1) << c.order << ":" << c.row;
        EXPECT_EQ(play->next_row == -1 && play->tick == 0, c.at_once) << c.order << ":" << c.row;
    }
    renderer_seek_time(*renderer, -5.0);
    EXPECT_EQ(renderer_position(*renderer).block, 0);
    song_release(song);
}

}  // namespace
