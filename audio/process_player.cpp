/*
 * Keeps one process-wide Player and the host's five stream callbacks, and lets the slideshow's
 * flat functions drive them. Songs load through the installed callbacks, wrapped as a loader table
 * whose context is the host record, and each load's result replaces the last one kept. A start
 * refuses to run unless all five callbacks are installed. Position queries read the shared player,
 * and freeing the song it plays stops it first. The host_* functions route through a file stream
 * host and pass its open failure reason into the host record.
 */
#include "audio/process_player.h"

#include <cstdio>
#include <memory>
#include <new>

#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/song_length.h"
#include "audio/song_pass.h"
#include "module/file_stream.h"

namespace {

// The one Player all these functions drive; it starts out zeroed and stopped.
Player player{};

// The host's five callbacks, and the reason its last open gave.
struct HostStream {
    StreamOpenFn open;
    StreamCloseFn close;
    StreamReadFn read;
    StreamSeekFn seek;
    StreamTellFn tell;
    // Cleared by each open, so it only holds the reason given by the latest open.
    char open_failure[128];
};
HostStream host{};

Result<SongLoadError> last_load = result_ok<SongLoadError>();
bool last_load_ended_early = false;
StartResult last_start = start_ok();

// The slideshow's file host keeps its reason here before passing it on.
FileStreamHost file_host{};

bool installed() { return host.open && host.close && host.read && host.seek && host.tell; }

// The installed callbacks as a table of the loader's, with the host record as its context.
void* adapt_open(void* context, const char* name) {
    auto& h = *static_cast<HostStream*>(context);
    // Cleared first so that a reason left by an earlier failed open is not reported for this one;
    // the host refills it through stream_set_open_failure.
    h.open_failure[0] = '\0';
    return h.open(name);
}
int adapt_close(void* context, void* file) { return static_cast<HostStream*>(context)->close(file); }
int32_t adapt_read(void* context, void* buffer, int32_t count, void* file) {
    return static_cast<HostStream*>(context)->read(buffer, count, file);
}
int adapt_seek(void* context, void* file, int32_t offset, int8_t origin) {
    return static_cast<HostStream*>(context)->seek(file, offset, origin);
}
int32_t adapt_tell(void* context, void* file) { return static_cast<HostStream*>(context)->tell(file); }
const char* adapt_open_failure(void* context) { return static_cast<HostStream*>(context)->open_failure; }

StreamCallbacks installed_table() {
    // With any callback missing, the loader gets an empty table rather than a partial one.
    if (!installed()) return StreamCallbacks{};
    return StreamCallbacks{&host, adapt_open, adapt_close, adapt_read, adapt_seek, adapt_tell, adapt_open_failure};
}

}  // namespace

void stream_set_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell) {
    // A partial set clears all five, so installed() goes false instead of leaving a mix of old and
    // new callbacks.
    if (open && close && read && seek && tell)
        host = HostStream{open, close, read, seek, tell, ""};
    else
        host = HostStream{};
}

void stream_set_open_failure(const char* reason) {
    // Truncated to 127 characters plus the terminator; a null reason stores an empty string.
    std::snprintf(host.open_failure, sizeof host.open_failure, "%s", reason ? reason : "");
}

Song* song_load(const char* name, SampleLoadCallback sample_load_callback) {
    // The kept result and early-end flag are replaced on every call, failures included.
    const SongLoad load = song_load_with(installed_table(), name, sample_load_callback);
    last_load = load.result;
    last_load_ended_early = load.ended_early;
    return load.song;
}

const Result<SongLoadError>& song_load_result() { return last_load; }

const char* song_load_error_text() { return last_load.text; }

bool song_load_ended_early() { return last_load_ended_early; }

bool player_start(Song* song) {
    if (!song) {
        last_start = start_failed(StartError::no_song);
        return false;
    }
    // The slideshow's host promises its stream callbacks before it plays: an incomplete
    // table refuses to start (what played stays stopped). A Player of a program's own does
    // not ask, since a song may have been loaded through a table of its own.
    if (!installed()) {
        // The running playback is stopped even though this start is refused.
        player_stop(player);
        last_start = start_failed(StartError::no_stream_callbacks);
        return false;
    }
    last_start = player_start(player, song);
    return last_start.ok();
}

const StartResult& player_start_error() { return last_start; }

int32_t player_get_order(Song* song) {
    // The song is only checked for null; the position comes from the shared player whichever song
    // is passed.
    if (!song) return 0;
    return player_position(player).order;
}

int32_t player_get_row(Song* song) {
    if (!song) return 0;
    return player_position(player).row;
}

int64_t player_get_blocks_heard(Song* song) {
    if (!song) return 0;
    return player_position(player).block;
}

int64_t player_song_pass_blocks(const Song* song) { return song_length(song).blocks; }

bool player_song_pass_plays_row(const Song* song, int32_t order, int32_t row) {
    // Rejects songs with more channels than the mixer holds before anything is allocated.
    if (song == nullptr || song->channel_count > max_channels) return false;
    // Allocated with nothrow, so running out of memory returns false instead of throwing.
    std::unique_ptr<Playback> play(new (std::nothrow) Playback);
    if (!play) return false;
    playback_start(play.get(), song);
    BlockInfo before{};
    // A non-negative result means one pass reaches that row; `before` is only an output slot here.
    return song_pass_seek_row(*play, order, row, before) >= 0;
}

bool song_free(Song* song) {
    if (!song) return false;
    // Stops before the release so that the mixer thread never reads a song that has been freed.
    if (player_song(player) == song) player_stop(player);
    song_release(song);
    return true;
}

void* host_open(const char* name) {
    const StreamCallbacks files = file_stream_callbacks(file_host);
    void* file = files.open(files.context, name);
    // Copies the file host's reason into the host record, where adapt_open_failure hands it to the
    // loader.
    if (!file) stream_set_open_failure(file_host.open_failure);
    return file;
}

int host_close(void* host_file) {
    const StreamCallbacks files = file_stream_callbacks(file_host);
    return files.close(files.context, host_file);
}

int32_t host_read(void* buffer, int32_t count, void* host_file) {
    const StreamCallbacks files = file_stream_callbacks(file_host);
    return files.read(files.context, buffer, count, host_file);
}

int host_seek(void* host_file, int32_t offset, int8_t origin) {
    const StreamCallbacks files = file_stream_callbacks(file_host);
    return files.seek(files.context, host_file, offset, origin);
}

int32_t host_tell(void* host_file) {
    const StreamCallbacks files = file_stream_callbacks(file_host);
    return files.tell(files.context, host_file);
}

Player& process_player() { return player; }

// Only read when a start opens the output, so the current playback keeps its device.
void process_player_set_output(const AudioOutput* output) { player.output = output; }
