/*
 * Builds the counting song and turns a playback position back into the number of ticks that led to
 * it.
 */
#include "support/counting_song.h"

#include "audio/block.h"

namespace {

constexpr int counting_channels = 4;
// Static storage is zero-initialized, so all 256 rows of the 4 channels start as empty cells.
PatternCell counting_cells[256 * counting_channels];
Pattern counting_pattern{256, counting_cells};

}  // namespace

Song counting_song() {
    Song song{};
    song.patterns = &counting_pattern;
    song.channel_count = counting_channels;
    song.song_length = 256;
    song.pattern_slots = 1;
    song.used_pattern_count = 1;
    song.file_pattern_count = 1;
    song.default_speed = 1;
    song.default_bpm = 125;
    song.default_global_volume = 64;
    return song;
}

int counting_ticks(const Playback& play) {
    // Before the first tick nothing has planned the next row.
    if (play.next_row < 0) return 0;
    // Row r of order o is reached on tick o * 256 + r + 1; for example, order 1, row 3 gives 260.
    return play.order * 256 + play.row + 1;
}

int counting_ticks_through_block(int b) {
    // Block b ends on frame 884b + 883, and ticks start every 882 frames from frame 0. Block 0
    // ends on frame 883, after ticks at 0 and 882: 2 ticks.
    return (block_frames * b + block_frames - 1) / 882 + 1;
}
