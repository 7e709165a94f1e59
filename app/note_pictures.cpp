#include "app/note_pictures.h"

namespace {

int64_t tick_frames_at(int32_t bpm) {
    // As the sequencer's tempo: 2.5 / bpm seconds, in whole frames, at least one.
    const int64_t frames = int64_t{mix_rate} * 5 / (2 * int64_t{bpm < 1 ? 1 : bpm});
    return frames < 1 ? 1 : frames;
}

// A row starts at `frame`: a note's picture held for rows counts it; one held for ticks
// closes the ticks of the tempo before and goes on at the new tempo.
void row_started(NotePicture& p, int64_t frame, int64_t tick_frames) {
    if (!p.on || frame <= p.from || frame >= p.until) return;
    if (!p.rule->in_ticks) {
        if (++p.rows_seen == p.rule->length) p.until = frame;
        return;
    }
    p.ticks_done += (frame - p.segment) / p.segment_tick_frames;
    p.segment = frame;
    p.segment_tick_frames = tick_frames;
    p.until = frame + (p.rule->length - p.ticks_done) * tick_frames;
}

}  // namespace

void note_watch_take(NoteWatch& watch, const ShowFile& show, const SongEvent& event) {
    if (event.type == SongEventType::row) {
        watch.tick_frames = tick_frames_at(event.bpm);
        row_started(watch.current, event.frame, watch.tick_frames);
        return;
    }
    if (event.type != SongEventType::note) return;
    const NoteRule* rule = show_file_note_rule(show, event.channel, event.note, event.instrument);
    if (!rule) return;
    // The latest note taken wins, also over a picture still showing.
    NotePicture& p = watch.current;
    p = NotePicture{};
    p.on = true;
    p.picture = rule->picture;
    p.from = event.frame;
    p.rule = rule;
    p.segment = event.frame;
    p.segment_tick_frames = watch.tick_frames;
    if (rule->in_ticks) p.until = event.frame + rule->length * watch.tick_frames;
}

int32_t note_watch_picture(const NoteWatch& watch, int64_t heard, int32_t schedule_picture) {
    const NotePicture& p = watch.current;
    return p.on && heard >= p.from && heard < p.until ? p.picture : schedule_picture;
}
