// The volume column of a cell, each half a table indexed by the byte's high nibble.
#pragma once
#include "sequencer/channel.h"

// Its row-start meaning (also on the tick a delayed note starts); the byte is 1..255.
void apply_volume_column(ChannelState* channel, uint8_t value);
// The part that repeats on every later tick of the row.
void volume_column_tick(ChannelState* channel, uint8_t value);
