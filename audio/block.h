// The output block: its fixed size, the song position recorded for it, and the one block
// filler that live playback, offline rendering, seeking and the song length all step.
#pragma once
#include <cstdint>

#include "audio/mixer_kernels.h"
#include "sequencer/playback.h"
#include "sequencer/voice.h"

// The output ring: 100 blocks of 884 frames (20 ms rounded up to a multiple of 4), twice
// the ring length, about two seconds; 44100 Hz, 16-bit stereo, 4 bytes a frame.
constexpr int32_t ring_length_ms = 1000;
constexpr int32_t block_frames = (mix_rate * 20 / 1000 + 3) & ~3;
constexpr int32_t ring_frames = (ring_length_ms / 20) * block_frames * 2;
constexpr int32_t block_count = ring_frames / block_frames;
constexpr int32_t frame_bytes = 4;
constexpr int32_t block_bytes = block_frames * frame_bytes;
constexpr int32_t ring_bytes = ring_frames * frame_bytes;
static_assert(block_frames == 884 && ring_frames == 88400 && block_count == 100);

// The song position recorded for one output block. Aligned to its size, so that every
// compiler makes its atomic loads and stores plain instructions (no library calls).
struct alignas(2) BlockInfo {
    uint8_t order;   // low 8 bits of the order after the block's last tick
    uint8_t row;     // low 8 bits of the row
};

// What a channel plays, for a status display: the note and instrument of the sound on its
// voice (both 0 when it plays none; note 1..96, instrument from 1), its volume (0..64; a set
// volume above 64 stays, up to 255) and panning (0 left .. 255 right).
struct ChannelView {
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;
    uint8_t panning;
};
ChannelView channel_view(const Playback& play, int32_t channel);
// A state value as a status byte: below 0 is 0, above 255 is 255.
inline uint8_t status_byte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// The next block of `play`: its ticks, block_frames stereo frames mixed into `mix` (16-byte
// aligned, block_frames x 2 floats, overwritten), converted into `pcm` (block_frames x 2),
// and the position after its last tick. Allocates nothing, takes no lock. Does nothing and
// returns {0, 0} for a playback without a song.
BlockInfo fill_block(Playback& play, MixerKernel kernel, float* mix, int16_t* pcm);

// The same block without the sound: the same ticks, and every voice's position, loop
// direction and volume ramp moved on exactly as fill_block moves them.
BlockInfo skip_block(Playback& play);
