// Tick 0 of a row: each channel takes over its cell's note and instrument, applies the
// volume column and the key-off, steps its envelopes, performs the effect's row-start
// action and hands the result to its voice, one channel after another.
#include "sequencer/row_start.h"

#include <initializer_list>

#include "module/effects.h"
#include "sequencer/envelopes.h"
#include "sequencer/row_effects.h"
#include "sequencer/voice_update.h"
#include "sequencer/volume_column.h"

namespace {

int32_t row_note_period(const Song* song, uint8_t real_note, int8_t finetune) {
    if (song->song_flags & song_flag_linear)
        return 7680 - 64 * real_note - finetune / 2;
    return note_to_period(real_note, finetune);
}

void row_start_channel(Playback* play, ChannelState* ch, const PatternCell* cell, bool* position_jump) {
    const bool tone_porta = effect_is_tone_porta(cell->effect);
    const bool has_note = cell_has_note(*cell);
    if (cell->instrument != 0 && !tone_porta)
        ch->instrument_index = static_cast<uint8_t>(cell->instrument - 1);
    if (has_note && !tone_porta)
        ch->note = static_cast<uint8_t>(cell->note - 1);

    const ChannelSample row = playback_channel_sample(play, ch);
    RowEffectContext fx{play, ch, cell, row, ch->period, ch->volume, ch->panning, position_jump};

    // A tremolo that ends leaves its last offset in the volume.
    if (ch->last_effect == effect_tremolo && cell->effect != effect_tremolo)
        ch->volume += ch->volume_delta;
    ch->volume_delta = 0;
    ch->update_flags = 0;
    ch->last_effect = cell->effect;

    if (has_note) {
        // Under tone portamento this is the target, computed with the playing sample.
        ch->real_note = static_cast<uint8_t>(cell->note - 1 + row.sample->relative_note);
        ch->note_period = row_note_period(play->song, ch->real_note, *row.finetune);
        if (!tone_porta)
            ch->period = ch->note_period;
        ch->update_flags = update_trigger;
    }
    ch->period_delta = 0;
    ch->update_flags |= update_pitch | update_volume;

    if (cell->instrument != 0)
        channel_reset_instrument(ch, row.sample);
    if (cell->volume_column != 0)
        apply_volume_column(ch, cell->volume_column);
    if (cell->note == cell_note_key_off || cell->effect == effect_key_off)
        ch->key_off = 1;

    channel_envelopes_step(ch, row.instrument, true);
    row_effect_apply(&fx);
    auto_vibrato_step(ch, row.instrument);
    update_voice(play, ch, row.sample);
}

}  // namespace

void process_row(Playback* play) {
    play->next_order = -1;
    play->next_row = -1;
    bool position_jump = false;
    const PatternCell* cells = playback_row_cells(play);
    if (cells == nullptr || play->song->channel_count <= 0)
        return;
    const int32_t count = playback_channel_count(play);
    for (int32_t i = 0; i < count; ++i)
        row_start_channel(play, &play->channels[i], &cells[i], &position_jump);
}
