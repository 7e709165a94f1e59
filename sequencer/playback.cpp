/*
 * Sets up a Playback for a song and answers the lookups each tick needs: the current pattern and
 * row cells, how many channels are processed, and which instrument, sample and finetune copy a
 * channel plays. playback_start must run before the others, since they read play->song and the
 * clock it resets. set_bpm turns a tempo into frames per tick.
 */
#include "sequencer/playback.h"

#include "sequencer/voice_pitch.h"

void playback_start(Playback* play, const Song* song) {
    *play = Playback{};
    play->song = song;
    for (int i = 0; i < voice_count; ++i) play->voices[i].step_int = 1;
    play->global_volume = song->default_global_volume;
    // -1 means no jump is pending at the next row start.
    play->next_order = -1;
    play->next_row = -1;
    play->speed = song->default_speed;
    set_bpm(play, song->default_bpm);
    // Channels beyond max_channels get no record, and playback_channel_count caps at the same
    // limit.
    for (int i = 0; i < song->channel_count && i < max_channels; ++i)
        play->channels[i].voice = static_cast<uint8_t>(i);
    for (int i = 0; i < song->instrument_count && i < max_cell_instruments; ++i) {
        const Instrument& instrument = song->instruments[i];
        for (int j = 0; j < instrument.sample_count && j < instrument_max_samples; ++j)
            play->finetune[i][j] = instrument.samples[j]->finetune;
    }
    play->silent_finetune = silent_sample.finetune;
}

const Pattern* playback_pattern(const Playback* play) {
    const Song* song = play->song;
    if (song == nullptr || song->patterns == nullptr) return nullptr;
    if (play->order < 0 || play->order >= 256) return nullptr;
    const int32_t pattern = song->order_table[play->order];
    if (pattern >= song->pattern_slots) return nullptr;
    return &song->patterns[pattern];
}

const PatternCell* playback_row_cells(const Playback* play) {
    const Pattern* pattern = playback_pattern(play);
    if (pattern == nullptr || pattern->cells == nullptr || play->row < 0 || play->row >= pattern->row_count)
        return nullptr;
    // Cells are stored row by row, channel_count to a row: row 3 of an 8-channel song starts at
    // cell 24. The product is 64-bit so that large rows cannot overflow.
    return pattern->cells + static_cast<int64_t>(play->row) * play->song->channel_count;
}

int32_t playback_channel_count(const Playback* play) {
    const int32_t count = play->song->channel_count;
    return count < max_channels ? count : max_channels;
}

ChannelSample playback_channel_sample(Playback* play, const ChannelState* channel) {
    const Song* song = play->song;
    // Each early return keeps whatever has been resolved so far and falls back to the silent
    // sample and the shared silent finetune.
    ChannelSample choice{&empty_instrument, &silent_sample, &play->silent_finetune};
    const int32_t index = channel->instrument_index;
    if (song->instruments == nullptr || index >= song->instrument_count) return choice;
    choice.instrument = &song->instruments[index];
    // Notes above the map (reachable only through odd cell values) map to nothing.
    if (channel->note >= sizeof(Instrument::sample_map)) return choice;
    const uint8_t slot = choice.instrument->sample_map[channel->note];
    if (slot >= instrument_max_samples || slot >= choice.instrument->sample_count) return choice;
    const Sample* sample = choice.instrument->samples[slot];
    // An instrument beyond max_cell_instruments has no finetune copies, so it is played silent.
    if (sample == nullptr || sample == &silent_sample || index >= max_cell_instruments) return choice;
    choice.sample = sample;
    choice.finetune = &play->finetune[index][slot];
    return choice;
}

void set_bpm(Playback* play, int32_t bpm) {
    if (play == nullptr) return;
    // A tick lasts 2.5 / bpm seconds. Integer arithmetic keeps exact quotients exact
    // (125 BPM is 882 frames, not 881). A tempo of 0 or less is taken as 1 BPM, and a
    // tick never shrinks below one frame, so the block filler always makes progress.
    if (bpm < 1) bpm = 1;
    play->bpm = bpm;
    // The tick length is mix_rate * 2.5 / bpm, computed as mix_rate * 5 / (2 * bpm) so that a
    // single floor division is done at the end.
    const int64_t frames = int64_t{mix_rate} * 5 / (int64_t{2} * bpm);
    play->samples_per_tick = frames < 1 ? 1 : static_cast<int32_t>(frames);
}
