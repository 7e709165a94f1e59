// Inside a Player: the playback record, the ring, the block table, the flags shared with
// the mixer thread, the output and the thread. For audio/ and its white-box tests only.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/block.h"
#include "audio/mixer_kernels.h"
#include "audio/player.h"
#include "platform/thread.h"
#include "sequencer/playback.h"

struct AudioOutput;

struct Player {
    Playback playback;                      // the sequencer's record; playback.song plays
    MixerKernel kernel;                     // chosen at the start
    const AudioOutput* output;              // the device to open; null: the platform's default
    alignas(16) float mix_buffer[block_frames * 2];   // the block being filled, before PCM
    int16_t* pcm_ring;                      // ring_frames x 2 samples, what the device plays
    std::atomic<BlockInfo>* block_table;    // block_count entries
    int32_t next_block_to_fill;             // touched by one thread at a time
    std::atomic<int32_t> playing_block;     // always 0..block_count - 1; the block reported
    std::atomic<uint32_t> blocks_heard;     // blocks the device has finished since the start
    // The device's byte count as last seen and the bytes played in all, followed by the
    // count's differences: the count wraps at 2^32, which is no multiple of the ring.
    // Mixer thread only (and the start before it runs).
    uint32_t device_count;
    uint64_t device_bytes;
    // Flags shared with the mixer thread; each has a single writer.
    std::atomic<uint8_t> stop_request;      // starting and stopping thread: asks the mixer thread to end
    std::atomic<uint8_t> mixing_busy;       // mixer thread: inside a block
    std::atomic<uint8_t> thread_exited{1};  // mixer thread: 1 when none runs
    const AudioOutput* open_output;         // null when no device is open
    PlatformThread mixer_thread;
};

// The Player behind the six operations.
extern Player player;

// The device the six operations' Player opens from now on; null selects the platform's
// default again.
void player_set_output(const AudioOutput* output);

// Fills the next block of the ring: ticks, mixing, PCM, position.
void player_fill_block(Player& p);
// One poll of the device: advances the playing block and refills every block the device
// has finished. The mixer thread runs it every 5 ms; a platform without threads runs it
// from its own callbacks (AudioOutput::drive_poll). Does nothing once a stop is requested.
void mixer_poll(Player& p);
