// The two halves of a pitch transfer: period to frequency, frequency to play step.
#pragma once
#include <cstdint>
#include "sequencer/voice.h"

// Frequency in Hz of a period and this tick's offset in the song's table: linear,
// 8363 x 2^((4608 - period + period_delta) / 768), so a positive offset raises the pitch;
// Amiga, 14317056 / (period + period_delta), so a positive offset lowers it. The Amiga sum
// must not be 0. Linear frequencies beyond 32 bits are held at INT32_MAX.
int32_t voice_frequency(int32_t period, int32_t period_delta, bool linear);
// The 32.32 play step of a frequency at the output rate, with a floor of 100 Hz.
void voice_set_step(Voice* voice, int32_t frequency);
