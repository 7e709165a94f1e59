// What the tools say to the people who run them, in one voice: "TOOL: FILE: what happened".
#pragma once
#include "module/xm_reader.h"
#include <cstdint>
#include <string>

#include "common/cli.h"
#include "common/song_file.h"

// Text from a file (a module's or an instrument's name) fit for a terminal: bytes outside
// printable ASCII become '?', trailing blanks are dropped.
std::string tool_printable(const char* text);

// The same text for a line meant to be parsed, to go between double quotes: '"' and '\\'
// get a backslash before them, other bytes outside printable ASCII are written \xNN (two
// lower-case hex digits); trailing blanks are dropped.
std::string tool_escaped(const char* text);

// m:ss.mmm of a time in milliseconds.
std::string tool_time_text(int64_t ms);

// A failure's line on stderr with the file it is about in front: "TOOL: PATH: TEXT".
void tool_report(const char* tool, const std::string& path, const char* text);

// After a failed load: "TOOL: PATH: REASON" on stderr, REASON the loader's own.
void tool_report_load_failure(const char* tool, const char* path, const Result<SongLoadError>& failure);

// After a successful load: a warning on stderr when the file ended before the content
// its headers declare (the rest was read as zeros: silence and empty rows).
void tool_warn_if_ended_early(const char* tool, const char* path, const SongFile& file);

// After writing to stdout: none, or output with "TOOL: cannot write the output: REASON" on
// stderr when anything written did not get out (a full disk, /dev/full, a closed pipe).
ToolError tool_stdout_error(const char* tool);
