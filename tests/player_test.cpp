// Player start/stop, the block ring, position reporting and PCM conversion, with the test
// output device: the tests set the play position and let the mixer thread poll once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/pcm.h"
#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/renderer.h"
#include <memory>
#include "module/stream.h"
#include "platform/audio_output_test.h"
#include "support/counting_song.h"
#include "support/memory_stream.h"
#include "support/player_fixture.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

// Ticks the counting song has begun once block b is filled: ticks_through_block(99) is 101 after
// the prefill, and it rises as further blocks are refilled.
int ticks_through_block(int b) { return counting_ticks_through_block(b); }

// Device byte count at which block b begins, b * block_bytes; for block 2 that is 3536 * 2 = 7072.
uint32_t bytes_for_block(int b) { return static_cast<uint32_t>(b * block_bytes); }

using PlayerTest = PlayerFixture;

// The prefill renders all 100 blocks before play starts, hands the device a single ring of 353600
// bytes (88400 frames of two 16-bit samples) and records every block's order and row.
TEST_F(PlayerTest, StartPrefillsTheWholeRing) {
    ASSERT_TRUE(player_start(&song));
    // The mix buffer must sit on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(player.mix_buffer) % 16, 0u);

    const AudioOutputTestState seen = audio_output_test_state(device);
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(seen.play_calls, 1);
    EXPECT_EQ(seen.ring, player.buffers->pcm_ring);
    EXPECT_EQ(seen.ring_bytes, 353600u);

    // 100 blocks and no more: the ring's 88400 frames hold 101 ticks of 882 frames.
    EXPECT_EQ(player.next_block_to_fill, 0);
    // The 101st tick began inside block 99: 101 * 882 = 89082 frames, so 89082 - 88400 = 682 of
    // its frames are still to come.
    EXPECT_EQ(ticks(), ticks_through_block(99));
    EXPECT_EQ(ticks(), 101);
    // The tick that straddles the last block continues in the next fill.
    EXPECT_EQ(player.playback.samples_left_in_tick, 101 * 882 - ring_frames);

    // Each table entry holds the position of the last tick begun by the end of its block.
    for (int b = 0; b < 100; ++b) {
        const BlockInfo info = player.buffers->block_table[b].load();
        const int ticks = ticks_through_block(b);
        EXPECT_EQ(info.row, counting_row(ticks)) << "block " << b;
        EXPECT_EQ(info.order, counting_order(ticks)) << "block " << b;
    }
}

// With the device still at byte 0 the playing block is 0, and a null song reads 0 for both order
// and row.
TEST_F(PlayerTest, ReportsBlockZeroRightAfterStart) {
    ASSERT_TRUE(player_start(&song));
    EXPECT_EQ(player.playing_block.load(), 0);
    // Block 0 ends two frames into the second tick, in the second row.
    EXPECT_EQ(player_get_row(&song), 1);
    EXPECT_EQ(player_get_order(&song), 0);
    EXPECT_EQ(player_get_row(nullptr), 0);
    EXPECT_EQ(player_get_order(nullptr), 0);
}

// Before any start and after a stop the position reads 0, and the stop also releases the buffers
// and drops the song.
TEST_F(PlayerTest, PositionsBeforeAnyStartAndAfterStopReadZero) {
    EXPECT_EQ(player_get_order(&song), 0);
    EXPECT_EQ(player_get_row(&song), 0);
    ASSERT_TRUE(player_start(&song));
    EXPECT_NE(player_get_row(&song), 0);
    player_stop(player);
    EXPECT_EQ(player_get_order(&song), 0);
    EXPECT_EQ(player_get_row(&song), 0);
    EXPECT_EQ(player.buffers, nullptr);
    EXPECT_EQ(player.playback.song, nullptr);
}

