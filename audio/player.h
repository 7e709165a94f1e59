// Live playback. A Player owns its playback record, output ring, block table, output and
// mixer thread; any number may exist, each driven by one thread at a time (the mixer
// thread it starts aside). The slideshow's six operations over one Player of the
// process's own are in audio/process_player.h.
#pragma once
#include <cstdint>

#include "audio/block.h"
#include "audio/start_error.h"
#include "module/song.h"
#include "sequencer/events.h"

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
// Where playback ends: from the song's block `block` on (blocks from the song's start, as
// a render counts them; song_length_passes gives a number of passes) the player plays
// silence with the song held there, and reports it ended; negative: never (the default). A
// setting of the player kept across starts; while playing, taken up as the controls are (a
// seek back before it plays on). False when nothing plays (the setting is kept even so).
bool player_set_end_block(Player& player, int64_t block);
int64_t player_end_block(const Player& player);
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
    bool ended;           // the block is past the end set by player_set_end_block
    uint8_t levels[player_level_channels];   // each channel's peak, 0..255 (0 without levels)
    ChannelView channels[player_level_channels];   // what each channel plays after the block
};
PlayerStatus player_status(const Player& player);

// What is heard, frame-exact. The device's played count, less the latency (the backend's
// own, player_output_latency_frames, and the caller's, player_set_latency_frames), is the
// frame of the output the listener hears now; the heard position and the events follow it.
// The count is the one the mixer thread saw at its last poll (every 5 ms or so).

// The caller's share of the latency: a display's lag, a wireless headset. Negative counts
// as 0; with the backend's it stays within player_max_latency_frames (about 1.9 s).
// Kept across starts.
constexpr int32_t player_max_latency_frames = (block_count - 2) * block_frames;
void player_set_latency_frames(Player& player, int32_t frames);
int32_t player_latency_frames(const Player& player);
// The latency the output's backend reports between its played count and the ear (SDL's
// buffer, Web Audio's own); 0 when nothing plays or it knows of none.
int32_t player_output_latency_frames(const Player& player);

// The place heard now. Song frames count the frames of the song played to reach it, as a
// render gives them: a seek moves to the frame of the place sought, and during a pause the
// frame stands where the song was held. Before the first frame is heard, the place where
// playback began.
struct PlayerHeard {
    int64_t frame;     // the song's frame heard, from its start
    double seconds;    // frame / 44100
    int32_t order;     // the tick that covers that frame: its order, row and tick
    int32_t row;
    int32_t tick;
    bool paused;
    bool ended;        // held at the end set by player_set_end_block
    bool playing;      // false when nothing plays (then all else is 0)
};
PlayerHeard player_heard(const Player& player);

// The song's events heard since the last read, oldest first, up to `capacity` into `out`;
// returns how many. An event is handed out once the played count reaches its place in the
// output plus the latency: never earlier, in order, each once. Frames count as in
// PlayerHeard (after a seek, those of the place sought; a pause hands out nothing). The
// player keeps a ring's turn of blocks (about 2 s) for the reader beyond the latency:
// events a reader was too slow for are dropped and counted (player_events_lost).
int32_t player_read_events(Player& player, SongEvent* out, int32_t capacity);
int64_t player_events_lost(const Player& player);
