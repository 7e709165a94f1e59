// The row-start (tick 0) action of every effect number.
#pragma once
#include "sequencer/playback.h"

struct RowEffectContext {
    Playback* play;
    ChannelState* channel;
    const PatternCell* cell;
    ChannelSample row;          // the row's instrument and sample; E5y sets its finetune copy
    int32_t saved_period;       // as the channel stood before its row started (EDy)
    int32_t saved_volume;
    int32_t saved_panning;
    bool* position_jump;        // set by B for the rest of the row
};

void row_effect_apply(RowEffectContext* context);
