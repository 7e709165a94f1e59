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

ChannelView channel_view(const Playback& play, int32_t channel) {
    if (!play.song || channel < 0 || channel >= play.song->channel_count || channel >= max_channels) return {};
    const ChannelState& ch = play.channels[channel];
    const auto byte = [](int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    ChannelView view{0, 0, byte(ch.volume), byte(ch.panning)};
    // Nothing on the voice: no note to name (the channel's note fields keep the last one).
    if (play.voices[ch.voice].sample) {
        view.note = byte(ch.note + 1);
        view.instrument = byte(ch.instrument_index + 1);
    }
    return view;
}
