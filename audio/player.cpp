// A Player's buffers, block filler, stop and position, and the six operations over the
// process's own Player. Live playback (device and mixer thread) is in mixer_thread.cpp.
#include "audio/player.h"

#include <cstdlib>
#include <new>

#include "audio/player_state.h"
#include "platform/audio_output.h"
#include "platform/thread.h"

Player player{};

namespace {

StartResult last_start = StartResult{StartError::none, ""};

}  // namespace

Player* player_create(const AudioOutput* output) {
    Player* p = new (std::nothrow) Player{};
    if (p) p->output = output;
    return p;
}

void player_destroy(Player* p) {
    if (!p) return;
    player_stop(*p);
    delete p;
}

void player_set_output(const AudioOutput* output) { player.output = output; }

void player_stop(Player& p) {
    p.stop_request.store(1);
    if (p.open_output) p.open_output->wake();
    while (p.mixing_busy.load()) {
        // The mixer thread is inside a block: it finishes within a few milliseconds.
    }
    if (p.mixer_thread.valid) {
        while (!p.thread_exited.load()) platform_sleep_ms(1);
        platform_thread_join(&p.mixer_thread);
    }
    // The device reads the ring until it is reset.
    if (p.open_output) p.open_output->reset();
    std::free(p.pcm_ring);
    p.pcm_ring = nullptr;
    p.playback.song = nullptr;
    delete[] p.block_table;
    p.block_table = nullptr;
    if (p.open_output) p.open_output->close();
    p.open_output = nullptr;
    p.next_block_to_fill = 0;
    p.playing_block.store(0);
}

const Song* player_song(const Player& p) { return p.playback.song; }

PlayerPosition player_position(const Player& p) {
    PlayerPosition position{0, 0, p.blocks_heard.load(std::memory_order_relaxed)};
    if (!p.block_table) return position;
    const BlockInfo info = p.block_table[p.playing_block.load()].load(std::memory_order_relaxed);
    position.order = info.order;
    position.row = info.row;
    return position;
}

void player_fill_block(Player& p) {
    if (!p.playback.song || !p.pcm_ring || !p.block_table) return;
    const int32_t b = p.next_block_to_fill;
    const BlockInfo info = fill_block(p.playback, p.kernel, p.mix_buffer,
                                      p.pcm_ring + static_cast<size_t>(b) * block_frames * 2);
    p.block_table[b].store(info, std::memory_order_relaxed);
    p.next_block_to_fill = b + 1 == block_count ? 0 : b + 1;
}

bool player_start(Song* song) {
    if (!song) {
        last_start = start_failed(StartError::no_song);
        return false;
    }
    // The slideshow's host promises its stream callbacks before it plays: an incomplete
    // table refuses to start (what played stays stopped). A Player of a program's own does
    // not ask, since a song may have been loaded through a table of its own.
    if (!stream_callbacks_installed()) {
        player_stop(player);
        last_start = start_failed(StartError::no_stream_callbacks);
        return false;
    }
    last_start = player_start(player, song);
    return last_start.ok();
}

const StartResult& player_start_error() { return last_start; }

bool player_stop(Song* song) {
    if (!song) return false;
    player_stop(player);
    return true;
}

int32_t player_get_order(Song* song) {
    if (!song) return 0;
    return player_position(player).order;
}

int32_t player_get_row(Song* song) {
    if (!song) return 0;
    return player_position(player).row;
}

int64_t player_get_blocks_heard(Song* song) {
    if (!song) return 0;
    return player_position(player).block;
}

bool song_free(Song* song) {
    if (!song) return false;
    if (player.playback.song == song) player_stop(player);
    song_release(song);
    return true;
}
