// Two players in one process, each on a test device of its own: their mixer threads poll
// at once, and what one is told (a pause, a mute, a stop) leaves the other's blocks as a
// render of its own song gives them. Meant for ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstdint>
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

struct Side {
    AudioOutputTest device;
    Song* song = nullptr;
    Player* player = nullptr;
    std::vector<Block> render;   // the song's first blocks, rendered offline

    Block ring_block(int64_t b) {
        const int16_t* at = audio_output_test_state(device).ring + static_cast<size_t>(b % block_count) * block_frames * 2;
        return Block(at, at + block_frames * 2);
    }
};

class TwoPlayerThreads : public ::testing::Test {
protected:
    void SetUp() override {
        start(a, test_module_busy(8));
        start(b, test_module_corners(true));
    }
    void TearDown() override {
        for (Side* s : {&a, &b}) {
            player_destroy(s->player);
            song_release(s->song);
        }
    }
    static void start(Side& s, const XmModuleDesc& desc) {
        s.song = song_load_from_memory(xm_write(desc));
        ASSERT_NE(s.song, nullptr);
        auto r = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer_start(*r, s.song).ok());
        for (int i = 0; i < 200; ++i) {
            Block block(block_frames * 2);
            renderer_next_block(*r, block.data(), nullptr);
            s.render.push_back(block);
        }
        s.player = player_create(audio_output_test(s.device));
        ASSERT_NE(s.player, nullptr);
        ASSERT_TRUE(player_start(*s.player, s.song).ok());
        ASSERT_TRUE(audio_output_test_wait_idle(s.device));
    }
    // Both mixer threads take one poll at the same time, each device at the start of a
    // block of its own.
    void poll_both(int64_t block_a, int64_t block_b) {
        audio_output_test_set_position(a.device, static_cast<uint64_t>(block_a) * block_bytes);
        audio_output_test_set_position(b.device, static_cast<uint64_t>(block_b) * block_bytes);
        ASSERT_TRUE(audio_output_test_release(a.device));
        ASSERT_TRUE(audio_output_test_release(b.device));
        ASSERT_TRUE(audio_output_test_wait_idle(a.device));
        ASSERT_TRUE(audio_output_test_wait_idle(b.device));
    }
    Side a, b;
};

TEST_F(TwoPlayerThreads, EachPlaysItsOwnSongOnItsOwnDevice) {
    EXPECT_NE(audio_output_test_state(a.device).ring, audio_output_test_state(b.device).ring);
    poll_both(30, 60);
    poll_both(50, 130);   // b goes round its ring more than once
    EXPECT_EQ(player_position(*a.player).block, 50);
    EXPECT_EQ(player_position(*b.player).block, 130);
    for (int64_t i = 50; i < 150; ++i) ASSERT_EQ(a.ring_block(i), a.render[i]) << "a's block " << i;
    for (int64_t i = 130; i < 200; ++i) ASSERT_EQ(b.ring_block(i), b.render[i]) << "b's block " << i;
}

TEST_F(TwoPlayerThreads, PauseMuteAndStopOfOneLeaveTheOther) {
    const Block silence(block_frames * 2, 0);
    poll_both(10, 30);
    // a paused: silence from its 5th block after the one heard; b plays on as rendered.
    ASSERT_TRUE(player_set_paused(*a.player, true));
    poll_both(11, 70);
    for (int64_t i = 11; i < 15; ++i) EXPECT_EQ(a.ring_block(i), a.render[i]) << "a's block " << i;
    for (int64_t i = 15; i < 111; ++i) ASSERT_EQ(a.ring_block(i), silence) << "a's block " << i;
    for (int64_t i = 70; i < 170; ++i) ASSERT_EQ(b.ring_block(i), b.render[i]) << "b's block " << i;

    // a resumed where it held, b muted.
    ASSERT_TRUE(player_set_paused(*a.player, false));
    ASSERT_TRUE(player_set_muted_channels(*b.player, ~0u));
    poll_both(21, 71);
    for (int64_t i = 0; i < 90; ++i) ASSERT_EQ(a.ring_block(25 + i), a.render[15 + i]) << "a's song block " << 15 + i;
    for (int64_t i = 71; i < 75; ++i) EXPECT_EQ(b.ring_block(i), b.render[i]) << "b's block " << i;
    for (int64_t i = 80; i < 170; ++i) ASSERT_EQ(b.ring_block(i), silence) << "b's block " << i;

    // a stopped: its device closes, b's stays open and its thread goes on polling.
    player_stop(*a.player);
    EXPECT_FALSE(audio_output_test_state(a.device).open);
    EXPECT_TRUE(audio_output_test_state(b.device).open);
    ASSERT_TRUE(player_set_muted_channels(*b.player, 0));
    audio_output_test_set_position(b.device, static_cast<uint64_t>(90) * block_bytes);
    ASSERT_TRUE(audio_output_test_step(b.device));
    EXPECT_EQ(player_position(*b.player).block, 90);
    bool heard = false;
    for (int64_t i = 100; i < 190 && !heard; ++i) heard = b.ring_block(i) != silence;
    EXPECT_TRUE(heard);
}

}  // namespace
