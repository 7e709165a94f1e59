// The one way the tools load a module: a holder that owns the song it loaded and releases
// it when it goes, so that no exit has to remember a song_release. Every tool's call of the
// loader is in song_file.cpp.
#pragma once
#include "base/result.h"
#include "module/song.h"
#include "module/xm_reader.h"

struct SongFile {
    Song* song = nullptr;       // null until a load succeeds
    bool ended_early = false;   // the file ended before the content its headers declare

    SongFile() = default;
    SongFile(const SongFile&) = delete;
    SongFile& operator=(const SongFile&) = delete;
    ~SongFile();

    Song* operator->() const { return song; }
};

// Loads the module at `path` (UTF-8) through the C stdio stream callbacks of this call's
// own, releasing what `file` held first. On a failure `file` holds nothing and the result
// carries the loader's reason and words ("cannot open: No such file or directory").
Result<SongLoadError> song_file_load(SongFile& file, const char* path);
// Releases the song held, if any.
void song_file_release(SongFile& file);
// Hands the song over from `from` to `to` (which releases what it held); `from` is empty after.
void song_file_take(SongFile& to, SongFile& from);
