// Inside a Player: the playback record, the ring, the block table, the flags shared with
// the mixer thread, the output and the thread. For audio/ and its white-box tests only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/block.h"
#include "audio/mixer_kernels.h"
#include "audio/player.h"
#include "platform/thread.h"
#include "sequencer/playback.h"

struct AudioOutput;

// A state saved every 4 blocks costs a quarter of the copying; a control then renders up to
// 3 blocks again, all of them ahead of the one heard (player_control_lead_blocks).
constexpr int32_t snapshot_group_blocks = 4;
static_assert(block_count % snapshot_group_blocks == 0 &&
              snapshot_group_blocks <= player_control_lead_blocks);
constexpr int32_t snapshot_count = block_count / snapshot_group_blocks;

// A state the mixer thread refills from: the sequencer's record, the song's block it fills
// next and the position of the song's block before.
struct RefillState {
    Playback playback;
    int64_t song_block;
    BlockInfo last_info;
};

// A state saved before ring block `block` was filled, with the pause that block had.
struct Snapshot {
    RefillState state;
    int32_t block;
    bool paused;
    int64_t end_block;   // the end in force when the block was filled
};

constexpr int32_t player_level_words = max_channels / 4;

// What the listener hears, per block the device plays, kept past the block's refill so
// that the events and the position can be handed out a latency later. Indexed by the
// device's block number (blocks it plays before this one) modulo heard_store_blocks: a
// slot is written when its ring block is filled for that number, written again when a
// control or a seek refills it, and reused a ring's turn after it was heard.
constexpr int32_t heard_store_blocks = 2 * block_count;
// A slot stays readable until the device has played block_count blocks past it: the
// latency leaves a reader two blocks of that (one for a poll in flight).
static_assert(player_max_latency_frames == (heard_store_blocks - block_count - 2) * block_frames);
// Tick starts a block may record: up to 1800 BPM (only a module header sets more; beyond,
// the later ticks of a block report as its last recorded one).
constexpr int32_t heard_tick_capacity = 16;

// A tick that covers a block's frames from `offset` on.
struct TickMark {
    int32_t offset;   // frames into the block
    int32_t order;
    int32_t row;
    int32_t tick;
};

struct HeardBlock {
    // The device block number the slot holds; -1 while the mixer thread writes it. A
    // reader takes the slot only when the number is the same before and after its copy.
    std::atomic<int64_t> number;
    int64_t first_frame;   // the song's frame of the block's first frame (held while paused)
    bool paused;
    bool ended;            // held at the player's end
    int32_t tick_count;
    TickMark ticks[heard_tick_capacity];   // the first covers frame 0
    int32_t event_count;
    SongEvent events[event_queue_capacity];
};

// What a playback allocates, as one unit: made by the start and dropped by the stop, so
// a stopped player holds none of it.
struct PlayerBuffers {
    int16_t pcm_ring[ring_frames * 2];             // what the device plays
    std::atomic<BlockInfo> block_table[block_count];
    // So that a change can refill from any block: per group of snapshot_group_blocks ring
    // blocks, the state before the group's first block or, if later, before the first
    // block filled after the last control in it. Controls only ever go forward, so the
    // blocks from there to any later refill were all filled with the saved state's
    // controls: rendering them again reaches its state.
    Snapshot snapshots[snapshot_count];
    // A seek: the controlling thread fills it only while Player::seek_ready is 0.
    RefillState seek_to;
    // Per ring block, beside block_table, for the status: the song's block, and pattern,
    // speed, BPM, voices sounding and pause packed in 8 bits each (pause in bit 31); the
    // channel peaks, four to a word.
    std::atomic<uint32_t> block_song[block_count];
    std::atomic<uint32_t> block_state[block_count];
    std::atomic<uint32_t> block_levels[block_count * player_level_words];
    // Per ring block: whether it is past the end, and each channel's ChannelView packed in
    // a word (note, instrument, volume, panning from the low byte up).
    std::atomic<uint8_t> block_ended[block_count];
    std::atomic<uint32_t> block_channels[block_count * max_channels];
    HeardBlock heard[heard_store_blocks];
};