// Each case starts afresh, waits for the mixer thread to go idle, sets the device's byte count and
// lets the thread poll once. The block is count / 4 frames modulo the 88400-frame ring, divided by
// 884. Thus ring - 1 gives 99 and ring gives 0. The largest count, 4294967295, is frame
// 1073741823, which lies 35423 frames into the ring, in block 40.
TEST_F(PlayerTest, DevicePositionSelectsTheBlockToPlay) {
    struct Case {
        uint32_t bytes;
        int block;
    };
    const uint32_t block = block_bytes, ring = ring_bytes;
    const Case cases[] = {{0, 0},        {block - 1, 0}, {block, 1},           {2 * block - 1, 1},
                          {ring - 1, 99}, {ring, 0},      {ring + block * 7, 7},
                          {4294967295u, static_cast<int>((4294967295u / 4) % ring_frames / block_frames)}};
    for (const Case& c : cases) {
        ASSERT_TRUE(player_start(&song));
        ASSERT_TRUE(audio_output_test_wait_idle(device));
        audio_output_test_set_position(device, c.bytes);
        ASSERT_TRUE(audio_output_test_step(device));
        EXPECT_EQ(player.playing_block.load(), c.block) << c.bytes << " bytes";
        // Filling stops at the block now playing, so the next block to fill equals it.
        EXPECT_EQ(player.next_block_to_fill, c.block) << c.bytes << " bytes";
        // Every block before the playing one was refilled, one ring ahead.
        EXPECT_EQ(ticks(), ticks_through_block(99 + c.block)) << c.bytes << " bytes";
        // Returns the count to 0 before the next case starts the player again.
        audio_output_test_set_position(device, 0);
    }
}

TEST_F(PlayerTest, RefillsInRingOrderWhatARenderProduces) {
    // The same song rendered offline: blocks 0..104 in fill order.
    const int blocks = 105;
    std::vector<BlockInfo> infos(blocks);
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, &song).ok());
    for (int b = 0; b < blocks; ++b) infos[b] = renderer_next_block(*r, nullptr, nullptr);

    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    // Two polls, one at block 3 and one 17 bytes into block 5, refill ring blocks 0..4 in order
    // with rendered blocks 100..104. Blocks 5..99 keep the prefill, which matches render blocks
    // 5..99.
    audio_output_test_set_position(device, bytes_for_block(3));
    ASSERT_TRUE(audio_output_test_step(device));
    audio_output_test_set_position(device, bytes_for_block(5) + 17);
    ASSERT_TRUE(audio_output_test_step(device));
    EXPECT_EQ(player.playing_block.load(), 5);
    for (int b = 0; b < 100; ++b) {
        const BlockInfo expected = infos[b < 5 ? 100 + b : b];
        const BlockInfo got = player.buffers->block_table[b].load();
        EXPECT_EQ(got.order, expected.order) << "block " << b;
        EXPECT_EQ(got.row, expected.row) << "block " << b;
    }
    // Reported: the entry of the playing block, written one ring earlier.
    EXPECT_EQ(player_get_row(&song), infos[5].row);
}

// The count wraps at 2^32, which is no multiple of the ring: the device block moves on by
// exactly the bytes played across the wrap, as everywhere else.
TEST_F(PlayerTest, ByteCountWrapKeepsTheDeviceBlockContinuous) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    // 0xFFFFFFFC is frame 1073741823, which is 35423 frames into the ring and 63 frames into block
    // 40.
    const uint64_t last = 0xFFFFFFFCu;   // the last frame before the count wraps
    const int before = static_cast<int>((last / 4) % ring_frames / block_frames);
    ASSERT_EQ(before, 40);
    audio_output_test_set_position(device, last);
    ASSERT_TRUE(audio_output_test_step(device));
    EXPECT_EQ(player.playing_block.load(), before);

    // One more frame reaches 2^32, then two blocks follow. Frame 35423 + 1 + 1768 = 37192 lies in
    // block 42, whereas the wrapped count 7072 read alone as 1768 frames would point to block 2.
    audio_output_test_set_position(device, last + 4 + bytes_for_block(2));   // the count reads 7072
    ASSERT_TRUE(audio_output_test_step(device));
    EXPECT_EQ(player.playing_block.load(), 42);
    EXPECT_EQ(player.next_block_to_fill, 42);
    // Blocks 40 and 41 were refilled, so the ticks reach those of block 99 + 42.
    EXPECT_EQ(ticks(), ticks_through_block(99 + before + 2));
}

