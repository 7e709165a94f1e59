// The player operations the front end uses, and the fixed sizes of the output ring.
#pragma once
#include <cstdint>

#include "module/song.h"
#include "module/stream.h"
#include "module/xm_reader.h"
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

// Prepares the song, opens the output, fills the whole ring and starts the mixer thread.
// False for a null song, missing stream callbacks, a device that does not open, or a
// failed allocation; any playback in progress is stopped either way.
bool player_start(Song* song);
// Stops playback (whatever song plays); false for null.
bool player_stop(Song* song);
// The order and row of the output block that is audible now; 0 when nothing plays.
int32_t player_get_order(Song* song);
int32_t player_get_row(Song* song);
// Stops playback (whatever song plays), then releases the song; false for null.
bool song_free(Song* song);

// Fills the next block of the ring from the playing song: ticks, mixing, PCM, position.
void fill_block();
void float_to_pcm16(int16_t* dst, const float* src, int32_t frames);
