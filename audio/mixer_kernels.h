// The mixer's inner loops: one voice's frames of one chunk added into the float frames.
//
// The positions read form the sequence r, r + delta, r + 2 delta, ... (32.32 fixed point,
// lowest bit already clear, delta negative as a wrapped 64-bit value when going backward);
// the chunk's frames all read inside the sample's data. Factors are the float gains as
// doubles. Each value is formed exactly as the mixer's header comment describes, so every
// variant gives the same bits.
#pragma once
#include <cstdint>

// The variants, narrowest first. Every one gives the same bits.
enum class MixerKernel { portable, avx2, avx512 };

// The widest variant this processor runs, found at the first call.
MixerKernel mixer_kernel_widest();
// `wanted`, or the widest this processor runs when that is narrower.
MixerKernel mixer_kernel_at_most(MixerKernel wanted);

// Constant factors; `count` is even. Frames -1 up to readable_end (excluded) of `data` may
// be read, beyond those the chunk needs. `kernel` must be one this processor runs.
void mixer_kernel_constant(MixerKernel kernel, float* out, int32_t count, const int16_t* data,
                           int64_t readable_end, uint64_t r, uint64_t delta, double left,
                           double right);

// Running factors: each frame uses the values before its own increment; `left` and
// `right` come back advanced by `count` steps. The steps are single-precision values, and
// so are `left` and `right` on entry. `readable_end` as for mixer_kernel_constant. The
// AVX2 ramp is the portable one.
void mixer_kernel_ramp(MixerKernel kernel, float* out, int32_t count, const int16_t* data,
                       int64_t readable_end, uint64_t r, uint64_t delta, double& left,
                       double& right, double step_left, double step_right);

// Whether every running value start, start + step, ... of a ramp of `count` frames is
// exact, so that the last equals start + count x step (both single-precision values).
bool mixer_ramp_is_exact(double start, double step, int32_t count);

// For the tests and the benchmark: the same, returning false, doing nothing, when this
// processor cannot run `kernel`.
bool mixer_kernel_constant_with(MixerKernel kernel, float* out, int32_t count,
                                const int16_t* data, int64_t readable_end, uint64_t r,
                                uint64_t delta, double left, double right);
bool mixer_kernel_ramp_with(MixerKernel kernel, float* out, int32_t count, const int16_t* data,
                            int64_t readable_end, uint64_t r, uint64_t delta, double& left,
                            double& right, double step_left, double step_right);
