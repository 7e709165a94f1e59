// The host's stream callbacks over the C standard I/O, for the slideshow and the tools, and
// the one way every program opens a file by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "module/stream.h"
#include "module/xm_reader.h"

// The context of a table of stream callbacks over the C standard I/O: why its last open
// failed (the C library's words, or file_stream_refusal's), "" after an open that worked.
struct FileStreamHost {
    char open_failure[128];
};
// Opens names with file_open (regular files only); `host` must outlive the table's use.
StreamCallbacks file_stream_callbacks(FileStreamHost& host);
// Loads the module file `name` through a table of its own (a missing file gives
// "cannot open: No such file or directory").
SongLoad song_load_file(const char* name, SampleLoadCallback sample_load_callback = nullptr);

// Names are UTF-8 everywhere inside the programs. `file_open` opens one with std::fopen
// unless the program installed an opener of its own at start: Windows's narrow fopen takes
// the ANSI code page, so the Windows programs install one that calls the wide function.
using FileOpener = std::FILE* (*)(const char* name, const char* mode);
void file_stream_set_opener(FileOpener opener);
std::FILE* file_open(const char* name, const char* mode);

// A UTF-8 name as a path and back: std::filesystem's narrow strings are the ANSI code page
// on Windows, its char8_t ones UTF-8 on every system.
std::filesystem::path file_path(const std::string& name);
std::string file_path_text(const std::filesystem::path& path);

// Why `name` must not be opened for reading as a file: "is a folder", or "not a regular
// file" for a FIFO (whose open waits for a writer that may never come), a device or a
// socket. Null for a regular file, and for a name that is not there (the open then says
// why). Every program checks its input files with it before opening them.
const char* file_stream_refusal(const char* name);
