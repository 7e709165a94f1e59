// Per-channel sequencer state and the update flags that carry a tick's changes to the voice.
#pragma once
#include <cstdint>

// Bits of ChannelState::update_flags: what update_voice transfers to the voice at the end
// of the channel's tick. Cleared at the start of every tick, so a flag lasts one tick.
// 16 is not used; restart keeps the value 32 that traces of the flag byte show.
constexpr uint8_t update_pitch = 1;     // frequency from period and period_delta
constexpr uint8_t update_volume = 2;    // volume and gains
constexpr uint8_t update_panning = 4;   // pan and gains
constexpr uint8_t update_trigger = 8;   // start the note afresh (on the partner voice)
constexpr uint8_t update_restart = 32;  // back to frame 0 without a new note (effect 9)

constexpr int max_channels = 32;

// Where a channel stands in one of its instrument's envelopes.
struct EnvelopeCursor {
    int32_t tick;    // the envelope's clock in ticks
    int32_t point;   // index of the point the value moves towards
    int32_t value;   // 16.16
    int32_t out;     // integer part of value: volume factor 0..64, or pan shift (32 none)
    int32_t step;    // 16.16 change per tick towards `point`
    uint8_t done;    // 1 once the last point is reached; the envelope is then not stepped
};

// A vibrato or tremolo oscillator.
struct Oscillator {
    int8_t pos;         // -32..31, 64 positions a cycle
    uint8_t speed;      // position increment per tick, 0..15
    uint8_t depth;      // 0..15
    uint8_t waveform;   // bits 0-1 the shape; 4 and above keep `pos` across new instruments
};

struct ChannelState {
    uint8_t note;             // 0-based note of the cell (cell note - 1); selects the sample
    uint8_t update_flags;     // update_* bits for this tick
    uint8_t voice;            // slot of voice i or its partner i + 32: the one the channel drives now
    int32_t period;           // lasting period, slides included (linear: 7680 - 64 per semitone)
    int32_t volume;           // 0..64 normally; set-volume may leave up to 255
    int32_t panning;          // 0 left .. 255 right; volume-column slides may leave the range
    int32_t volume_delta;     // tremolo or tremor offset, this tick only
    int32_t period_delta;     // arpeggio, vibrato and auto-vibrato offset, this tick only
    EnvelopeCursor volume_env;
    EnvelopeCursor panning_env;
    int32_t fadeout_volume;   // 65536 full; counts down after a key-off, never below 0
    int32_t auto_vibrato_pos;         // 0..255
    int32_t auto_vibrato_sweep_pos;   // ticks since the instrument reset, up to the sweep
    uint8_t key_off;          // 1 from a key-off until the next instrument reset
    uint8_t instrument_index; // instrument number - 1
    uint8_t real_note;        // note + the sample's relative note, modulo 256: gives the period
    int32_t note_period;      // period of the last note in the pattern (tone portamento target)
    uint8_t last_effect;      // the previous row's effect (a tremolo that ends keeps its offset)

    // Effect memories: the last non-zero parameter, reused when an effect is given 0.
    int32_t sample_offset_memory;          // 9
    uint8_t porta_down_memory;             // 2
    uint8_t porta_up_memory;               // 1
    uint8_t extra_fine_porta_down_memory;  // X2y
    uint8_t extra_fine_porta_up_memory;    // X1y
    uint8_t volume_slide_memory;           // 5, 6 and A share it
    uint8_t panning_slide_memory;          // P
    uint8_t retrig_volume_mode;            // R, x
    uint8_t retrig_interval;               // R, y
    uint8_t fine_volume_slide_memory;      // EAy and EBy share it
    uint8_t fine_porta_up_memory;          // E1y
    uint8_t fine_porta_down_memory;        // E2y

    int32_t porta_target_period;   // where tone portamento stops
    uint8_t porta_speed;           // tone portamento: 4 x porta_speed period units a tick
    Oscillator vibrato;
    Oscillator tremolo;
    uint8_t tremor_pos;            // tick of the tremor cycle
    uint8_t tremor_on_ticks;       // x + 1 of Txy
    uint8_t tremor_off_ticks;      // y + 1 of Txy
    int32_t loop_row;              // row marked by E60
    int32_t loop_count;            // repeats of the E6y loop still to play
};