// What a device hears across the count's wrap, read in the pieces a sound callback takes:
// bit for bit the offline render, with the reported position that of the block heard.
TEST_F(PlayerTest, HeardAcrossTheByteCountWrapIsTheRender) {
    // The busy song rendered offline for 360 blocks, with each block's position, is the reference
    // for what the device must hear.
    Song* busy = song_load_from_memory(xm_write(test_module_busy(8)));
    ASSERT_NE(busy, nullptr);
    const int blocks = 360;
    std::vector<int16_t> render(static_cast<size_t>(blocks) * block_frames * 2);
    std::vector<BlockInfo> infos(blocks);
    auto r = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*r, busy).ok());
    for (int b = 0; b < blocks; ++b)
        infos[b] = renderer_next_block(*r, &render[static_cast<size_t>(b) * block_frames * 2], nullptr);

    ASSERT_TRUE(player_start(busy));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    // After each piece the mixer thread polls once.
    constexpr uint32_t piece = 4096;   // 1024 frames
    std::vector<uint8_t> heard;
    uint64_t played = 0;
    bool skipped = false;
    // render.size() counts int16 samples, so its bytes are twice that: 360 * 3536 = 1272960. The
    // loop stops before a piece would pass that end.
    while (heard.size() + piece <= render.size() * 2) {
        // After a while, most of 2^32 bytes pass in whole rings, unheard: the ring stays
        // as it is, so the device goes on from where it was, and soon its count wraps.
        if (!skipped && heard.size() >= 30 * static_cast<size_t>(block_bytes)) {
            // Adds the largest multiple of ring_bytes that keeps the count at or below 2^32. The
            // count modulo the ring, and with it the block heard, stays the same, and the count
            // then wraps within one more ring.
            played += ((uint64_t{1} << 32) - played) / ring_bytes * ring_bytes;
            audio_output_test_set_position(device, played);
            skipped = true;
        }
        heard.resize(heard.size() + piece);
        audio_output_test_play(device, &heard[heard.size() - piece], piece);
        played += piece;
        ASSERT_TRUE(audio_output_test_step(device));
        // heard.size() / block_bytes is the block the device has reached after this piece, so the
        // reported order and row must equal that block's rendered entry.
        const BlockInfo& now = infos[heard.size() / block_bytes];
        ASSERT_EQ(player_get_order(busy), now.order) << heard.size() << " bytes heard";
        ASSERT_EQ(player_get_row(busy), now.row) << heard.size() << " bytes heard";
    }
    // Play must cross 2^32 and go more than two rings beyond it, so the heard bytes include blocks
    // refilled after the wrap.
    ASSERT_GT(played, uint64_t{1} << 32);
    ASSERT_GT(played - (uint64_t{1} << 32), uint64_t{2} * ring_bytes);
    EXPECT_EQ(std::memcmp(heard.data(), render.data(), heard.size()), 0);
    song_free(busy);
}

// While the position query fails the thread neither moves nor renders. Once the query answers
// again, a single step goes straight to block 30.
TEST_F(PlayerTest, FailedPositionQueryFillsNothing) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    audio_output_test_set_position(device, bytes_for_block(4));
    ASSERT_TRUE(audio_output_test_step(device));
    ASSERT_EQ(player.playing_block.load(), 4);
    const int before = ticks();

    audio_output_test_fail_position(device, true);
    audio_output_test_set_position(device, bytes_for_block(30));
    ASSERT_TRUE(audio_output_test_step(device));
    EXPECT_EQ(player.playing_block.load(), 4);
    EXPECT_EQ(player.next_block_to_fill, 4);
    EXPECT_EQ(ticks(), before);

    audio_output_test_fail_position(device, false);
    ASSERT_TRUE(audio_output_test_step(device));
    EXPECT_EQ(player.playing_block.load(), 30);
}

// Both refusals come before the device is opened or any buffer is made, and the text names the
// channel count that was asked for.
TEST_F(PlayerTest, StartRefusals) {
    Song too_wide = counting_song();
    too_wide.channel_count = 33;
    EXPECT_FALSE(player_start(nullptr));
    EXPECT_EQ(player_start_error().reason, StartError::no_song);
    EXPECT_FALSE(player_start(&too_wide));
    EXPECT_EQ(player_start_error().reason, StartError::too_many_channels);
    EXPECT_STREQ(player_start_error().text, "too many channels: 33 (this player plays 1 to 32)");
    EXPECT_EQ(audio_output_test_state(device).open_calls, 0);
    EXPECT_EQ(player.buffers, nullptr);
}

TEST_F(PlayerTest, MissingCallbackStopsThePlayingSongAndRefusesToStart) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_NE(player_get_row(&song), 0);
    // With the second callback null the next start fails. The song that was playing is stopped as
    // well, the device ends closed, and it is not opened again, so open_calls stays at 1 from the
    // first start.
    stream_set_callbacks([](const char*) -> void* { return nullptr; }, nullptr,
                         [](void*, int32_t, void*) -> int32_t { return 0; },
                         [](void*, int32_t, int8_t) { return 0; }, [](void*) -> int32_t { return 0; });
    EXPECT_FALSE(player_start(&song));
    EXPECT_EQ(player_start_error().reason, StartError::no_stream_callbacks);
    EXPECT_EQ(player_get_order(&song), 0);
    EXPECT_EQ(player_get_row(&song), 0);
    EXPECT_EQ(player.buffers, nullptr);
    EXPECT_FALSE(player.mixer_thread.valid);
    const AudioOutputTestState seen = audio_output_test_state(device);
    EXPECT_FALSE(seen.open);
    EXPECT_FALSE(seen.playing);
    EXPECT_EQ(seen.open_calls, 1);
}

