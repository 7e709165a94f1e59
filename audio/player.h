// Live playback. A Player owns its playback record, output ring, block table, output and
// mixer thread; any number may exist, each driven by one thread at a time (the mixer
// thread it starts aside). The slideshow's six operations over one Player of the
// process's own are in audio/process_player.h.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "audio/start_error.h"
#include "module/song.h"

struct AudioOutput;
struct Player;
struct Renderer;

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
// As player_start, from where `from` stands (after its seek): the blocks played are those
// it would render next. Its song must outlive the playback; the renderer need not.
StartResult player_start_from(Player& player, const Renderer& from);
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

// Controls of a playing player. The mixer thread takes them up within a poll (about 5 ms)
// and refills the ring from the player_control_lead_blocks-th block after the one heard,
// so they are heard about 80 ms later and the blocks the device may be reading stay as
// they are. False when nothing plays.
constexpr int32_t player_control_lead_blocks = 4;
// Pause: silence from then on, the song held where it was; resume goes on from there.
bool player_set_paused(Player& player, bool paused);
// Channels whose bit is set (bit c: channel c, from 0) are silent until unmuted.
bool player_set_muted_channels(Player& player, uint32_t channels);
uint32_t player_muted_channels(const Player& player);
// Measures each channel's peak in every block from now on (off at the start: it reads the
// samples each voice played).
void player_set_levels(Player& player, bool on);
// Moves playback to the start of the block in which row `row` of order `order` is first
// played in one pass, or to the block that holds second `seconds` (negative: 0); from
// there the blocks are those a render gives. False when nothing plays, when the pass
// never plays that row, when memory runs out, or while the last seek is not yet taken up
// (a few milliseconds).
bool player_seek_row(Player& player, int32_t order, int32_t row);
bool player_seek_time(Player& player, double seconds);
// Whether the last seek is still to be taken up by the mixer thread.
bool player_seek_pending(const Player& player);

// What the audible block holds, for a status line.
constexpr int32_t player_level_channels = 32;
struct PlayerStatus {
    int32_t order;        // low 8 bits, as PlayerPosition
    int32_t row;
    int32_t pattern;      // the pattern the order names (low 8 bits)
    int32_t speed;        // ticks per row
    int32_t bpm;
    int32_t voices;       // voices sounding
    int64_t song_block;   // the block's place in the song: blocks from its start, seeks
                          // included, pauses not (wraps after 2^32 blocks)
    bool paused;
    uint8_t levels[player_level_channels];   // each channel's peak, 0..255 (0 without levels)
};
PlayerStatus player_status(const Player& player);
