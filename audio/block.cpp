/*
 * Fills, skips or inspects one output block of a playback; filling and skipping run the same block
 * loop, one mixing the frames and one only moving the voices on.
 */
#include "audio/block.h"

#include "audio/block_loop.h"

BlockInfo fill_block(Playback& play, MixerKernel kernel, float* mix, int16_t* pcm)
{
    return fill_block_watched(play, kernel, mix, pcm, NoTickWatch{});
}

BlockInfo skip_block(Playback& play)
{
    if (play.song == nullptr) return BlockInfo{};
    // With mixing off the voices only move on, so no mix buffer is needed and the kernel is not
    // used.
    return run_block<false>(play, MixerKernel::portable, nullptr, NoTickWatch{});
}

ChannelView channel_view(const Playback& play, int32_t channel) {
    if (!play.song || channel < 0 || channel >= play.song->channel_count || channel >= max_channels) return {};
    const ChannelState& ch = play.channels[channel];
    ChannelView view{0, 0, status_byte(ch.volume), status_byte(ch.panning)};
    // Nothing on the voice: no note to name (the channel's note fields keep the last one).
    if (play.voices[ch.voice].sample) {
        // Adding 1 keeps 0 free to mean "no sound", so the first note reads 1.
        view.note = status_byte(ch.note + 1);
        view.instrument = status_byte(ch.instrument_index + 1);
    }
    return view;
}
