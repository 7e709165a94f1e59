// The song's events as JSON Lines: one object a line, for a cue sheet that a video editor or
// a lighting rig reads.
#pragma once
#include <cstddef>

#include "sequencer/events.h"

// Room for the longest line, its newline and a closing NUL.
constexpr size_t events_json_line_room = 192;

// Writes the line of `e` with its newline into `out` (NUL-terminated) and returns its length,
// or 0 when `size` is too small or the event has no known type. The lines are
//   {"frame":F,"seconds":S,"type":"row","order":O,"pattern":P,"row":R,"speed":SP,"bpm":B}
//   {"frame":F,"seconds":S,"type":"note","channel":C,"note":N,"instrument":I,"volume":V}
//   {"frame":F,"seconds":S,"type":"end","order":O,"row":R}
// where the end's order and row are those the song comes back to. S is frame / 44100 in
// double, in plain decimals, the shortest that reads back to the same double (the same text
// on every platform).
size_t events_json_line(const SongEvent& e, char* out, size_t size);
