// What the sequencer reports while it plays: a row event at each row start, a note event at
// each voice trigger, each at the first frame of its tick. They are collected into a small
// queue kept inside the Playback, so that copies of the playback (seeks, the player's
// snapshots) carry it along. Pushing never allocates, locks or prints: the mixer thread
// runs it.
#pragma once
#include <cstdint>

enum class SongEventType : uint8_t {
    row = 1,    // the clock moved to a row and processed its tick 0
    note = 2,   // a trigger reached a channel's voice (new note, retrigger, delayed note)
    end = 3,    // one pass of the song ends here (added by the reader, not the sequencer)
};

// One event. Which fields mean something depends on the type; the others are 0.
struct SongEvent {
    int64_t frame;          // first frame of the tick it happens in, from the song's start
    SongEventType type;
    uint8_t channel;        // note: the pattern channel, from 0
    uint8_t note;           // note: the channel's note as in the pattern, 1..96
    uint8_t instrument;     // note: the channel's instrument number, from 1
    int32_t volume;         // note: the channel's volume (0..64; a set volume above 64 stays)
    int32_t order;          // row: the order index; end: the order the song comes back to
    int32_t pattern;        // row: the pattern that order names
    int32_t row;            // row: the row; end: the row the song comes back to
    int32_t speed;          // row: ticks a row, after the row's effects
    int32_t bpm;            // row: the tempo, after the row's effects

    bool operator==(const SongEvent&) const = default;
};

// A block of 884 frames holds at most 3 tick starts at any tempo up to 255 BPM (the most an
// F effect sets; 432 frames a tick), each a row and at most one note per channel:
// 3 x (1 + 32) = 99 events. Faster tempos (only a module header can give one) may bring
// more; those beyond the capacity are counted as lost.
constexpr int32_t event_queue_capacity = 128;

// The events of one output block: the block loop empties the queue when a block begins, so
// a reader takes them after each block it fills or skips.
struct EventQueue {
    int64_t tick_frame;     // first frame of the tick being run, from the song's start
    int32_t count;
    int32_t lost;           // events of this block that did not fit
    bool off;               // true: nothing is collected
    SongEvent items[event_queue_capacity];
};

// Appends an event stamped with the current tick's frame; returns it, or null when the
// queue is off or full (a full queue counts the loss).
inline SongEvent* event_push(EventQueue& q, SongEventType type) {
    if (q.off) return nullptr;
    if (q.count >= event_queue_capacity) {
        ++q.lost;
        return nullptr;
    }
    SongEvent* e = &q.items[q.count++];
    *e = SongEvent{};
    e->frame = q.tick_frame;
    e->type = type;
    return e;
}
