// Ticks 1 and later of a row: slides, oscillators, retriggers, cuts and delays.
#pragma once
#include "sequencer/playback.h"

void process_tick(Playback* play);
