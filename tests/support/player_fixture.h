// A fixture for tests of live playback: the counting song, in-memory streams and the test
// output device installed for each test, and playback stopped afterwards.
#pragma once
#include <gtest/gtest.h>

#include "audio/player.h"
#include "audio/process_player.h"
#include "audio/player_state.h"
#include "module/song.h"
#include "platform/audio_output_test.h"
#include "support/counting_song.h"
#include "support/memory_stream.h"

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        audio_output_test_reset(device);
        process_player_set_output(audio_output_test(device));
        memory_stream_install();
        song = counting_song();
    }
    void TearDown() override {
        player_stop(player);
        process_player_set_output(nullptr);
    }
    // Ticks the process's Player has run since its start.
    int ticks() const { return counting_ticks(player.playback); }
    AudioOutputTest device;
    // The Player behind the six operations.
    Player& player = process_player();
    Song song{};
};
