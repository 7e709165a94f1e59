// The XM module loader and song release.
#pragma once
#include "base/result.h"
#include "module/song.h"
#include "module/stream.h"

// Why a load failed; `none` after a success.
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

// What a load gives: the song, or null with the reason as one line for the user, with the
// numbers that broke a limit, e.g. "cannot open: No such file or directory" (the host's
// words after the colon, when it gives any), "not an XM module",
// "64 channels (this player plays 1 to 32)".
struct SongLoad {
    Song* song;                      // the caller's to release (song_release); null on failure
    Result<SongLoadError> result;    // reason none and text "" after a success
    bool ended_early;                // after a success: the file ended before the content its
                                     // headers declare (what is missing was read as zeros:
                                     // silence, empty cells)
};

// Loads `name` through `callbacks`, a table of the caller's own: loads on several threads
// share nothing.
SongLoad song_load_with(const StreamCallbacks& callbacks, const char* name,
                        SampleLoadCallback sample_load_callback);
// Reads the module from an open stream into `song` (zeroed). On failure the result's song
// is null and `song` holds what was built, for the caller to release.
SongLoad xm_read_song(Song* song, StreamHandle* stream);
