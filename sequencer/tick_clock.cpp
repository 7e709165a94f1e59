#include "sequencer/tick_clock.h"

#include "sequencer/later_ticks.h"
#include "sequencer/row_start.h"
#include "sequencer/voice.h"
#include "sequencer/voice_update.h"

namespace {

// The order that follows the last one. A restart position outside the song (only a
// module beyond the format's limits has one) falls back to the first order.
int32_t song_wrapped_order(const Song* song, int32_t order) {
    if (order < song->song_length && order < 256) return order;
    const int32_t restart = song->restart_position;
    if (restart >= 0 && restart < song->song_length && restart < 256) return restart;
    return 0;
}

// Decides at a row's start where the song goes after this row, unless an effect did.
void song_plan_next_row(Playback* play) {
    if (play->next_row != -1) return;
    const Pattern* pattern = playback_pattern(play);
    const int32_t row_count = pattern != nullptr ? pattern->row_count : 0;
    play->next_row = play->row + 1;
    if (play->next_row >= row_count) {
        play->next_order = song_wrapped_order(play->song, play->order + 1);
        play->next_row = 0;
    }
}

}  // namespace

void song_tick(Playback* play) {
    if (play == nullptr || play->song == nullptr) return;
    if (play->tick == 0) {
        if (play->next_order >= 0 && play->next_order < 256) play->order = play->next_order;
        if (play->next_row >= 0) play->row = play->next_row;
        // The row's event goes ahead of the notes its channels trigger; its speed and
        // tempo are those the row's effects leave. A pattern delay (EEy) lengthens the row
        // without coming back here: its repeats run later ticks and are no row starts.
        SongEvent* row_event = event_push(play->events, SongEventType::row);
        process_row(play);   // clears next_row and next_order before its effects set them
        song_plan_next_row(play);
        if (row_event != nullptr) {
            row_event->order = play->order;
            row_event->pattern = play->song->order_table[play->order & 0xFF];
            row_event->row = play->row;
            row_event->speed = play->speed;
            row_event->bpm = play->bpm;
        }
    } else {
        process_tick(play);
    }
    // Kept apart from tick, which wraps to 0 after a row's last tick: a player tells which
    // tick is heard from it.
    play->tick_run = play->tick;
    play->tick += 1;
    if (play->tick >= play->speed + play->pattern_delay_ticks) {
        play->pattern_delay_ticks = 0;
        play->tick = 0;
    }
    voice_apply_mute(play);
}
