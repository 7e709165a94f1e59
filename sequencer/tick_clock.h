// The tick clock: rows, orders, speed and tempo.
#pragma once
#include "sequencer/playback.h"

// One tick: the row start on tick 0, the later-tick effects otherwise, then the clock moves.
void song_tick(Playback* play);
// Output frames per tick for a tempo: 2.5 / bpm seconds.
void set_bpm(Playback* play, int32_t bpm);
