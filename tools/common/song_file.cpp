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
    // A table of our own, not the installed one: the tools never use the process's player.
    const StreamCallbacks files{host_open, host_close, host_read, host_seek, host_tell};
    file.song = song_load_with(files, path, nullptr);
    if (!file.song) return result_failed(song_load_error(), song_load_error_text());
    file.ended_early = song_load_ended_early();
    return result_ok<SongLoadError>();
}
