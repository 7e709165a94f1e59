// The length of one pass through a song, found by stepping its ticks without mixing.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "module/song.h"

// One pass ends with the block in which the song first comes back to a row start it has
// played, alike in what decides which rows come next: the row (in full), where the row
// leads, and the pattern loops that are running, whatever the speed, tempo and volumes.
// From there on the song plays the rows it has played.
struct SongLength {
    int64_t blocks;    // blocks of one pass, through the block of the return
    double seconds;    // blocks x block_frames / 44100
    bool returned;     // false: no return within the cap; blocks is then the cap
    // Where the last pass ends exactly: the first frame of the tick in which the song comes
    // back, and the row it comes back to (-1 each without a return).
    int64_t return_frame;
    int32_t return_order;
    int32_t return_row;
};

// A song that has not come back within an hour is cut there.
constexpr int64_t song_length_cap_blocks =
    (int64_t{60} * 60 * mix_rate + block_frames - 1) / block_frames;

// Blocks 0 for a null song or one of more than 32 channels.
SongLength song_length(const Song* song);
// `passes` passes in a row (at least 1): each after the first starts at the row the last
// one came back to and ends where the song comes back to it again, so the blocks are those
// a render playing the song `passes` times through takes. The cap is an hour a pass.
SongLength song_length_passes(const Song* song, int32_t passes);
