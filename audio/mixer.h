// The voice mixer: adds the first 64 voices into stereo float frames.
#pragma once
#include <cstdint>

#include "audio/mixer_kernels.h"
#include "sequencer/voice.h"

// A volume ramp: 128 frames (2.9 ms) whenever a gain changes.
constexpr int32_t ramp_frames = mix_rate * 128 / 44100;
constexpr float inv_ramp = 1.0f / static_cast<float>(ramp_frames);

// Adds `frames` stereo frames (left first) of every playing voice among the first
// mixed_voices of `voices` into `out`, moving their play positions and ramps on, with
// `kernel` (one this processor runs: mixer_kernel_widest() or narrower).
void mix_voices(Voice* voices, float* out, int32_t frames, MixerKernel kernel);
// Moves the voices on by `frames` exactly as mix_voices would, without mixing them.
void advance_voices(Voice* voices, int32_t frames);
