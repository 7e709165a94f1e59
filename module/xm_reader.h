// The XM module loader and song release.
#pragma once
#include "module/song.h"
#include "module/stream.h"

// Null when the file cannot be opened or is not a module this player accepts;
// song_load_error() then says why.
Song* song_load(const char* name, SampleLoadCallback sample_load_callback);
// The same through a table of callbacks of the caller's own instead of the installed one,
// so that loads on several threads never share a table.
Song* song_load_with(const StreamCallbacks& callbacks, const char* name,
                     SampleLoadCallback sample_load_callback);
bool xm_read_song(Song* song, StreamHandle* stream);

// Why the last song_load (or xm_read_song) on the calling thread failed; `none` after a
// success.
enum class SongLoadError : uint8_t {
    none,
    cannot_open,        // the host could not open the name (missing, unreadable, not a file)
    not_xm,             // the first 17 bytes are not "Extended Module: "
    channel_count,      // not 1..32 channels
    song_length,        // more than 256 orders
    sample_count,       // an instrument with more than 16 samples
    too_large,          // the song would need more memory than any real module does
    out_of_memory,
    version,            // an XM format version other than 1.04 (older ones lay the file out otherwise)
};

SongLoadError song_load_error();
// The reason as one line for the user, with the numbers that broke a limit, e.g.
// "cannot open: No such file or directory", "not an XM module",
// "64 channels (this player plays 1 to 32)". Empty after a success. The text stays valid
// until the next load on the calling thread.
const char* song_load_error_text();
// After a successful load: true when the file ended before the content its headers declare
// (what is missing was read as zeros: silence, empty cells).
bool song_load_ended_early();