// A failed open leaves no buffer, song or thread behind, and the error text carries the device's
// own message.
TEST_F(PlayerTest, DeviceOpenFailureGivesTheDevicesReasonAndLeavesNothing) {
    audio_output_test_fail_open(device, true);
    EXPECT_FALSE(player_start(&song));
    EXPECT_EQ(player_start_error().reason, StartError::no_output_device);
    EXPECT_STREQ(player_start_error().text, "no output device: the test device was told to fail");
    EXPECT_EQ(player.buffers, nullptr);
    EXPECT_EQ(player.playback.song, nullptr);
    EXPECT_FALSE(player.mixer_thread.valid);
    EXPECT_EQ(player_get_order(&song), 0);
    EXPECT_EQ(player_get_row(&song), 0);
    // A stop after the failed start closes nothing, because nothing was opened.
    player_stop(player);
    EXPECT_EQ(audio_output_test_state(device).close_calls, 0);
}

// Stopping with nothing playing, even twice, neither resets nor closes the device.
TEST_F(PlayerTest, StopWithNothingPlaying) {
    player_stop(player);
    player_stop(player);
    const AudioOutputTestState seen = audio_output_test_state(device);
    EXPECT_EQ(seen.reset_calls, 0);
    EXPECT_EQ(seen.close_calls, 0);
}

// The stop resets and closes the device and returns both block indices to 0, and the one start
// made one priority request. Starting again from count 0 prefills as the first start did: 101
// ticks, row 1.
TEST_F(PlayerTest, StopResetsTheDeviceBeforeClosingAndRestartBeginsAgain) {
    ASSERT_TRUE(player_start(&song));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    audio_output_test_set_position(device, bytes_for_block(9));
    ASSERT_TRUE(audio_output_test_step(device));
    player_stop(player);
    AudioOutputTestState seen = audio_output_test_state(device);
    EXPECT_EQ(seen.reset_calls, 1);
    EXPECT_EQ(seen.close_calls, 1);
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.priority_requests, 1);
    EXPECT_EQ(player.next_block_to_fill, 0);
    EXPECT_EQ(player.playing_block.load(), 0);

    audio_output_test_set_position(device, 0);
    ASSERT_TRUE(player_start(&song));
    EXPECT_EQ(ticks(), 101);
    EXPECT_EQ(player_get_row(&song), 1);
}

// Halves round to the even neighbour (0.5 to 0, 1.5 to 2, -2.5 to -2) and other values to the
// nearest. Anything beyond the 16-bit range, infinities included, clips to 32767 or -32768.
TEST(Pcm, FloatToPcm16RoundsToEvenAndClips) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {{0.5f, 0},          {1.5f, 2},          {-2.5f, -2},       {-0.5f, 0},
                          {2.5f, 2},          {32767.4f, 32767},  {32767.6f, 32767}, {-32768.7f, -32768},
                          {100000.0f, 32767}, {-1e9f, -32768},    {-1.4f, -1},       {0.0f, 0},
                          {INFINITY, 32767},  {-INFINITY, -32768}};
    const int n = sizeof cases / sizeof cases[0];
    std::vector<float> src;
    for (const Case& c : cases) src.push_back(c.in);
    src.push_back(0.0f);   // an even count: whole frames
    std::vector<int16_t> dst(src.size(), 1234);
    float_to_pcm16(dst.data(), src.data(), static_cast<int32_t>(src.size() / 2));
    for (int i = 0; i < n; ++i) EXPECT_EQ(dst[i], cases[i].out) << "input " << cases[i].in;
}

// A frame count of zero or below, or a null pointer, leaves the output untouched. One frame
// converts two samples, so dst[1] becomes 2 while dst[2] keeps 7.
TEST(Pcm, FloatToPcm16WritesNothingForNoFramesOrNullPointers) {
    const float src[4] = {1, 2, 3, 4};
    int16_t dst[4] = {7, 7, 7, 7};
    float_to_pcm16(dst, src, 0);
    float_to_pcm16(dst, src, -3);
    float_to_pcm16(nullptr, src, 2);
    float_to_pcm16(dst, nullptr, 2);
    for (int16_t v : dst) EXPECT_EQ(v, 7);
    float_to_pcm16(dst, src, 1);   // one frame: two samples
    EXPECT_EQ(dst[1], 2);
    EXPECT_EQ(dst[2], 7);
}

}  // namespace
