// The player's state: the start of playback, the buffers, the block filler, stopping and
// the position reads. Live playback (device and mixer thread) is in mixer_thread.cpp.
#include "audio/player.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/mixer.h"
#include "audio/pcm.h"
#include "audio/player_state.h"
#include "platform/audio_output.h"
#include "platform/thread.h"
#include "sequencer/tick_clock.h"

PlayerState player{};

void player_set_tick_function(PlayerTickFunction tick) { player.tick_function = tick; }

bool player_prepare(Song* song) {
    // Channel i drives voices i and i + 32: a song with more channels cannot play.
    if (song->channel_count > max_channels) return false;
    playback_start(&player.playback, song);
    player.tick_observer = nullptr;
    player.block_table = new (std::nothrow) std::atomic<BlockInfo>[block_count]();
    return player.block_table != nullptr;
}

bool player_allocate_buffers() {
    const size_t ring_samples = static_cast<size_t>(ring_frames) * 2;
    player.pcm_ring = static_cast<int16_t*>(std::calloc(ring_samples, sizeof(int16_t)));
    player.mix_buffer_allocation =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(ring_frames) * 8 + 256, 1));
    if (!player.pcm_ring || !player.mix_buffer_allocation) return false;
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(player.mix_buffer_allocation) + 15) & ~uintptr_t{15};
    player.mix_buffer = reinterpret_cast<float*>(aligned);
    return true;
}

void player_release() {
    player.stop_request.store(1);
    if (player.open_output) player.open_output->wake();
    while (player.mixing_busy.load()) {
    }
    if (player.mixer_thread.valid) {
        while (!player.thread_exited.load()) platform_sleep_ms(1);
        platform_thread_join(&player.mixer_thread);
    }
    std::free(player.mix_buffer_allocation);
    player.mix_buffer_allocation = nullptr;
    player.mix_buffer = nullptr;
    // The device reads the ring until it is reset.
    if (player.open_output) player.open_output->reset();
    std::free(player.pcm_ring);
    player.pcm_ring = nullptr;
    player.playback.song = nullptr;
    delete[] player.block_table;
    player.block_table = nullptr;
    if (player.open_output) player.open_output->close();
    player.open_output = nullptr;
    player.next_block_to_fill = 0;
    player.playing_block.store(0);
}

bool song_free(Song* song) {
    if (!song) return false;
    while (player.mixing_busy.load(std::memory_order_acquire) != 0) {
        // The mixer thread is inside a block: it finishes within a few milliseconds.
    }
    player_stop(song);
    song_release(song);
    return true;
}

bool player_stop(Song* song) {
    if (!song) return false;
    player_release();
    return true;
}

int32_t player_get_order(Song* song) {
    if (!song || !player.block_table) return 0;
    return player.block_table[player.playing_block.load()].load(std::memory_order_relaxed).order;
}

int32_t player_get_row(Song* song) {
    if (!song || !player.block_table) return 0;
    return player.block_table[player.playing_block.load()].load(std::memory_order_relaxed).row;
}

void fill_block() {
    Playback* play = &player.playback;
    if (!play->song || !player.mix_buffer || !player.pcm_ring || !player.block_table) return;
    const int32_t b = player.next_block_to_fill;
    const int32_t first = b * block_frames;
    float* const block_start = player.mix_buffer + static_cast<size_t>(first) * 2;
    std::memset(block_start, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));

    int32_t left = play->samples_left_in_tick;
    int32_t done = 0;
    float* out = block_start;
    while (done < block_frames) {
        if (left <= 0) {
            const bool row_start = play->tick == 0;
            if (player.tick_function)
                player.tick_function(play);
            else
                song_tick(play);
            if (player.tick_observer) player.tick_observer(play, row_start);
            left = play->samples_per_tick;
            if (left < 1) left = 1;   // a tick of no frames would never end the block
        }
        int32_t chunk = left;
        if (done + chunk > block_frames) chunk = block_frames - done;
        mix_voices(play->voices, out, chunk);
        done += chunk;
        left -= chunk;
        out += static_cast<size_t>(chunk) * 2;
    }
    BlockInfo info;
    info.order = static_cast<uint8_t>(play->order);
    info.row = static_cast<uint8_t>(play->row);
    player.block_table[b].store(info, std::memory_order_relaxed);
    play->samples_left_in_tick = left;
    float_to_pcm16(player.pcm_ring + static_cast<size_t>(first) * 2, block_start, block_frames);
    player.next_block_to_fill = b + 1 == block_count ? 0 : b + 1;
}
