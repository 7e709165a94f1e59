#include "audio/block.h"

#include "audio/block_loop.h"

BlockInfo fill_block(Playback& play, MixerKernel kernel, float* mix, int16_t* pcm)
{
    return fill_block_watched(play, kernel, mix, pcm, NoTickWatch{});
}

BlockInfo skip_block(Playback& play)
{
    if (play.song == nullptr) return BlockInfo{};
    return run_block<false>(play, MixerKernel::portable, nullptr, NoTickWatch{});
}
