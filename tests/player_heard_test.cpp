// What a Player hands out as heard, on the test output: the test moves the device's played
// count and lets the mixer thread take one poll at a time, so every check is at an exact
// frame. The fixture's name keeps these in the thread-sanitizer run.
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

class PlayerHeardThread : public ::testing::Test {
protected:
    void SetUp() override {
        audio_output_test_reset(device);
        song = song_load_from_memory(xm_write(test_module_busy(8)));
        ASSERT_NE(song, nullptr);
        player = player_create(audio_output_test(device));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        player_destroy(player);
        song_release(song);
    }
    void start() {
        ASSERT_TRUE(player_start(*player, song).ok());
        ASSERT_TRUE(audio_output_test_wait_idle(device));
    }
    // One poll of the mixer thread with the device `frames` frames into its play.
    void poll_at_frame(int64_t frames) {
        audio_output_test_set_position(device, static_cast<uint64_t>(frames) * frame_bytes);
        ASSERT_TRUE(audio_output_test_step(device));
    }
    std::vector<SongEvent> read_all() {
        std::vector<SongEvent> got;
        SongEvent buffer[7];   // small, so that reads stop at the capacity too
        for (int32_t n; (n = player_read_events(*player, buffer, 7)) > 0;) got.insert(got.end(), buffer, buffer + n);
        return got;
    }
    // The events a render gives: from the start, or from a renderer already placed.
    static std::vector<SongEvent> rendered(Renderer& r, int64_t blocks) {
        std::vector<SongEvent> events;
        SongEvent buffer[64];
        for (int64_t i = 0; i < blocks; ++i) {
            renderer_next_block(r, nullptr, nullptr);
            for (int32_t n; (n = renderer_read_events(r, buffer, 64)) > 0;)
                for (int32_t k = 0; k < n; ++k)
                    if (buffer[k].type != SongEventType::end) events.push_back(buffer[k]);
        }
        return events;
    }
    std::vector<SongEvent> rendered_from_start(int64_t blocks) {
        auto r = std::make_unique<Renderer>();
        EXPECT_TRUE(renderer_start(*r, song).ok());
        return rendered(*r, blocks);
    }
    AudioOutputTest device;
    Song* song = nullptr;
    Player* player = nullptr;
};

// The events up to and with frame `frame`.
std::vector<SongEvent> up_to(std::vector<SongEvent> events, int64_t frame) {
    while (!events.empty() && events.back().frame > frame) events.pop_back();
    return events;
}

// The row and tick that cover song frame `frame`, worked out from the render's row events
// (ticks of a row are even: the tempo changes only where a row starts).
struct Covering {
    int32_t order, row, tick;
};
Covering covering(const std::vector<SongEvent>& events, int64_t frame) {
    const SongEvent* row = nullptr;
    for (const SongEvent& e : events)
        if (e.type == SongEventType::row && e.frame <= frame) row = &e;
    if (!row) return Covering{0, 0, 0};
    const int64_t tick_frames = int64_t{mix_rate} * 5 / (2 * row->bpm);
    return Covering{row->order, row->row, static_cast<int32_t>((frame - row->frame) / tick_frames)};
}

TEST_F(PlayerHeardThread, EventsComeInThePollWherePlayedReachesTheirFramePlusTheLatency) {
    // The latency as the caller's and the backend's share, each alone and both.
    struct Case {
        int32_t caller, backend;
    };
    const std::vector<SongEvent> reference = rendered_from_start(260);
    for (const Case c : {Case{0, 0}, Case{1500, 0}, Case{0, 700}, Case{20000, 333}}) {
        SCOPED_TRACE(testing::Message() << "latency " << c.caller << " + " << c.backend);
        audio_output_test_set_latency(device, c.backend);
        player_set_latency_frames(*player, c.caller);
        start();
        EXPECT_EQ(player_output_latency_frames(*player), c.backend);
        const int64_t latency = c.caller + c.backend;
        std::vector<SongEvent> got;
        size_t due = 0;
        // Steps of a prime number of frames land anywhere in a block, and sometimes exactly
        // on an event's frame plus the latency.
        for (int64_t played = 0; played < 250 * int64_t{block_frames}; played += 613) {
            poll_at_frame(played);
            const std::vector<SongEvent> now = read_all();
            got.insert(got.end(), now.begin(), now.end());
            while (due < reference.size() && reference[due].frame + latency <= played) ++due;
            ASSERT_EQ(got.size(), due) << "played " << played;
            const PlayerHeard heard = player_heard(*player);
            ASSERT_TRUE(heard.playing);
            const int64_t frame = played - latency < 0 ? 0 : played - latency;
            ASSERT_EQ(heard.frame, frame);
            EXPECT_EQ(heard.seconds, static_cast<double>(frame) / mix_rate);
            const Covering expect = covering(reference, frame);
            ASSERT_EQ(heard.order, expect.order) << "frame " << frame;
            ASSERT_EQ(heard.row, expect.row) << "frame " << frame;
            ASSERT_EQ(heard.tick, expect.tick) << "frame " << frame;
        }
        ASSERT_EQ(got, std::vector<SongEvent>(reference.begin(), reference.begin() + static_cast<ptrdiff_t>(due)));
        EXPECT_EQ(player_events_lost(*player), 0);
        player_stop(*player);
    }
}

