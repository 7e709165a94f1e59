// Players and renderers are independent values: a render on one thread while a player's
// mixer thread refills its ring, and two renders on two threads at once, give the bytes
// each gives alone. Meant for ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/renderer.h"
#include "platform/audio_output_test.h"
#include "support/memory_stream.h"
#include "support/player_fixture.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

// Renders the first blocks of a song with a renderer of its own, 884 stereo frames per block, and
// gives an empty vector if the start fails.
std::vector<int16_t> render(const Song* song, int blocks) {
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * block_frames * 2);
    auto r = std::make_unique<Renderer>();
    if (!renderer_start(*r, song).ok()) return {};
    for (int b = 0; b < blocks; ++b) renderer_next_block(*r, &pcm[static_cast<size_t>(b) * block_frames * 2], nullptr);
    return pcm;
}

// Start of block b in a buffer from render.
const int16_t* block_at(const std::vector<int16_t>& pcm, int b) {
    return &pcm[static_cast<size_t>(b) * block_frames * 2];
}

// Gets the fixture's player and test device.
class RendererThread : public PlayerFixture {};

TEST_F(RendererThread, RenderWhileAnotherSongPlaysDisturbsNeither) {
    Song* played = song_load_from_memory(xm_write(test_module_busy(8)));
    Song* rendered = song_load_from_memory(xm_write(test_module_corners(true)));
    ASSERT_NE(played, nullptr);
    ASSERT_NE(rendered, nullptr);
    // The played song is rendered to 105 blocks so that refilled ring blocks 0..4 can be compared
    // with rendered blocks 100..104.
    const std::vector<int16_t> played_alone = render(played, 105);
    const std::vector<int16_t> rendered_alone = render(rendered, 60);

    ASSERT_TRUE(player_start(played));
    ASSERT_TRUE(audio_output_test_wait_idle(device));
    audio_output_test_set_position(device, static_cast<uint64_t>(block_bytes) * 5);
    ASSERT_TRUE(audio_output_test_release(device));   // the mixer thread refills blocks 0..4 ...
    const std::vector<int16_t> rendered_meanwhile = render(rendered, 60);   // ... while this renders
    // The ring is read only after the refill has ended.
    ASSERT_TRUE(audio_output_test_wait_idle(device));

    EXPECT_EQ(rendered_meanwhile, rendered_alone);
    const AudioOutputTestState seen = audio_output_test_state(device);
    const auto* ring = seen.ring;
    // Ring blocks 0..4 must hold rendered blocks 100..104, and the rest the prefill's blocks
    // 5..99, each block_bytes long.
    for (int b = 0; b < block_count; ++b) {
        const int16_t* expected = block_at(played_alone, b < 5 ? 100 + b : b);
        EXPECT_EQ(std::memcmp(ring + static_cast<size_t>(b) * block_frames * 2, expected, block_bytes), 0)
            << "ring block " << b;
    }
    EXPECT_EQ(player_position(player).block, 5);
    EXPECT_TRUE(song_free(rendered));   // not the song that plays: playback goes on
    EXPECT_EQ(player_song(player), played);
    // Freeing the song being played leaves the player with no song.
    EXPECT_TRUE(song_free(played));
    EXPECT_EQ(player_song(player), nullptr);
}

// Three threads render at once, two of them the same song. Each result must equal the render made
// alone beforehand, so renderers share no state with each other or with the song.
TEST(RendererThreads, TwoRenderersOnTwoThreadsGiveTheBytesOfOneAfterTheOther) {
    Song* first = song_load_from_memory(xm_write(test_module_busy(32)));
    Song* second = song_load_from_memory(xm_write(test_module_corners(false)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    constexpr int blocks = 300;
    const std::vector<int16_t> first_alone = render(first, blocks);
    const std::vector<int16_t> second_alone = render(second, blocks);

    std::vector<int16_t> first_parallel, second_parallel, first_again;
    std::thread a([&] { first_parallel = render(first, blocks); });
    std::thread b([&] { second_parallel = render(second, blocks); });
    std::thread c([&] { first_again = render(first, blocks); });   // the same song twice at once
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(first_parallel, first_alone);
    EXPECT_EQ(second_parallel, second_alone);
    EXPECT_EQ(first_again, first_alone);
    song_release(first);
    song_release(second);
}

}  // namespace
