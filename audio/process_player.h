// The slideshow's six operations over the process's one Player and one installed table of
// stream callbacks: stream_set_callbacks, song_load, player_start, player_get_order,
// player_get_row and song_free, with what the slideshow and their tests ask beside them.
// The only state of its own the library keeps for a whole process is here; every other
// program, the C API and the tools use the handle API (audio/player.h, song_load_with).
#pragma once
#include <cstdint>

#include "audio/start_error.h"
#include "module/song.h"
#include "module/stream.h"
#include "module/xm_reader.h"

struct AudioOutput;
struct Player;

// Installs the host's five callbacks for song_load. All five non-null: installed; any
// null: the whole table is cleared.
void stream_set_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell);
// An installed open callback may say why it returns null by calling this first (the text
// is copied); song_load then gives "cannot open: <reason>".
void stream_set_open_failure(const char* reason);
// Null when the name cannot be loaded through the installed callbacks (also when none are
// installed); song_load_result() then says why. The song is freed with song_free.
Song* song_load(const char* name, SampleLoadCallback sample_load_callback);
// The last song_load's outcome: reason none after a success.
const Result<SongLoadError>& song_load_result();
// song_load_result().text, for an error box.
const char* song_load_error_text();
// After a successful song_load: whether the file ended before its declared content.
bool song_load_ended_early();

// Starts `song` on the process's Player, stopping what it played. False on any error, also
// when the stream callbacks are not all installed (no_stream_callbacks, which stops what
// played); the reason is kept for player_start_error.
bool player_start(Song* song);
// Why the last player_start(Song*) failed; reason none after a success.
const StartResult& player_start_error();
// The order and row of the output block that is audible now; 0 when nothing plays or for
// a null song.
int32_t player_get_order(Song* song);
int32_t player_get_row(Song* song);
// Blocks heard since the start of the playback; 0 when nothing plays.
int64_t player_get_blocks_heard(Song* song);
// The blocks of one pass of the song (song_length), for a front end that ends with it.
int64_t player_song_pass_blocks(const Song* song);
// Whether one pass of the song plays row `row` of order `order` (where player_seek_row
// could go), for a front end that ends there; false for a null song or one of more than
// 32 channels.
bool player_song_pass_plays_row(const Song* song, int32_t order, int32_t row);
// Stops playback when this song plays, then releases the song; false for null.
bool song_free(Song* song);

// The host callbacks over the C standard I/O that the slideshow installs; a failed open
// gives its reason through stream_set_open_failure.
void* host_open(const char* name);
int host_close(void* host_file);
int32_t host_read(void* buffer, int32_t count, void* host_file);
int host_seek(void* host_file, int32_t offset, int8_t origin);
int32_t host_tell(void* host_file);

// For the tests of the six operations: the Player they act on, and the device it opens
// from its next start (null: the platform's default).
Player& process_player();
void process_player_set_output(const AudioOutput* output);
