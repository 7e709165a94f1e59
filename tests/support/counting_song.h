// A song for player tests whose rows count ticks: speed 1 at 125 BPM (882 frames a tick), so
// every tick starts a row, through 256 orders of one empty 256-row pattern. After tick n
// (from 1) the playback stands at row (n - 1) mod 256 of order (n - 1) / 256, so the position
// recorded for each output block tells how many ticks the block filler had run by its end.
#pragma once
#include "module/song.h"
#include "sequencer/playback.h"

// 4 channels; the song's pattern is shared and lives as long as the program.
Song counting_song();
// The ticks `play` has run since its start.
int counting_ticks(const Playback& play);
// Ticks run by the end of block b when a tick is 882 frames and blocks are 884.
int counting_ticks_through_block(int b);
// The row and order recorded after `ticks` ticks.
inline int counting_row(int ticks) { return (ticks - 1) & 255; }
inline int counting_order(int ticks) { return (ticks - 1) >> 8; }
