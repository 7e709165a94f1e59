// Offline rendering: the same blocks as playback, and the end of a song played once through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/render.h"
#include "platform/audio_output_test.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

std::vector<int16_t> render_blocks(Song* song, int blocks, std::vector<BlockInfo>* infos = nullptr) {
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * block_frames * 2);
    if (!render_start(song)) return {};
    for (int b = 0; b < blocks; ++b) {
        BlockInfo info{};
        render_next_block(&pcm[static_cast<size_t>(b) * block_frames * 2], &info);
        if (infos) infos->push_back(info);
    }
    render_stop();
    return pcm;
}

TEST(Render, FirstHundredBlocksAreWhatThePrefillPutsInTheRing) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(8)));
    ASSERT_NE(song, nullptr);
    std::vector<BlockInfo> infos;
    const std::vector<int16_t> rendered = render_blocks(song, 100, &infos);
    ASSERT_EQ(rendered.size(), static_cast<size_t>(ring_frames) * 2);
    bool audible = false;
    for (int16_t v : rendered) audible = audible || v != 0;
    EXPECT_TRUE(audible);

    audio_output_test_reset();
    player_set_output(audio_output_test());
    ASSERT_TRUE(player_start(song));
    const AudioOutputTestState device = audio_output_test_state();
    ASSERT_EQ(device.ring_bytes, static_cast<uint32_t>(ring_bytes));
    EXPECT_EQ(std::memcmp(device.ring, rendered.data(), device.ring_bytes), 0);
    for (int b = 0; b < 100; ++b) {
        const BlockInfo info = player.block_table[b].load();
        EXPECT_EQ(info.order, infos[b].order) << "block " << b;
        EXPECT_EQ(info.row, infos[b].row) << "block " << b;
    }
    song_free(song);
    player_set_output(nullptr);
}

TEST(Render, TwoRendersAreIdenticalAndStopRestoresNothingPlaying) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(4)));
    ASSERT_NE(song, nullptr);
    const std::vector<int16_t> first = render_blocks(song, 150);
    const std::vector<int16_t> second = render_blocks(song, 150);
    EXPECT_EQ(first, second);
    EXPECT_EQ(player.playback.song, nullptr);
    EXPECT_EQ(player.block_table, nullptr);
    song_free(song);
}

// Playback never writes the loaded song: E5y's finetune and H's memory live in the playback
// record, so every start plays the song from its beginning exactly as the first one did.
TEST(Render, EveryStartPlaysTheSongAsTheFirstDid) {
    XmModuleDesc desc;
    desc.channels = 1;
    desc.instruments = {xm_instrument(xm_sample_8bit({0, 60, 100, 60, 0, -60, -100, -60}, XmLoop::forward, 0, 8))};
    desc.patterns = {xm_pattern_from_text(1, {"C-4 01 .. H00", "C-4 01 .. E5F", "C-4 01 .. H02", "C-4 01 .. ..."}, 4)};
    Song* song = song_load_from_memory(xm_write(desc));
    ASSERT_NE(song, nullptr);
    const std::vector<int16_t> first = render_blocks(song, 100);
    EXPECT_EQ(render_blocks(song, 100), first);

    audio_output_test_reset();
    player_set_output(audio_output_test());
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(player_start(song));
        const AudioOutputTestState device = audio_output_test_state();
        ASSERT_EQ(device.ring_bytes, static_cast<uint32_t>(ring_bytes));
        EXPECT_EQ(std::memcmp(device.ring, first.data(), device.ring_bytes), 0) << "start " << start;
        player_stop(song);
    }
    song_free(song);
    player_set_output(nullptr);
}

TEST(Render, NothingRendersWithoutAStartOrAfterTheSongIsFreed) {
    int16_t pcm[4] = {5, 5, 5, 5};
    BlockInfo info{7, 7};
    EXPECT_FALSE(render_start(nullptr));
    render_next_block(pcm, &info);
    EXPECT_EQ(pcm[0], 5);
    EXPECT_EQ(info.order, 7);

    Song* song = song_load_from_memory(xm_write(test_module_busy(1)));
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(render_start(song));
    song_free(song);   // stops the render's state with the song
    render_next_block(pcm, &info);
    EXPECT_EQ(pcm[0], 5);
    render_stop();
}

