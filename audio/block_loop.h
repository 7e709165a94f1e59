// The one loop of an output block, shared by the block filler and by the stepping that finds
// a song's length and seeks: the ticks as they fall due, and the frames between them mixed
// or only moved on.
#pragma once
#include <cstdint>
#include <cstring>

#include "audio/block.h"
#include "audio/mixer.h"
#include "audio/pcm.h"
#include "sequencer/playback.h"
#include "sequencer/tick_clock.h"

// Runs the ticks and frames of the next block of `play`. With Mix, the frames are added into
// `mix` (zeroed by the caller) by `kernel`; without, the voices move on exactly as mixing
// moves them. `on_tick(play, row_start)` runs after every tick; it compiles away where it
// does nothing. The block's events replace the last block's in play.events, each stamped
// with the frame its tick starts at.
template <bool Mix, class OnTick>
BlockInfo run_block(Playback& play, MixerKernel kernel, float* mix, OnTick&& on_tick)
{
    int32_t left = play.samples_left_in_tick;
    int32_t done = 0;
    float* out = mix;
    const int64_t first_frame = play.frame;
    play.events.count = 0;
    play.events.lost = 0;
    while (done < block_frames) {
        if (left <= 0) {
            const bool row_start = play.tick == 0;
            play.events.tick_frame = first_frame + done;
            song_tick(&play);
            on_tick(static_cast<const Playback&>(play), row_start);
            left = play.samples_per_tick;
            if (left < 1) left = 1;   // a tick of no frames would never end the block
        }
        int32_t chunk = left;
        if (done + chunk > block_frames) chunk = block_frames - done;
        if constexpr (Mix) {
            mix_voices(play.voices, out, chunk, kernel);
            out += static_cast<size_t>(chunk) * 2;
        } else {
            advance_voices(play.voices, chunk);
        }
        done += chunk;
        left -= chunk;
    }
    play.samples_left_in_tick = left;
    play.frame = first_frame + block_frames;
    return BlockInfo{static_cast<uint8_t>(play.order), static_cast<uint8_t>(play.row)};
}

struct NoTickWatch {
    void operator()(const Playback&, bool) const {}
};

// fill_block with `on_tick` run after every tick (see run_block): the player records where
// each tick of a block starts through it.
template <class OnTick>
BlockInfo fill_block_watched(Playback& play, MixerKernel kernel, float* mix, int16_t* pcm, OnTick&& on_tick)
{
    if (play.song == nullptr) return BlockInfo{};
    std::memset(mix, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));
    const BlockInfo info = run_block<true>(play, kernel, mix, on_tick);
    float_to_pcm16(pcm, mix, block_frames, kernel);
    return info;
}
