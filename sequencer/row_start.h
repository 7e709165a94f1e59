// Tick 0 of a row: notes, instruments, the volume column and the row-start effects.
#pragma once
#include "sequencer/playback.h"

void process_row(Playback* play);