TEST_F(PlayerHeardThread, AfterASeekTheHeardEventsAreTheSoughtStreams) {
    start();
    poll_at_frame(10 * int64_t{block_frames});
    std::vector<SongEvent> got = read_all();
    ASSERT_TRUE(player_seek_row(*player, 2, 0));
    poll_at_frame(11 * int64_t{block_frames});   // refills from device block 15 on
    auto sought = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer_start(*sought, song).ok());
    ASSERT_TRUE(renderer_seek_row(*sought, 2, 0));
    const int64_t target = renderer_position(*sought).block;

    // Blocks 10..14 as they were, then the sought stream's.
    std::vector<SongEvent> expect = rendered_from_start(15);
    const std::vector<SongEvent> after = rendered(*sought, 41);
    expect.insert(expect.end(), after.begin(), after.end());
    for (int64_t block = 12; block <= 54; block += 2) {
        poll_at_frame(block * block_frames + 100);
        const std::vector<SongEvent> now = read_all();
        got.insert(got.end(), now.begin(), now.end());
    }
    const int64_t heard_to = (target + 54 - 15) * block_frames + 100;
    EXPECT_EQ(got, up_to(expect, heard_to));
    const PlayerHeard heard = player_heard(*player);
    EXPECT_EQ(heard.frame, heard_to);
    EXPECT_EQ(heard.order, covering(after, heard_to).order);
}

TEST_F(PlayerHeardThread, APauseHoldsTheEventsAndTheHeardFrame) {
    start();
    poll_at_frame(10 * int64_t{block_frames});
    std::vector<SongEvent> got = read_all();
    ASSERT_TRUE(player_set_paused(*player, true));
    poll_at_frame(11 * int64_t{block_frames});   // silence from device block 15 on
    for (int64_t block = 12; block <= 30; ++block) {
        poll_at_frame(block * block_frames + 7);
        const std::vector<SongEvent> now = read_all();
        got.insert(got.end(), now.begin(), now.end());
        const PlayerHeard heard = player_heard(*player);
        EXPECT_EQ(heard.paused, block >= 15);
        EXPECT_EQ(heard.frame, block >= 15 ? 15 * block_frames : block * block_frames + 7) << "block " << block;
    }
    EXPECT_EQ(got, rendered_from_start(15)) << "nothing after the song was held";

    // Resumed from device block 35 on: the song goes on from its frame 15 * block_frames.
    ASSERT_TRUE(player_set_paused(*player, false));
    poll_at_frame(31 * int64_t{block_frames});
    for (int64_t block = 32; block <= 60; ++block) {
        poll_at_frame(block * block_frames);
        const std::vector<SongEvent> now = read_all();
        got.insert(got.end(), now.begin(), now.end());
    }
    const int64_t song_frame = int64_t{15 + 60 - 35} * block_frames;
    EXPECT_EQ(got, up_to(rendered_from_start(15 + 60 - 35 + 1), song_frame));
    EXPECT_EQ(player_heard(*player).frame, song_frame);
    EXPECT_FALSE(player_heard(*player).paused);
}

TEST_F(PlayerHeardThread, AReaderTooSlowForTheStoreCountsWhatItLost) {
    start();
    // Three turns of the ring without a read: the oldest blocks' slots are reused.
    for (int64_t block = 50; block <= 300; block += 50) poll_at_frame(block * block_frames);
    const std::vector<SongEvent> got = read_all();
    const std::vector<SongEvent> reference = up_to(rendered_from_start(301), 300 * int64_t{block_frames});
    const int64_t lost = player_events_lost(*player);
    EXPECT_GT(lost, 0);
    // Every event either lost or read, and what is read is the rest of the stream.
    ASSERT_EQ(static_cast<int64_t>(got.size()) + lost, static_cast<int64_t>(reference.size()));
    EXPECT_EQ(got, std::vector<SongEvent>(reference.end() - static_cast<ptrdiff_t>(got.size()), reference.end()));
}

TEST_F(PlayerHeardThread, NothingPlaysNothingIsHeard) {
    SongEvent e[4];
    EXPECT_EQ(player_read_events(*player, e, 4), 0);
    EXPECT_FALSE(player_heard(*player).playing);
    player_set_latency_frames(*player, -5);
    EXPECT_EQ(player_latency_frames(*player), 0);
    player_set_latency_frames(*player, 1 << 30);
    EXPECT_EQ(player_latency_frames(*player), player_max_latency_frames);
}

}  // namespace