// Speed 6 at 125 BPM: a row is 5292 frames, so row start n falls in block n * 5292 / block_frames.
int block_of_row_start(int n) { return n * 5292 / block_frames; }

TEST(Render, SongReturnsAtTheFirstRowPlayedAgain) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        std::vector<std::vector<std::string>> patterns;   // 4 rows each
        int returning_row_start;                           // 0-based count of row starts
    };
    const Case cases[] = {
        {"wrap at the end of the orders", {0, 1}, {{}, {}}, 8},
        {"pattern loop repeats do not count", {0}, {{"... .. .. E60", "... .. .. E62"}}, 8},
        {"backward jump", {0, 1}, {{}, {"", "", "... .. .. B00"}}, 7},
        {"break to a row already played", {0, 1}, {{}, {"... .. .. D02", "", ""}}, 5},
        {"jump to the same order", {0}, {{"", "... .. .. B00"}}, 2},
    };
    for (const Case& c : cases) {
        XmModuleDesc desc;
        desc.channels = 1;
        desc.orders = c.orders;
        for (const auto& rows : c.patterns) desc.patterns.push_back(xm_pattern_from_text(1, rows, 4));
        Song* song = song_load_from_memory(xm_write(desc));
        ASSERT_NE(song, nullptr) << c.name;
        ASSERT_TRUE(render_start(song));
        const int expected = block_of_row_start(c.returning_row_start);
        int returned_at = -1;
        for (int b = 0; b < 200 && returned_at < 0; ++b) {
            render_next_block(nullptr, nullptr);
            if (render_song_returned()) returned_at = b;
        }
        EXPECT_EQ(returned_at, expected) << c.name;
        render_stop();
        song_free(song);
    }
}

// Songs whose jumps, breaks and pattern loops cycle for ever (found by a generator of such
// songs): a song comes back when it is in a state it has been in, whatever rows its loops
// went through on the way.
TEST(Render, EndlessCyclesOfJumpsAndPatternLoopsEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        std::vector<std::vector<std::string>> patterns;
    };
    const Case cases[] = {
        {"a break back into a pattern loop",
         {0},
         {{"... .. .. E62 | ... .. .. ...", "... .. .. E62 | ... .. .. ...",
           "... .. .. ... | ... .. .. B00", "... .. .. E63 | ... .. .. E60",
           "... .. .. D03 | ... .. .. ..."}}},
        {"loops in two orders with jumps between",
         {0, 1},
         {{"... .. .. ... | ... .. .. E62", "", "... .. .. ... | ... .. .. E61"},
          {"", "", "", "... .. .. E62", "... .. .. E62"}}},
    };
    for (const Case& c : cases) {
        XmModuleDesc desc;
        desc.channels = 2;
        desc.orders = c.orders;
        for (const auto& rows : c.patterns)
            desc.patterns.push_back(xm_pattern_from_text(2, rows, static_cast<uint16_t>(rows.size())));
        Song* song = song_load_from_memory(xm_write(desc));
        ASSERT_NE(song, nullptr) << c.name;
        ASSERT_TRUE(render_start(song));
        bool returned = false;
        for (int b = 0; b < 2000 && !returned; ++b) {
            render_next_block(nullptr, nullptr);
            returned = render_song_returned();
        }
        EXPECT_TRUE(returned) << c.name;
        render_stop();
        song_free(song);
    }
}

// Rows are counted in full: a pattern of 300 rows plays all of them before it comes back.
TEST(Render, LongPatternsPlayToTheirLastRow) {
    XmModuleDesc desc;
    desc.channels = 1;
    desc.patterns = {xm_pattern_from_text(1, {}, 300)};
    Song* song = song_load_from_memory(xm_write(desc));
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(render_start(song));
    int returned_at = -1;
    for (int b = 0; b < 2000 && returned_at < 0; ++b) {
        render_next_block(nullptr, nullptr);
        if (render_song_returned()) returned_at = b;
    }
    EXPECT_EQ(returned_at, block_of_row_start(300));
    render_stop();
    song_free(song);
}

}  // namespace
