// The player's process-wide state beyond the operations: the playback record, the ring,
// the block table, the flags shared with the mixer thread, the output and the thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/player.h"
#include "platform/thread.h"
#include "sequencer/playback.h"

struct AudioOutput;

// Called by the block filler after every tick with whether the tick started a row.
// Offline rendering uses it to notice when the song comes back to a row it has played.
using PlayerTickObserver = void (*)(const Playback* play, bool row_start);
// What the block filler runs at every tick boundary: song_tick, unless a test replaces it.
using PlayerTickFunction = void (*)(Playback* play);

struct PlayerState {
    Playback playback;                      // the sequencer's record; playback.song plays
    int16_t* pcm_ring;                      // ring_frames x 2 samples, what the device plays
    uint8_t* mix_buffer_allocation;         // ring_frames x 8 + 256 bytes
    float* mix_buffer;                      // 16-byte aligned inside the allocation
    std::atomic<BlockInfo>* block_table;    // block_count entries
    int32_t next_block_to_fill;             // touched by one thread at a time
    std::atomic<int32_t> playing_block;     // always 0..block_count - 1; the block reported
    // The device's byte count as last seen and the bytes played in all, followed by the
    // count's differences: the count wraps at 2^32, which is no multiple of the ring.
    // Mixer thread only (and the start before it runs).
    uint32_t device_count;
    uint64_t device_bytes;
    // Flags shared with the mixer thread; each has a single writer.
    std::atomic<uint8_t> stop_request;      // main thread: asks the mixer thread to end
    std::atomic<uint8_t> mixing_busy;       // mixer thread: inside fill_block
    std::atomic<uint8_t> thread_exited{1};  // mixer thread: 1 when none runs
    const AudioOutput* open_output;         // null when no device is open
    PlatformThread mixer_thread;
    PlayerTickObserver tick_observer;       // null unless a render watches
    PlayerTickFunction tick_function;       // null: song_tick; kept across starts
};

extern PlayerState player;

// Fills the next block of the ring from the playing song.
void fill_block();

// The device the player opens from now on; null selects the platform's default again.
void player_set_output(const AudioOutput* output);
// For tests: what the block filler runs at each tick (null: song_tick). Kept across starts.
void player_set_tick_function(PlayerTickFunction tick);

// Steps shared by player_start and offline rendering: the playback record's start state
// for `song` and the block table. False (state partly set) when the block table cannot be
// allocated; false with nothing changed for a song of more than 32 channels.
bool player_prepare(Song* song);
// Allocates the PCM ring and the mix buffer; false when either allocation fails.
bool player_allocate_buffers();
// Stops the thread, releases the buffers and closes the device: player_stop without
// the null test.
void player_release();

// One poll of the device: advances the playing block and refills every block the device
// has finished. The mixer thread runs it every 5 ms; a platform without threads runs it
// from its own callbacks (AudioOutput::drive_poll). Does nothing once a stop is requested.
void mixer_poll();
// The mixer thread's entry: mixer_poll, then the output's poll wait, until a stop.
int mixer_thread(void* unused);
