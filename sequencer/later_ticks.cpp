// Ticks 1 and later of a row: envelopes, the volume column's slides and the effects'
// per-tick actions. Notes and instruments are taken over only at the row start (and by
// the note delay on its tick).
#include "sequencer/later_ticks.h"

#include "sequencer/envelopes.h"
#include "sequencer/tick_effects.h"
#include "sequencer/voice_update.h"
#include "sequencer/volume_column.h"

void process_tick(Playback* play) {
    const PatternCell* cells = playback_row_cells(play);
    if (cells == nullptr || play->song->channel_count <= 0)
        return;
    const int32_t count = playback_channel_count(play);
    for (int32_t i = 0; i < count; ++i) {
        ChannelState* ch = &play->channels[i];
        const PatternCell* cell = &cells[i];
        const ChannelSample tick = playback_channel_sample(play, ch);

        ch->volume_delta = 0;
        ch->period_delta = 0;
        ch->update_flags = 0;
        channel_envelopes_step(ch, tick.instrument, false);
        if (cell->volume_column != 0)
            volume_column_tick(ch, cell->volume_column);
        TickEffectContext fx{play, ch, cell, tick};
        tick_effect_apply(&fx);
        auto_vibrato_step(ch, tick.instrument);
        update_voice(play, ch, tick.sample);
    }
}
