// Live playback: opening the output device, the prefill, and the mixer thread that keeps
// the ring one turn ahead of the device. Kept apart from the block ring so that offline
// rendering links no device code.
#include <cstdint>
#include <cstdio>
#include <new>

#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/renderer.h"
#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

void* mixer_thread_entry(void* arg) {
    Player& p = *static_cast<Player*>(arg);
    const PlayerDevice open = p.open;
    open.output->raise_priority(open.device);
    while (!p.stop_request.load()) {
        mixer_poll(p);
        open.output->poll_wait(open.device);
    }
    return nullptr;
}

int32_t mixer_poll_entry(void* arg) { return mixer_poll(*static_cast<Player*>(arg)); }

// Channel i drives voices i and i + 32: a song with more channels cannot play.
StartResult check_song(const Song* song) {
    if (!song) return start_failed(StartError::no_song);
    if (song->channel_count <= max_channels) return start_ok();
    char detail[64];
    std::snprintf(detail, sizeof detail, "%d (this player plays 1 to %d)", song->channel_count, max_channels);
    return start_failed(StartError::too_many_channels, detail);
}

// The buffers and the mixer's state at the song's start, or where `from` stands.
StartResult prepare(Player& p, const Song* song, const Renderer* from) {
    playback_start(&p.playback, song);
    p.song = song;
    p.kernel = mixer_kernel_widest();
    p.buffers.reset(new (std::nothrow) PlayerBuffers());
    if (!p.buffers) return start_failed(StartError::out_of_memory);
    p.snapshot_next_fill = false;
    p.song_block = 0;
    p.last_info = BlockInfo{};
    p.paused = false;
    p.end_block = p.want_end_block.load();
    p.want_paused.store(0);
    p.want_muted.store(0);
    p.control_seen = p.control_changes.load();
    p.seek_ready.store(0);
    // The prefill fills the device's blocks 0..block_count - 1.
    p.device_count = 0;
    p.device_bytes = 0;
    p.playing_block.store(0);
    p.played_frames.store(0);
    p.events_block = 0;
    p.events_index = 0;
    p.reader_block.store(0);
    p.events_lost.store(0);
    if (from) {
        p.playback = from->playback;
        p.song_block = from->blocks;
        p.last_info = from->last;
    }
    return start_ok();
}

StartResult open_output(Player& p) {
    const AudioOutput* output = p.output ? p.output : platform_audio_output();
    void* device = nullptr;
    const OutputResult opened = output->open(output->context, &device);
    if (!opened.ok()) return start_failed(StartError::no_output_device, opened.text);
    p.open = PlayerDevice{output, device, false};
    return start_ok();
}

// Fills the whole ring and starts the device on it; its count starts again with the loop.
void prefill_and_play(Player& p) {
    do {
        player_fill_block(p);
    } while (p.next_block_to_fill != 0);
    p.open.output->play_loop(p.open.device, p.buffers->pcm_ring, static_cast<uint32_t>(ring_bytes));
    p.device_count = 0;
    p.device_bytes = 0;
    p.blocks_heard.store(0);
}

// The mixer thread, or on a platform without threads the output's own callbacks.
StartResult start_polling(Player& p) {
    p.stop_request.store(0);
    const AudioOutput* output = p.open.output;
    p.open.driven = output->drive_poll && output->drive_poll(p.open.device, mixer_poll_entry, &p);
    if (p.open.driven) return start_ok();
    if (!platform_thread_create(&p.mixer_thread, mixer_thread_entry, &p, "wq-mixer"))
        return start_failed(StartError::no_thread);
    return start_ok();
}

StartResult player_start_from(Player& p, const Song* song, const Renderer* from) {
    player_stop(p);
    StartResult result = check_song(song);
    if (!result.ok()) return result;
    result = prepare(p, song, from);
    if (result.ok()) result = open_output(p);
    if (result.ok()) {
        prefill_and_play(p);
        result = start_polling(p);
    }
    // What a failed start set up goes again.
    if (!result.ok()) player_stop(p);
    return result;
}

}  // namespace

StartResult player_start(Player& p, const Song* song) { return player_start_from(p, song, nullptr); }

StartResult player_start_from(Player& p, const Renderer& from) { return player_start_from(p, from.playback.song, &from); }

int32_t mixer_poll(Player& p) {
    if (p.stop_request.load()) return 0;
    const PlayerDevice& open = p.open;
    uint32_t count = 0;
    // Without a position, keep the last one: never fill a block that may be playing.
    if (!open.output || !open.output->position(open.device, &count)) return 0;
    // Unsigned differences carry the position across the count's wrap without a jump.
    p.device_bytes += static_cast<uint32_t>(count - p.device_count);
    p.device_count = count;
    const uint64_t frame = p.device_bytes / frame_bytes;
    const auto device_block = static_cast<int32_t>(frame % ring_frames / block_frames);
    // Every block the device has finished is refilled; the fill follows the block heard
    // round the ring, except that a control refills from a few blocks after it.
    while (p.playing_block.load() != device_block) {
        const int32_t next = p.playing_block.load() + 1;
        p.playing_block.store(next == block_count ? 0 : next);
        p.blocks_heard.store(p.blocks_heard.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    player_take_controls(p);
    // A driven poll waits for a batch; a control sets the fill back, which makes one at once.
    const int32_t finished = (device_block - p.next_block_to_fill + block_count) % block_count;
    if (open.driven && finished < driven_fill_batch_blocks) return 0;
    int32_t filled = 0;
    while (p.next_block_to_fill != device_block && !p.stop_request.load()) {
        player_fill_block(p);
        open.output->ring_written(open.device);
        ++filled;
    }
    // The blocks heard up to here were written long before (a ring's turn at the least).
    p.played_frames.store(static_cast<int64_t>(frame), std::memory_order_release);
    return filled;
}
