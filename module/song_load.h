// The module loader: picks the reader by the file's content (an XM signature, a MOD tag),
// and the steps every reader shares (the failure record, short reads, the memory budget),
// so XM and MOD files meet one set of limits and one error shape.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/result.h"
#include "module/song.h"
#include "module/stream.h"

// Why a load failed; `none` after a success.
enum class SongLoadError : uint8_t {
    none,
    cannot_open,        // the host could not open the name (missing, unreadable, not a file)
    not_xm,             // neither an XM signature nor a MOD tag (or a tag's family) at 1080
    channel_count,      // not 1..32 channels
    song_length,        // more than 256 orders (XM), not 1..128 (MOD)
    sample_count,       // an instrument with more than 16 samples
    too_large,          // the song would need more memory than any real module does
    out_of_memory,
    version,            // an XM format version other than 1.04 (older ones lay the file out otherwise)
    mod_tag,            // a MOD tag this player does not read (FLT8, a 15-sample file...)
    mod_order,          // a MOD order entry of 128 or more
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
// share nothing. The file's content decides its format, never its name.
SongLoad song_load_with(const StreamCallbacks& callbacks, const char* name,
                        SampleLoadCallback sample_load_callback);
// Reads the module, XM or MOD, from an open stream into `song` (zeroed). On failure the
// result's song is null and `song` holds what was built, for the caller to release.
SongLoad song_read(Song* song, StreamHandle* stream);

// The steps the readers share. The file extends beyond its end with zeros: a short read
// leaves the destination's zero fill, and notes that the file ended early when a byte the
// content needs was missing.
namespace song_load_steps {

struct Reader {
    StreamHandle* stream;
    uint64_t allocated;
    Result<SongLoadError> result;
    bool ended_early;
};

// Records why the load fails and returns false, so a failing step can `return fail(...)`.
template <typename... Args>
bool fail(Reader& r, SongLoadError error, const char* format, Args... args) {
    r.result.reason = error;
    if constexpr (sizeof...(Args) == 0)
        std::snprintf(r.result.text, sizeof r.result.text, "%s", format);
    else
        std::snprintf(r.result.text, sizeof r.result.text, format, args...);
    return false;
}

// Reads `count` bytes, of which the first `needed` belong to the module's declared content.
void read_bytes(Reader& r, void* destination, int32_t count, int32_t needed);
void read_bytes(Reader& r, void* destination, int32_t count);
// Offsets are 32-bit in the stream interface; an offset that does not fit wraps as it would
// in 32-bit arithmetic, and the host's seek decides what a position outside the file means.
void seek_to(Reader& r, uint32_t offset);
// Charges `bytes` to the song's budget; true (with the reason recorded) when they do not fit.
bool over_budget(Reader& r, uint64_t bytes);
// Zero-filled memory charged to the song's budget; null when over budget or out of memory.
void* budget_calloc(Reader& r, uint64_t count, uint64_t size);
// Sample data for `length` frames (sample_data_alloc), charged to the budget.
int16_t* budget_sample_data(Reader& r, uint32_t length);
// A sample's `byte_count` bytes of data into `s->data`: handed to the song's sample-load
// callback (instrument and sample index with them) and skipped in the stream, or read from
// it. Returns the bytes the file held; fewer than asked marks the song ended early.
int32_t read_sample_bytes(Reader& r, const Song* song, Sample* s, int32_t byte_count, int32_t bits,
                          int32_t instrument, int32_t sample);
// What a read gave: the song, or null with the reason.
SongLoad outcome(Song* song, const Reader& r);

}  // namespace song_load_steps
