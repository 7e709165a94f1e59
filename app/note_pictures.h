// The pictures a show file's "on note" lines put over the schedule: a note's picture from
// the frame the note is heard, for the rows or ticks its line gives, then the schedule
// again. Fed the player's events as they are heard; the picture for a heard frame is a plain
// function of those and the schedule's picture, so it is tested without a window or a sound.
#pragma once
#include <cstdint>

#include "app/show_file.h"
#include "audio/player.h"

// A note's picture that has started (or is about to: its note's frame may lie ahead of the
// frame heard when the event came a poll early).
struct NotePicture {
    bool on = false;
    int32_t picture = 0;
    int64_t from = 0;               // the note's frame: the picture shows from here
    int64_t until = INT64_MAX;      // the schedule's again from here; for rows, unknown
                                    // (the largest value) until the last row's start is seen
    const NoteRule* rule = nullptr;
    int32_t rows_seen = 0;          // rows: row starts after the note
    int64_t segment = 0;            // ticks: where the ticks counted in ticks_done end
    int64_t ticks_done = 0;         // ticks: whole ticks from the note to segment
    int64_t segment_tick_frames = 0;   // ticks: the tick's length from segment on
};

struct NoteWatch {
    NotePicture current;
    // The tick's length the last row start gave (the tempo only changes where a row starts);
    // 125 BPM's until the first one.
    int64_t tick_frames = int64_t{mix_rate} * 5 / (2 * 125);
};

// Takes one event heard, in the order the player hands them out.
void note_watch_take(NoteWatch& watch, const ShowFile& show, const SongEvent& event);
// The picture for song frame `heard`: the note's while it lasts, else `schedule_picture`.
int32_t note_watch_picture(const NoteWatch& watch, int64_t heard, int32_t schedule_picture);
