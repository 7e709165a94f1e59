// Live playback. A Player owns its playback record, output ring, block table, output and
// mixer thread; any number may exist, each driven by one thread at a time (the mixer
// thread it starts aside). The six operations the slideshow uses act on one Player of the
// process's own.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "audio/start_error.h"
#include "module/song.h"
#include "module/stream.h"
#include "module/xm_reader.h"

struct AudioOutput;
struct Player;

// A stopped player on the platform's default output (or on `output` when given); null
// when out of memory.
Player* player_create(const AudioOutput* output = nullptr);
// Stops it and frees it; null is ignored.
void player_destroy(Player* player);

// Prepares the song, opens the output, fills the whole ring and starts the mixer thread;
// any playback of this player is stopped first. Errors: no_song, too_many_channels,
// no_output_device (with the device's reason), out_of_memory, no_thread. The song must
// outlive the playback; how it was loaded does not matter.
StartResult player_start(Player& player, const Song* song);
// Stops playback and closes the output; nothing happens when nothing plays.
void player_stop(Player& player);
// The song playing, null when none.
const Song* player_song(const Player& player);

// The position of the output block audible now.
struct PlayerPosition {
    int32_t order;   // low 8 bits of the order, 0 when nothing plays
    int32_t row;     // low 8 bits of the row
    int64_t block;   // blocks heard since the start (wraps after 2^32, 2.7 years)
};
PlayerPosition player_position(const Player& player);

// The six operations, over the process's own Player.
// Starts `song` on it, stopping what it played. False on any error, also when the stream
// callbacks are not all installed (no_stream_callbacks); the reason is kept for
// player_start_error.
bool player_start(Song* song);
// Stops playback (whatever song plays); false for null.
bool player_stop(Song* song);
// The order and row of the output block that is audible now; 0 when nothing plays.
int32_t player_get_order(Song* song);
int32_t player_get_row(Song* song);
// Blocks heard since the start of the playback; 0 when nothing plays.
int64_t player_get_blocks_heard(Song* song);
// Stops playback when this song plays, then releases the song; false for null.
bool song_free(Song* song);
// Why the last player_start(Song*) failed; reason none after a success.
const StartResult& player_start_error();
