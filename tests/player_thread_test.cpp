// The mixer thread against the main thread, meant for ThreadSanitizer: the main thread reads
// positions and stops playback while the mixer thread refills blocks.
#include <gtest/gtest.h>

#include "audio/player.h"
#include "audio/player_state.h"
#include "platform/audio_output_test.h"
#include "support/counting_song.h"
#include "support/memory_stream.h"
#include "support/player_fixture.h"

namespace {

class PlayerThread : public PlayerFixture {
protected:
    // Reads the reported position while the mixer thread takes one poll at `bytes`.
    void read_while_refilling(uint64_t bytes) {
        audio_output_test_set_position(device, bytes);
        ASSERT_TRUE(audio_output_test_release(device));
        for (int i = 0; i < 2000; ++i) {
            EXPECT_LE(player_get_order(&song), 255);
            EXPECT_LE(player_get_row(&song), 255);
        }
        ASSERT_TRUE(audio_output_test_wait_idle(device));
    }
};

TEST_F(PlayerThread, StartPlayStopRestartStop) {
    for (int round = 0; round < 2; ++round) {
        audio_output_test_set_position(device, 0);
        ASSERT_TRUE(player_start(&song));
        ASSERT_TRUE(audio_output_test_wait_idle(device));
        read_while_refilling(block_bytes * 10);
        read_while_refilling(block_bytes * 60);
        read_while_refilling(block_bytes * 120);   // around the ring
        EXPECT_EQ(player.playing_block.load(), 20);
        EXPECT_EQ(player.next_block_to_fill, 20);
        EXPECT_EQ(ticks(), counting_ticks_through_block(99 + 120));
        player_stop(player);
        EXPECT_FALSE(player.mixer_thread.valid);
        EXPECT_EQ(player.buffers, nullptr);
    }
}

TEST_F(PlayerThread, StopWhileTheThreadRefillsALongStretch) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    audio_output_test_set_position(device, block_bytes * 99);
    ASSERT_TRUE(audio_output_test_release(device));
    // The stop may find the thread before, inside or after its refills; in each case it
    // must wait for the thread to end before releasing anything.
    player_stop(player);
    EXPECT_FALSE(player.mixer_thread.valid);
    EXPECT_EQ(player.buffers, nullptr);
    EXPECT_FALSE(audio_output_test_state(device).open);
}

TEST_F(PlayerThread, RestartWhilePlayingStopsTheOldThreadFirst) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    audio_output_test_set_position(device, block_bytes * 50);
    ASSERT_TRUE(audio_output_test_release(device));
    audio_output_test_set_position(device, 0);
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    EXPECT_EQ(player.next_block_to_fill, 0);
    EXPECT_EQ(player.playing_block.load(), 0);
    EXPECT_EQ(audio_output_test_state(device).close_calls, 1);
}

}  // namespace
