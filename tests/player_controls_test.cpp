// A Player's controls on the test output: a seek, a pause or a mute refills the ring from
// the fourth block after the one heard, and the blocks before it stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "platform/audio_output_test.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

using Block = std::vector<int16_t>;

class PlayerControls : public ::testing::Test {
protected:
    void SetUp() override {
        audio_output_test_reset(device);
        song = song_load_from_memory(xm_write(test_module_busy(8)));
        ASSERT_NE(song, nullptr);
        player = player_create(audio_output_test(device));
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player_start(*player, song).ok());
        ASSERT_TRUE(audio_output_test_wait_idle(device));
        // Ten blocks heard: the ring holds song blocks 10..109.
        poll_at(10);
    }
    void TearDown() override {
        player_destroy(player);
        song_release(song);
    }
    // One poll of the mixer thread with the device at the start of ring block `block`.
    void poll_at(int64_t block) {
        audio_output_test_set_position(device, static_cast<uint64_t>(block) * block_bytes);
        ASSERT_TRUE(audio_output_test_step(device));
    }
    Block ring_block(int32_t b) {
        const int16_t* ring = audio_output_test_state(device).ring;
        const int16_t* at = ring + static_cast<size_t>(b % block_count) * block_frames * 2;
        return Block(at, at + block_frames * 2);
    }
    // The continuous render from block `first` on, `count` blocks; or from a renderer.
    static std::vector<Block> rendered(Renderer& r, int64_t count) {
        std::vector<Block> blocks;
        for (int64_t i = 0; i < count; ++i) {
            Block b(block_frames * 2);
            renderer_next_block(r, b.data(), nullptr);
            blocks.push_back(b);
        }
        return blocks;
    }
    std::vector<Block> rendered_from(int64_t first, int64_t count) {
        auto r = std::make_unique<Renderer>();
        EXPECT_TRUE(renderer_start(*r, song).ok());
        rendered(*r, first);
        return rendered(*r, count);
    }
    AudioOutputTest device;
    Song* song = nullptr;
    Player* player = nullptr;
};

TEST_F(PlayerControls, SeekRefillsWithTheRendersBlocksFromThere) {
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, song).ok());
    ASSERT_TRUE(renderer_seek_row(*r, 2, 0));
    const int64_t target = renderer_position(*r).block;
    const std::vector<Block> after = rendered(*r, 95);
    const std::vector<Block> before = rendered_from(11, 4);

    ASSERT_TRUE(player_seek_row(*player, 2, 0));
    poll_at(11);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ring_block(11 + i), before[i]) << "block " << 11 + i << " was heard";
    for (int32_t i = 0; i < 95; ++i) ASSERT_EQ(ring_block(15 + i), after[i]) << "block " << target + i;
    poll_at(16);
    const PlayerStatus status = player_status(*player);
    EXPECT_EQ(status.song_block, target + 1);
    EXPECT_EQ(status.order, 2);
    EXPECT_FALSE(status.paused);
}

TEST_F(PlayerControls, PauseHoldsThePlaceAndResumeGoesOnFromIt) {
    ASSERT_TRUE(player_set_paused(*player, true));
    poll_at(11);
    const Block silence(block_frames * 2, 0);
    for (int32_t i = 15; i < 111; ++i) ASSERT_EQ(ring_block(i), silence) << "ring block " << i % block_count;
    poll_at(20);
    const PlayerStatus held = player_status(*player);
    EXPECT_TRUE(held.paused);
    EXPECT_EQ(held.song_block, 15);   // the song stopped before its block 15
    EXPECT_EQ(held.voices, 0);

    ASSERT_TRUE(player_set_paused(*player, false));
    poll_at(21);
    const std::vector<Block> after = rendered_from(15, 90);
    for (int32_t i = 0; i < 90; ++i) ASSERT_EQ(ring_block(25 + i), after[i]) << "song block " << 15 + i;
}

TEST_F(PlayerControls, MutedChannelsFallSilentAndShowNoLevel) {
    player_set_levels(*player, true);
    ASSERT_TRUE(player_set_muted_channels(*player, 0xFF));
    EXPECT_EQ(player_muted_channels(*player), 0xFFu);
    poll_at(11);
    // After the ramps of the next tick, nothing is heard.
    const Block silence(block_frames * 2, 0);
    for (int32_t i = 18; i < 100; ++i) ASSERT_EQ(ring_block(i), silence) << "ring block " << i;
    poll_at(30);
    PlayerStatus status = player_status(*player);
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(status.levels[c], 0) << "channel " << c;

    // One channel back: it is heard and has a level, the others stay silent.
    ASSERT_TRUE(player_set_muted_channels(*player, 0xFE));
    poll_at(31);
    bool heard = false;
    for (int32_t i = 40; i < 100 && !heard; ++i) heard = ring_block(i) != silence;
    EXPECT_TRUE(heard);
    int32_t loud = 0;
    for (int32_t b = 40; b < 100; ++b) {
        poll_at(b);
        status = player_status(*player);
        for (int32_t c = 1; c < 8; ++c) ASSERT_EQ(status.levels[c], 0) << "channel " << c << " block " << b;
        loud = std::max<int32_t>(loud, status.levels[0]);
    }
    EXPECT_GT(loud, 0);
}

