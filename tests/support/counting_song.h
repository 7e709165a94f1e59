// A song for player tests whose ticks only count: with counting_tick installed as the
// player's tick function, after tick n (from 1) the playback stands at row n mod 256 of
// order n / 256, so the position recorded for each output block tells how many ticks the
// block filler had run by its end.
#pragma once
#include "module/song.h"
#include "sequencer/playback.h"

struct CountingLog {
    int ticks;
    int first_tick_block;   // next_block_to_fill at the first tick, -1 before it
    int first_tick_left;    // samples_left_in_tick at the first tick
};
extern CountingLog counting_log;

// Clears the log.
void counting_reset();
// 4 channels, speed 6, 125 BPM (882 frames per tick), no patterns.
Song counting_song();
void counting_tick(Playback* play);
// Ticks run by the end of block b when a tick is 882 frames and blocks are 884.
int counting_ticks_through_block(int b);
