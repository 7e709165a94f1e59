// Periods, frequencies and the transfer of a channel's state to its mixer voice.
#pragma once
#include "sequencer/playback.h"

int32_t note_to_period(int32_t note, int32_t finetune);
// Transfers what the channel's update flags name (note start, volume, panning, pitch,
// restart) to the voice it drives; a note start on a sounding voice moves the channel to
// the partner voice and leaves the old one to fade out.
void update_voice(Playback* play, ChannelState* channel, const Sample* sample);
// Holds the voices of the channels in play->muted_channels at zero gains and gives the
// channels unmuted since the last call their gains back; the mixer ramps either way.
// Nothing to do (and nothing done) while no channel is or was muted.
void voice_apply_mute(Playback* play);