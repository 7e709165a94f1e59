// The mixer's inner loops: one voice's frames of one chunk added into the float frames.
//
// The positions read form the sequence first, first + step, first + 2 step, ... (32.32
// fixed point, lowest bit already clear, step negative as a wrapped 64-bit value when going
// backward); the chunk's frames all read inside the sample's data. Factors are the float
// gains as doubles. Each value is formed exactly as the mixer's header comment describes,
// so every variant gives the same bits.
#pragma once
#include <cstdint>

// The variants, narrowest first. Every one gives the same bits.
enum class MixerKernel { portable, avx2, avx512 };

// One voice's frames of one chunk.
struct KernelChunk {
    float* out;              // the stereo frames to add into, left first
    int32_t count;           // frames
    const int16_t* data;     // the sample's frames
    int64_t readable_end;    // frames -1 up to this one (excluded) may be read, beyond those
                             // the chunk needs
    uint64_t first;          // position of the first frame
    uint64_t step;           // from one frame's position to the next
};

struct GainPair {
    double left;
    double right;
};

// Constant factors.
using ConstantKernel = void (*)(const KernelChunk& chunk, GainPair factors);
// Running factors: each frame uses the values before its own increment; `factors` come back
// advanced by `count` steps. The steps are single-precision values, and so are the factors
// on entry.
using RampKernel = void (*)(const KernelChunk& chunk, GainPair& factors, GainPair steps);

// The loops of one instruction set.
struct KernelSet {
    ConstantKernel constant;
    RampKernel ramp;
};

// The widest variant this processor runs, found once.
MixerKernel mixer_kernel_widest();
// `wanted`, or the widest this processor runs when that is narrower.
MixerKernel mixer_kernel_at_most(MixerKernel wanted);
// The loops of `kernel`, which must be one this processor runs.
const KernelSet& mixer_kernels(MixerKernel kernel);
// For the tests and the benchmark: the loops of `kernel`, or null when this processor
// cannot run them.
const KernelSet* mixer_kernels_if_runnable(MixerKernel kernel);

// Whether every running value start, start + step, ... of a ramp of `count` frames is
// exact, so that the last equals start + count x step (both single-precision values).
bool mixer_ramp_is_exact(double start, double step, int32_t count);
