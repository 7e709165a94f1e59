#include "common/song_file.h"

#include "module/file_stream.h"

SongFile::~SongFile() { song_file_release(*this); }

void song_file_release(SongFile& file) {
    song_release(file.song);
    file.song = nullptr;
    file.ended_early = false;
}

void song_file_take(SongFile& to, SongFile& from) {
    if (&to == &from) return;
    song_file_release(to);
    to.song = from.song;
    to.ended_early = from.ended_early;
    from.song = nullptr;
    from.ended_early = false;
}

Result<SongLoadError> song_file_load(SongFile& file, const char* path) {
    song_file_release(file);
    // Through a stream table of the call's own: the tools never use the process's player.
    const SongLoad load = song_load_file(path);
    file.song = load.song;
    file.ended_early = load.ended_early;
    return load.result;
}
