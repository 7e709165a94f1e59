// The host's stream callbacks over the C standard I/O, for the slideshow and the tools, and
// the one way every program opens a file by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Null, with the reason given to stream_set_open_failure, for a name that cannot be opened
// or is not a regular file (see file_stream_refusal).
void* host_open(const char* name);
int host_close(void* host_file);
int32_t host_read(void* buffer, int32_t count, void* host_file);
int host_seek(void* host_file, int32_t offset, int8_t origin);
int32_t host_tell(void* host_file);

// Installs the five functions above with stream_set_callbacks.
void file_stream_install();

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
