// One pass through a song stepped without mixing: where it ends, and where a row first
// starts. For song_length and the renderer's seek.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "sequencer/playback.h"

// Moves `play`, standing at the song's start, to the start of the block in which row `row`
// of order `order` first starts within one pass. Returns that block's index and, in
// `before`, the position recorded for the block ahead of it ({0, 0} for block 0); -1, with
// `play` moved on somewhere, when the pass never starts that row or memory runs out. An
// order outside the order list, or a row no pattern break or pattern there can start, is
// refused at once, with `play` untouched.
int64_t song_pass_seek_row(Playback& play, int32_t order, int32_t row, BlockInfo& before);
