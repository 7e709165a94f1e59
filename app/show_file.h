// A show file: the picture schedule and the end of a show of one's own, in a small text
// format (docs/show-files.md). It sits beside the pack, named as the pack with ".show" for
// its extension (wq.show beside wq.dat); without one, the built-in schedule and end stand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

enum class ShowFileError : uint8_t {
    none,
    cannot_open,   // the text gives the file system's reason
    too_large,     // more than show_file_max_bytes
    bad_line,      // the text starts with "line N: "
};

// A show is a few dozen lines; the cap keeps a file that is something else from costing.
constexpr int64_t show_file_max_bytes = 64 * 1024;
constexpr int32_t show_file_keep = -1;   // a position no line covers: the picture stays

// One "on note" line: the notes it watches and the picture they show. Channels count from
// 0 and instruments from 1, as the event lines of xmrender --events and xmplay --events
// number them; notes are 1 (C-0) to 96 (B-7).
struct NoteRule {
    int32_t first_channel = 0, last_channel = 31;
    int32_t first_instrument = 1, last_instrument = 128;
    int32_t first_note = 1, last_note = 96;
    int32_t picture = 0;
    int32_t length = 1;     // how long the picture stays: rows, or ticks when in_ticks
    bool in_ticks = false;
};

struct ShowFile {
    // The picture for each order (0..255) and row (0..255), order * 256 + row;
    // show_file_keep where no line covers it. Empty when the file gives no pictures: the
    // built-in schedule stands.
    std::vector<int8_t> pictures;
    // The end: at a position (the first frame that sees end_order at end_row or later),
    // or after one pass of the song, as xmrender ends it.
    bool end_with_song = true;
    int32_t end_order = 0;
    int32_t end_row = 0;
    int end_line = 0;   // the line that gives the end; 0 when none does
    // The "on note" lines in file order: where several take one note, the last one wins.
    std::vector<NoteRule> note_rules;
};

// The text is one line without the file's name, which whoever reports it puts in front.
using ShowFileResult = Result<ShowFileError>;

// Reads a show file's text. On an error, `show` is left as it was.
ShowFileResult show_file_parse(const std::string& text, ShowFile& show);
// Reads the file at `path` (UTF-8) and parses it.
ShowFileResult show_file_load(const std::string& path, ShowFile& show);
// The name of the show file that belongs to a pack: its extension replaced by ".show";
// "" for a pack named *.show, which has none beside it (it is never its own show file).
std::string show_file_path_for_pack(const std::string& pack_path);
// The picture for an audible position; `previous` where the show file covers none.
int32_t show_file_picture(const ShowFile& show, int32_t order, int32_t row, int32_t previous);
// The last "on note" line that takes a note of that channel (from 0), number (1..96) and
// instrument (from 1); null when none does.
const NoteRule* show_file_note_rule(const ShowFile& show, int32_t channel, int32_t note, int32_t instrument);
