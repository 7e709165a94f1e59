// Where a song stands while it plays, kept apart from the loaded song (which playback only
// reads): the clock and tempo, the global volume, the channels with the voices they drive,
// and the playback copies of what effects may change in a sample (its finetune).
#pragma once
#include <cstdint>

#include "module/song.h"
#include "sequencer/channel.h"
#include "sequencer/events.h"
#include "sequencer/voice.h"

// Instruments a pattern cell can name (1..128).
constexpr int max_cell_instruments = 128;

struct Playback {
    const Song* song;

    // The clock.
    int32_t tick;                  // tick within the row, 0 = row start
    int32_t tick_run;              // the tick song_tick ran last (tick has moved past it)
    int32_t speed;                 // ticks per row
    int32_t row;
    int32_t order;                 // index into the order table
    int32_t pattern_delay_ticks;   // extra ticks of this row (EEy)
    int32_t next_row;              // row to go to at the next row start; -1 none
    int32_t next_order;            // order to go to at the next row start; -1 none
    int32_t samples_per_tick;      // output frames per tick, from the tempo
    int32_t bpm;                   // the tempo it was set from (at least 1), for display
    int32_t samples_left_in_tick;  // frames still to mix before the next tick; 0: tick due
    int64_t frame;                 // frames of the blocks filled or skipped since the start

    int32_t global_volume;                 // 0..64
    uint8_t global_volume_slide_memory;    // H

    // E5y sets the finetune of a sample for every later note that uses it. The song keeps
    // the loaded value; these copies start from it at every start of playback. Every slot
    // without a sample of its own (silent_sample) shares one copy.
    int8_t finetune[max_cell_instruments][instrument_max_samples];
    int8_t silent_finetune;

    // Channels a listener silenced (bit c: channel c), and the mask the voices last had:
    // the sequencer holds a muted channel's voice at zero gains from the next tick on.
    uint32_t muted_channels;
    uint32_t muted_applied;

    ChannelState channels[max_channels];   // one per pattern channel
    Voice voices[voice_count];             // the first mixed_voices are mixed

    // The row starts and voice triggers of the block being filled or skipped.
    EventQueue events;
};

// The start of playback: every voice silent with its own index and a step of 1, the clock
// at order 0 row 0 with a tick due, speed, tempo and global volume from the song, channel i
// cleared on voice i, the finetunes as loaded.
void playback_start(Playback* play, const Song* song);

// Output frames per tick for a tempo: 2.5 / bpm seconds.
void set_bpm(Playback* play, int32_t bpm);

// The pattern the current order entry names; null when the order index or the pattern
// number lies outside the song's tables.
const Pattern* playback_pattern(const Playback* play);

// The channel_count cells of the current row, or null when the row has no cells: a null
// pattern, an order or pattern index out of range, or a row at or beyond the row count.
const PatternCell* playback_row_cells(const Playback* play);
// Channels that have both a cell and a channel record.
int32_t playback_channel_count(const Playback* play);

// The channel's instrument and sample, and the playback copy of the sample's finetune.
struct ChannelSample {
    const Instrument* instrument;   // empty_instrument when the number is out of range
    const Sample* sample;           // silent_sample when the note maps to no sample
    int8_t* finetune;
};
ChannelSample playback_channel_sample(Playback* play, const ChannelState* channel);
