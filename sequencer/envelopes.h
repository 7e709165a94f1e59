// Instrument envelopes, fade-out and auto-vibrato.
#pragma once
#include "module/song.h"
#include "sequencer/channel.h"

// Both envelopes one tick on and the fade-out; `at_row_start` cuts a released note of an
// instrument without a volume envelope.
void channel_envelopes_step(ChannelState* channel, const Instrument* instrument, bool at_row_start);
// One envelope one tick on; sets `flag_bit` (update_volume or update_panning).
void envelope_step(ChannelState* channel, EnvelopeCursor* cursor, const Envelope* envelope,
                   uint8_t flag_bit);
// Effect L: moves the channel's volume envelope to tick `x`.
void envelope_set_position(ChannelState* channel, const Envelope* volume_envelope, int32_t x);
// Adds the instrument's vibrato to the channel's period_delta; sets the pitch flag.
void auto_vibrato_step(ChannelState* channel, const Instrument* instrument);
// The state of a freshly given instrument: the sample's volume and panning, envelopes and
// fade-out from the start, the oscillators from the start unless their waveform keeps them.
void channel_reset_instrument(ChannelState* channel, const Sample* sample);
