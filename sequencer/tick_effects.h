// The action of every effect number on ticks 1 and later of a row.
#pragma once
#include "sequencer/playback.h"

struct TickEffectContext {
    Playback* play;
    ChannelState* channel;
    const PatternCell* cell;
    ChannelSample tick;   // the instrument and sample of the channel's note on this tick
};

void tick_effect_apply(TickEffectContext* context);
