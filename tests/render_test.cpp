// Offline rendering: the same blocks as playback, frames in any number, and the end of a
// song played once through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/pcm.h"
#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/process_player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "platform/audio_output_test.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

std::vector<int16_t> render_blocks(Song* song, int blocks, std::vector<BlockInfo>* infos = nullptr) {
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * block_frames * 2);
    auto r = std::make_unique<Renderer>();
    if (!renderer_start(*r, song).ok()) return {};
    for (int b = 0; b < blocks; ++b) {
        const BlockInfo info = renderer_next_block(*r, &pcm[static_cast<size_t>(b) * block_frames * 2], nullptr);
        if (infos) infos->push_back(info);
    }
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

    AudioOutputTest device;
    process_player_set_output(audio_output_test(device));
    ASSERT_TRUE(player_start(song));
    const AudioOutputTestState seen = audio_output_test_state(device);
    ASSERT_EQ(seen.ring_bytes, static_cast<uint32_t>(ring_bytes));
    EXPECT_EQ(std::memcmp(seen.ring, rendered.data(), seen.ring_bytes), 0);
    for (int b = 0; b < 100; ++b) {
        const BlockInfo info = process_player().buffers->block_table[b].load();
        EXPECT_EQ(info.order, infos[b].order) << "block " << b;
        EXPECT_EQ(info.row, infos[b].row) << "block " << b;
    }
    song_free(song);
    process_player_set_output(nullptr);
}

TEST(Render, TwoRendersAreIdenticalAndLeaveThePlayerAlone) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(4)));
    ASSERT_NE(song, nullptr);
    const std::vector<int16_t> first = render_blocks(song, 150);
    const std::vector<int16_t> second = render_blocks(song, 150);
    EXPECT_EQ(first, second);
    EXPECT_EQ(process_player().playback.song, nullptr);
    EXPECT_EQ(process_player().buffers, nullptr);
    song_free(song);
}

// Frames in any number continue the block stream: the same 16-bit values, and the floats
// they were converted from.
TEST(Render, FramesInAnyNumberAreTheBlocksInOrder) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(8)));
    ASSERT_NE(song, nullptr);
    auto blocks = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*blocks, song).ok());
    constexpr int total_blocks = 12;
    std::vector<int16_t> pcm(static_cast<size_t>(total_blocks) * block_frames * 2);
    std::vector<float> mix(pcm.size());
    for (int b = 0; b < total_blocks; ++b)
        renderer_next_block(*blocks, &pcm[static_cast<size_t>(b) * block_frames * 2],
                            &mix[static_cast<size_t>(b) * block_frames * 2]);

    auto frames = std::make_unique<Renderer>();
    auto floats = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*frames, song).ok());
    ASSERT_TRUE(renderer_start(*floats, song).ok());
    std::vector<int16_t> got(pcm.size());
    std::vector<float> got_mix(pcm.size());
    const int32_t pieces[] = {1, 883, 884, 885, 7, 1000, 2000, 3};
    size_t at = 0;
    for (int i = 0; at < got.size() / 2; ++i) {
        const int32_t n = std::min<int32_t>(pieces[i % 8], static_cast<int32_t>(got.size() / 2 - at));
        ASSERT_EQ(renderer_read_pcm16(*frames, &got[at * 2], n), n);
        ASSERT_EQ(renderer_read_float(*floats, &got_mix[at * 2], n), n);
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(got, pcm);
    EXPECT_EQ(std::memcmp(got_mix.data(), mix.data(), mix.size() * sizeof(float)), 0);
    std::vector<int16_t> converted(pcm.size());
    float_to_pcm16(converted.data(), mix.data(), static_cast<int32_t>(mix.size() / 2));
    EXPECT_EQ(converted, pcm);
    EXPECT_EQ(renderer_position(*frames).block, total_blocks);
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

    AudioOutputTest device;
    process_player_set_output(audio_output_test(device));
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(player_start(song));
        const AudioOutputTestState seen = audio_output_test_state(device);
        ASSERT_EQ(seen.ring_bytes, static_cast<uint32_t>(ring_bytes));
        EXPECT_EQ(std::memcmp(seen.ring, first.data(), seen.ring_bytes), 0) << "start " << start;
        player_stop(process_player());
    }
    song_free(song);
    process_player_set_output(nullptr);
}

