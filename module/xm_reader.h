// The XM reader (the loader, song_load_with, is in module/song_load.h).
#pragma once
#include "module/song.h"
#include "module/song_load.h"
#include "module/stream.h"

// Reads an XM module from an open stream into `song` (zeroed). On failure the result's song
// is null and `song` holds what was built, for the caller to release.
SongLoad xm_read_song(Song* song, StreamHandle* stream);
