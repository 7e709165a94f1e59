// Offline rendering: the blocks live playback would produce, through the same block filler
// from the same start state, with no device and no thread. A Renderer is a plain value its
// caller owns; any number may render at once, each on one thread at a time.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "audio/mixer_kernels.h"
#include "audio/start_error.h"
#include "module/song.h"
#include "sequencer/playback.h"

// Events a renderer keeps for its reader: at least ten blocks' worth at any tempo up to
// 255 BPM (event_queue_capacity), far more for most songs.
constexpr int32_t renderer_event_capacity = 1024;

// Where the renderer stands with the pass end (see renderer_read_events).
enum class PassEndState : uint8_t { unknown, pending, done };

struct Renderer {
    Playback playback;          // playback.song is null before a start
    MixerKernel kernel;         // the widest the processor runs, unless a test asks for less
    alignas(16) float mix[block_frames * 2];   // the current block before 16-bit conversion
    int16_t pcm[block_frames * 2];             // the current block as 16-bit PCM
    int32_t handed_out;         // frames of the current block already given to the caller
    int64_t blocks;             // blocks rendered or skipped since the start
    BlockInfo last;             // the position recorded for the last block

    // The events of the blocks rendered since the start or the last seek, in order;
    // events[events_read..events_count) are still to be read.
    SongEvent events[renderer_event_capacity];
    int32_t events_read;
    int32_t events_count;
    int64_t events_lost;        // events that found the store (or a block's queue) full
    int64_t events_from;        // the frame of the start or the last seek
    PassEndState pass_end_state;
    SongEvent pass_end;         // the end of the first pass, once looked for
};

// Prepares `song` for rendering from its beginning. Errors: no_song, too_many_channels;
// the renderer then has no song. The song must outlive the render (or the next start).
StartResult renderer_start(Renderer& r, const Song* song);

// Renders the next whole block: block_frames stereo frames into `pcm` (block_frames x 2
// values) and into `mix` (the floats before the 16-bit conversion); either may be null.
// Returns the position recorded for it. Frames still unread of a block begun by
// renderer_read_* are dropped. Silence and {0, 0} when nothing was started.
BlockInfo renderer_next_block(Renderer& r, int16_t* pcm, float* mix);

// Any number of interleaved stereo frames (left first), continuing the same block stream:
// as 16-bit PCM or as the float mix before its conversion (in 16-bit units: 32767 is full
// scale, and values beyond it clip in the PCM). Returns `frames` (0 for a renderer without
// a song).
int32_t renderer_read_pcm16(Renderer& r, int16_t* out, int32_t frames);
int32_t renderer_read_float(Renderer& r, float* out, int32_t frames);

// Where the next frame comes from: the position recorded for the last block begun (after a
// row seek, the row sought, until a block is read), the blocks begun and the frames handed
// out since the song's start.
struct RenderPosition {
    int32_t order;   // low 8 bits, as a block records them
    int32_t row;
    int64_t block;   // blocks since the song's start (rendered or skipped over)
    int64_t frame;   // frames since the song's start: the next frame's number
};
RenderPosition renderer_position(const Renderer& r);

// The events of the frames handed out so far (rendered, or read as PCM or floats) not read
// yet, oldest first: up to `capacity` of them into `out`; returns how many. Row and note
// events come from the sequencer as it renders; the end of the song's first pass (where
// song_length finds it: the tick in which the song first comes back to a row it played,
// with that row) is found by stepping a pass on the first call, and comes ahead of the
// events of its frame. After a seek the events begin at the block sought, their frames
// still counted from the song's start, as a render from the start gives them there.
// The renderer keeps renderer_event_capacity events: read them at least every ten blocks
// or so, or events of later blocks are dropped and counted (renderer_events_lost).
int32_t renderer_read_events(Renderer& r, SongEvent* out, int32_t capacity);
// Events dropped since the start for want of room.
int64_t renderer_events_lost(const Renderer& r);

// Moves to the start of the block in which the song first reaches row `row` of order
// `order` within one pass (see song_length), without mixing: every block rendered from
// there on is the block a render from the start gives at that place. The row begins
// inside that block, up to 20 ms after its start. False, leaving the
// renderer where it was, when one pass never reaches that row.
bool renderer_seek_row(Renderer& r, int32_t order, int32_t row);
// Moves to the start of the block that holds second `seconds` of playback (from the start,
// as a continuous render would go on, loops included); negative counts as 0.
void renderer_seek_time(Renderer& r, double seconds);