// Controls close together: each goes back into blocks the one before it refilled, the
// third into the same group of blocks as the second, so the states saved must bring the
// song to the same place as one render with the same changes.
TEST_F(PlayerControls, ControlsInQuickSuccessionRefillAsOneRenderWould) {
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, song).ok());
    rendered(*r, 15);
    r->playback.muted_channels = 0x0F;
    const std::vector<Block> muted = rendered(*r, 2);     // song blocks 15 and 16
    r->playback.muted_channels = 0;
    const std::vector<Block> unmuted = rendered(*r, 2);   // 17 and 18, then a pause
    const std::vector<Block> resumed = rendered(*r, 90);  // 19 on

    ASSERT_TRUE(player_set_muted_channels(*player, 0x0F));
    poll_at(11);
    ASSERT_TRUE(player_set_muted_channels(*player, 0));
    poll_at(13);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(ring_block(15 + i), muted[i]) << "block " << 15 + i;
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(ring_block(17 + i), unmuted[i]) << "block " << 17 + i;
    ASSERT_TRUE(player_set_paused(*player, true));
    poll_at(15);
    ASSERT_TRUE(player_set_paused(*player, false));
    poll_at(20);
    const Block silence(block_frames * 2, 0);
    for (int32_t i = 20; i < 24; ++i) EXPECT_EQ(ring_block(i), silence) << "block " << i;
    for (int32_t i = 0; i < 90; ++i) ASSERT_EQ(ring_block(24 + i), resumed[i]) << "song block " << 19 + i;
}

// The end: from the song's block set on, silence with the song held there, as a pause;
// moved away again (or set before a start), the blocks are the render's.
TEST_F(PlayerControls, EndHoldsTheSongAndMovingItPlaysOn) {
    const Block silence(block_frames * 2, 0);
    const std::vector<Block> render = rendered_from(0, 120);
    ASSERT_TRUE(player_set_end_block(*player, 20));
    EXPECT_EQ(player_end_block(*player), 20);
    poll_at(11);
    for (int32_t i = 15; i < 20; ++i) EXPECT_EQ(ring_block(i), render[i]) << "block " << i;
    for (int32_t i = 20; i < 111; ++i) ASSERT_EQ(ring_block(i), silence) << "block " << i;
    poll_at(25);
    const PlayerStatus held = player_status(*player);
    EXPECT_TRUE(held.ended);
    EXPECT_FALSE(held.paused);
    EXPECT_EQ(held.song_block, 20);
    EXPECT_EQ(held.voices, 0);

    ASSERT_TRUE(player_set_end_block(*player, -1));
    poll_at(26);
    for (int32_t i = 0; i < 90; ++i) ASSERT_EQ(ring_block(30 + i), render[20 + i]) << "song block " << 20 + i;
    poll_at(31);
    EXPECT_FALSE(player_status(*player).ended);

    // Kept across a start: the prefill already stops there.
    player_stop(*player);
    EXPECT_FALSE(player_set_end_block(*player, 5));
    audio_output_test_reset(device);
    ASSERT_TRUE(player_start(*player, song).ok());
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ring_block(i), render[i]) << "block " << i;
    for (int32_t i = 5; i < block_count; ++i) ASSERT_EQ(ring_block(i), silence) << "block " << i;
}

// What each channel plays, per block: the channel view a render has after the same block.
TEST_F(PlayerControls, StatusShowsEachChannelAsTheRenderHasIt) {
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, song).ok());
    int32_t notes = 0;
    for (int64_t b = 0; b < 60; ++b) {
        renderer_next_block(*r, nullptr, nullptr);
        if (b < 10) continue;
        poll_at(b);
        const PlayerStatus status = player_status(*player);
        for (int32_t c = 0; c < max_channels; ++c) {
            const ChannelView want = channel_view(r->playback, c);
            const ChannelView& got = status.channels[c];
            ASSERT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "block " << b << " channel " << c;
            if (got.note != 0) {
                ++notes;
                EXPECT_LE(got.note, 96);
                EXPECT_GE(got.instrument, 1);
            }
            if (c >= 8) {
                EXPECT_EQ(got.note | got.instrument | got.volume | got.panning, 0) << "no such channel";
            }
        }
    }
    EXPECT_GT(notes, 0);
}

}  // namespace
