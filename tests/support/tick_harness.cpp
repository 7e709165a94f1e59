/*
 * Writes XM module descriptions, loads them back through the song loader and steps a Playback one
 * song_tick at a time without mixing audio. HarnessPlayback owns the loaded song and the playback
 * record it starts. harness_tick pairs each processed tick with the position, global volume,
 * channel and voice it left behind.
 */
#include "support/tick_harness.h"

#include <algorithm>

#include "audio/player.h"
#include "sequencer/tick_clock.h"
#include "support/memory_stream.h"

TickSnapshot harness_tick(Playback* play, int channel) {
    TickSnapshot snap{};
    // Read before song_tick, which advances the tick counter, so the snapshot names the tick that
    // was just processed.
    snap.tick = play->tick;
    song_tick(play);
    snap.order = play->order;
    snap.row = play->row;
    snap.global_volume = play->global_volume;
    snap.channel = play->channels[channel];
    // Looked up through the channel's voice index after the tick, so a note start that moved the
    // channel to its other voice shows the new voice.
    snap.voice = play->voices[play->channels[channel].voice];
    return snap;
}

XmSampleDesc harness_sample(uint8_t volume) {
    XmSampleDesc sample = xm_sample_16bit(std::vector<int16_t>(1000, 0));
    sample.volume = volume;
    return sample;
}

XmModuleDesc harness_module(int channels, const std::vector<std::string>& rows) {
    XmModuleDesc module;
    module.channels = static_cast<uint16_t>(channels);
    // std::max keeps the pattern at least one row long when `rows` is empty.
    module.patterns.push_back(xm_pattern_from_text(channels, rows, static_cast<uint16_t>(std::max<size_t>(rows.size(), 1))));
    module.instruments.push_back(xm_instrument(harness_sample()));
    return module;
}

HarnessPlayback::HarnessPlayback(const XmModuleDesc& description)
    : song_(song_load_from_memory(xm_write(description))), play_(std::make_unique<Playback>()) {
    // A failed load leaves song_ null and playback unstarted, so callers check song() before
    // ticking.
    if (song_ != nullptr) playback_start(play_.get(), song_);
}

HarnessPlayback::~HarnessPlayback() { song_release(song_); }

std::vector<TickSnapshot> HarnessPlayback::run(int ticks, int channel) {
    std::vector<TickSnapshot> out;
    for (int i = 0; i < ticks; ++i) out.push_back(tick(channel));
    return out;
}