TEST(Render, StartErrorsAndSilenceWithoutASong) {
    auto r = std::make_unique<Renderer>();
    const StartResult none = renderer_start(*r, nullptr);
    EXPECT_EQ(none.reason, StartError::no_song);
    EXPECT_STREQ(none.text, "no song");
    std::vector<int16_t> pcm(block_frames * 2, 5);
    const BlockInfo info = renderer_next_block(*r, pcm.data(), nullptr);
    EXPECT_EQ(pcm, std::vector<int16_t>(block_frames * 2, 0));
    EXPECT_EQ(info.order, 0);
    EXPECT_EQ(renderer_read_pcm16(*r, pcm.data(), 10), 0);
    EXPECT_FALSE(renderer_seek_row(*r, 0, 0));

    Song wide{};
    wide.channel_count = 33;
    const StartResult too_wide = renderer_start(*r, &wide);
    EXPECT_EQ(too_wide.reason, StartError::too_many_channels);
    EXPECT_STREQ(too_wide.text, "too many channels: 33 (this player plays 1 to 32)");
}

// Speed 6 at 125 BPM: a row is 5292 frames, so row start n falls in block n * 5292 / block_frames.
int block_of_row_start(int n) { return n * 5292 / block_frames; }

TEST(Render, SongReturnsAtTheFirstRowPlayedAgain) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        std::vector<std::vector<std::string>> patterns;   // 4 rows each
        int64_t blocks;                                    // through the block of the return
    };
    // Rows 0..6 at speed 6 and 125 BPM, then row 7 at speed 5 (5 x 882 frames) or at 240 BPM
    // (6 x 459 frames).
    const int64_t after_speed_5 = (7 * 5292 + 5 * 882) / block_frames + 1;
    const int64_t after_240_bpm = (7 * 5292 + 6 * 459) / block_frames + 1;
    const Case cases[] = {
        {"wrap at the end of the orders", {0, 1}, {{}, {}}, block_of_row_start(8) + 1},
        {"pattern loop repeats do not count", {0}, {{"... .. .. E60", "... .. .. E62"}}, block_of_row_start(8) + 1},
        {"backward jump", {0, 1}, {{}, {"", "", "... .. .. B00"}}, block_of_row_start(7) + 1},
        {"break to a row already played", {0, 1}, {{}, {"... .. .. D02", "", ""}}, block_of_row_start(5) + 1},
        {"jump to the same order", {0}, {{"", "... .. .. B00"}}, block_of_row_start(2) + 1},
        // A song that fades out, slows down or gets louder and jumps back has still come back:
        // only the rows decide.
        {"global volume slid down", {0, 1}, {{}, {"... .. .. H01"}}, block_of_row_start(8) + 1},
        {"global volume set", {0, 1}, {{}, {"", "", "", "... .. .. G20"}}, block_of_row_start(8) + 1},
        {"speed changed", {0, 1}, {{}, {"", "", "", "... .. .. F05"}}, after_speed_5},
        {"tempo changed", {0, 1}, {{}, {"", "", "", "... .. .. FF0"}}, after_240_bpm},
    };
    for (const Case& c : cases) {
        XmModuleDesc desc;
        desc.channels = 1;
        desc.orders = c.orders;
        for (const auto& rows : c.patterns) desc.patterns.push_back(xm_pattern_from_text(1, rows, 4));
        Song* song = song_load_from_memory(xm_write(desc));
        ASSERT_NE(song, nullptr) << c.name;
        const SongLength length = song_length(song);
        EXPECT_TRUE(length.returned) << c.name;
        // One pass ends with the block that holds the return.
        EXPECT_EQ(length.blocks, c.blocks) << c.name;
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
        const SongLength length = song_length(song);
        EXPECT_TRUE(length.returned) << c.name;
        EXPECT_LT(length.blocks, 2000) << c.name;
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
    const SongLength length = song_length(song);
    EXPECT_TRUE(length.returned);
    EXPECT_EQ(length.blocks, block_of_row_start(300) + 1);
    song_free(song);
}

}  // namespace
