// Offline rendering: the blocks playback would produce, through the same block filler and
// from the same start state, with no device and no thread.
#pragma once
#include <cstdint>

#include "audio/player.h"

// Stops any playback and prepares `song` for rendering from its beginning. False for a
// null song, a song with more than 32 channels, or when the buffers cannot be allocated.
bool render_start(Song* song);
// Renders the next block: block_frames (884) stereo frames into `pcm_out` (884 x 2
// samples) and the position recorded for it into `info`. Either may be null. Does nothing
// (writes nothing) when no render is running.
void render_next_block(int16_t* pcm_out, BlockInfo* info);
// True once a rendered block contained the song's first return to a state it had already
// been in at a row start: the same row, leading to the same place, at the same speed,
// tempo and global volume, with the same pattern loops (so the repeats of a loop do not
// count). From there on the song plays what it has played, so one pass ends there.
bool render_song_returned();
// Releases the render's buffers.
void render_stop();
