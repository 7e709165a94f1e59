// The contract between the sequencer and the mixer: the voice record that update_voice
// writes and mix_voices plays, the voice pair of a channel, and the output rate that play
// steps and tick lengths are computed for.
#pragma once
#include <cstdint>
#include "module/song.h"

constexpr int32_t mix_rate = 44100;   // output frames per second

// Channel i drives voice i or its partner i + 32: 64 voices, every one of them mixed.
constexpr int voice_count = 64;
constexpr int mixed_voices = voice_count;

// The partner that takes over a channel's new note while voice k fades out.
constexpr int32_t voice_partner(int32_t k) { return k < 32 ? k + 32 : k - 32; }

// Which way a ping-pong loop is being played.
enum class LoopDirection : int32_t { forward = 1, backward = 2 };

// Every field has one writer. The sequencer orders a note (start_sample, start_position,
// counted in note_starts) or a rewind to frame 0 (counted in restarts), and sets the volume,
// pan, gains and step; the mixer takes an order the next time it mixes the voice, and owns
// what it plays: the sample, position, direction, its ramp, and the counts it has taken.
struct Voice {
    int32_t volume;             // scaled volume, 0..127 at full scale
    int32_t pan;                // 0 full left .. 255 full right
    uint32_t start_offset;      // frame the next note starts at (effect 9), consumed by it
    int32_t gain_right;         // volume x pan / 255
    int32_t gain_left;          // volume x (255 - pan) / 255
    uint32_t step_frac;         // step in source frames per output frame: fraction ...
    int32_t step_int;           // ... and integer part
    const Sample* start_sample; // the sample of the last note ordered; sequencer only
    int32_t start_position;     // the frame it starts at; sequencer only
    uint32_t note_starts;       // notes ordered on this voice (wrapping); sequencer only
    uint32_t restarts;          // rewinds ordered (wrapping); sequencer only
    bool left_behind;           // its channel moved on to the partner; sequencer only

    const Sample* sample;       // null: silent, skipped by the mixer; mixer only from here on
    int32_t position;           // play position: frame index ...
    uint32_t position_frac;     // ... and fraction in units of 2^-32 frame
    LoopDirection direction;
    uint32_t ramp_note;         // the note_starts taken: the ramp state below belongs to it
    uint32_t restarts_taken;    // the restarts taken
    int32_t last_gain_right;    // the gains the running ramp was set up for
    int32_t last_gain_left;
    uint32_t ramp_gain_right;   // current gains x 256 (8 fraction bits)
    uint32_t ramp_gain_left;
    float ramp_step_right;      // change of the gain factors per frame during a ramp
    float ramp_step_left;
    int32_t ramp_left;          // frames of the ramp still to mix; 0: no ramp
};

// Whether the voice plays or is ordered to: what the sequencer asks before it starts a note
// on the voice of a channel.
inline bool voice_sounds(const Voice& v) { return v.note_starts != v.ramp_note || v.sample != nullptr; }
