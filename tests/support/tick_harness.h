// Loads modules made by the XM writer and steps them tick by tick without audio, from the
// playback state a start of playback sets up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/song.h"
#include "sequencer/playback.h"
#include "writer/xm_writer.h"

struct TickSnapshot {
    int32_t order;
    int32_t row;
    int32_t tick;            // the tick that was processed
    int32_t global_volume;
    ChannelState channel;    // update_flags as the tick left them
    Voice voice;             // the voice the channel drives after the tick
};

// Runs one song_tick and records channel `channel` afterwards.
TickSnapshot harness_tick(Playback* play, int channel = 0);

// A 1000-frame silent sample without a loop, volume 64, centre panning.
XmSampleDesc harness_sample(uint8_t volume = 64);
// A module of one pattern made of `rows` (text as xm_pattern_from_text takes it) with one
// instrument playing harness_sample on every note.
XmModuleDesc harness_module(int channels, const std::vector<std::string>& rows);

// Writes and loads a module, starts its playback record, and frees the song at the end of
// the scope. song() is null when the load failed.
class HarnessPlayback {
public:
    explicit HarnessPlayback(const XmModuleDesc& description);
    ~HarnessPlayback();
    HarnessPlayback(const HarnessPlayback&) = delete;
    HarnessPlayback& operator=(const HarnessPlayback&) = delete;
    const Song* song() const { return song_; }
    Playback& state() { return *play_; }
    ChannelState& channel(int i) { return play_->channels[i]; }
    TickSnapshot tick(int channel = 0) { return harness_tick(play_.get(), channel); }
    std::vector<TickSnapshot> run(int ticks, int channel = 0);

private:
    Song* song_;
    std::unique_ptr<Playback> play_;
};
