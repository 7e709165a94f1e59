// The tick clock: rows, orders and speed.
#pragma once
#include "sequencer/playback.h"

// One tick: the row start on tick 0, the later-tick effects otherwise, then the clock moves.
void song_tick(Playback* play);
