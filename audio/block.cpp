#include "audio/block.h"

#include <cstring>

#include "audio/block_loop.h"
#include "audio/pcm.h"

BlockInfo fill_block(Playback& play, MixerKernel kernel, float* mix, int16_t* pcm)
{
    if (play.song == nullptr) return BlockInfo{};
    std::memset(mix, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));
    const BlockInfo info = run_block<true>(play, kernel, mix, NoTickWatch{});
    float_to_pcm16(pcm, mix, block_frames, kernel);
    return info;
}

BlockInfo skip_block(Playback& play)
{
    if (play.song == nullptr) return BlockInfo{};
    return run_block<false>(play, MixerKernel::portable, nullptr, NoTickWatch{});
}
