// Tick 0 of a row: notes, instruments, the volume column and the row-start effects.
#pragma once
#include "sequencer/playback.h"

void process_row(Playback* play);
// The state of a freshly given instrument: the sample's volume and panning, envelopes and
// fade-out from the start, the oscillators from the start unless their waveform keeps them.
void channel_reset_instrument(ChannelState* channel, const Sample* sample);