// The device a playback opened: its table and the device's own record.
struct PlayerDevice {
    const AudioOutput* output = nullptr;   // null when no device is open
    void* device = nullptr;
    bool driven = false;                   // the output's callbacks run the poll: no thread
};

struct Player {
    Playback playback;                      // the sequencer's record; playback.song plays
    const Song* song;                       // the song playing, for the controlling thread
    MixerKernel kernel;                     // chosen at the start
    const AudioOutput* output;              // the output to open; null: the platform's default
    alignas(16) float mix_buffer[block_frames * 2];   // the block being filled, before PCM
    std::unique_ptr<PlayerBuffers> buffers; // null when nothing plays
    int32_t next_block_to_fill;             // touched by one thread at a time
    std::atomic<int32_t> playing_block;     // always 0..block_count - 1; the block reported
    std::atomic<uint32_t> blocks_heard;     // blocks the device has finished since the start
    // The device's byte count as last seen and the bytes played in all, followed by the
    // count's differences: the count wraps at 2^32, which is no multiple of the ring.
    // Mixer thread only (and the start before it runs).
    uint32_t device_count;
    uint64_t device_bytes;
    // Frames the device has played, as the last poll saw them, for the controlling thread.
    std::atomic<int64_t> played_frames;
    // The caller's latency in frames, a setting of the player kept across starts.
    std::atomic<int32_t> latency_frames;
    // The reader of the events (the controlling thread): the device block it reads next
    // and the events of it already handed out; the block is published for the loss count.
    int64_t events_block;
    int32_t events_index;
    std::atomic<int64_t> reader_block;
    std::atomic<int64_t> events_lost;   // the mixer thread counts, the reader reads
    // Set by the starting and stopping thread: asks the mixer thread to end.
    std::atomic<uint8_t> stop_request;
    PlayerDevice open;                      // the device open for this playback
    PlatformThread mixer_thread;            // invalid when none runs

    // What the listener asks for, written by the controlling thread and taken up by the
    // mixer thread at its next poll (see player_control_lead_blocks).
    std::atomic<uint32_t> control_changes;  // counts pause and mute requests
    std::atomic<uint32_t> want_muted;       // channel bits
    std::atomic<uint8_t> want_paused;
    std::atomic<uint8_t> want_levels;       // measure channel peaks
    std::atomic<int64_t> want_end_block{-1};   // player_set_end_block's, kept across starts
    // A seek: the controlling thread fills buffers->seek_to only while seek_ready is 0,
    // then sets it; the mixer thread copies it and clears it.
    std::atomic<uint8_t> seek_ready;

    // Mixer thread only (and the start before it runs).
    uint32_t control_seen;                  // control_changes taken up
    bool paused;
    int64_t end_block;                      // the song's block where playing ends; -1 never
    int64_t song_block;                     // the song's block the next filled block plays
    BlockInfo last_info;                    // position of the last block of the song filled
    bool snapshot_next_fill;                // a control set the fill back: save its state
    int16_t replay_pcm[block_frames * 2];   // where a block rendered again goes
};


// Fills the next block of the ring: ticks, mixing, PCM, position (silence while paused).
void player_fill_block(Player& p);
// Mixer thread: when a control or a seek is pending, goes back to the state before the
// block player_control_lead_blocks after the one playing, applies it, and sets the fill
// to start there.
void player_take_controls(Player& p);
// One poll of the device: advances the playing block and refills every block the device
// has finished. The mixer thread runs it every 5 ms; a platform without threads runs it
// from its own callbacks (AudioOutput::drive_poll), and refills only once
// driven_fill_batch_blocks are finished. Does nothing once a stop is requested. Returns the
// blocks it filled.
int32_t mixer_poll(Player& p);

// A driven poll shares its one thread with everything else the program does, and each
// return to the mixer starts from cold caches (some tenths of a millisecond in a browser
// page), which a batch pays once: it refills 75 blocks (1.5 s) at a time. The ring still
// holds 0.5 s ahead, and the poll runs in the very callback that takes sound from it, so
// a stalled thread stops both.
constexpr int32_t driven_fill_batch_blocks = 75;
