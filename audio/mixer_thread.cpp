// Live playback: opening the output device, the prefill, and the mixer thread that keeps
// the ring one turn ahead of the device. Kept apart from the block ring so that offline
// rendering links no device code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio/player.h"
#include "audio/player_state.h"
#include "audio/renderer.h"
#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

int mixer_thread(Player& p) {
    p.thread_exited.store(0);
    const AudioOutput* output = p.open_output;
    output->raise_priority();
    while (!p.stop_request.load()) {
        mixer_poll(p);
        output->poll_wait();
    }
    p.thread_exited.store(1);
    return 0;
}

void* mixer_thread_entry(void* arg) {
    mixer_thread(*static_cast<Player*>(arg));
    return nullptr;
}

int32_t mixer_poll_entry(void* arg) { return mixer_poll(*static_cast<Player*>(arg)); }

// Releases what a failed start set up and gives its reason.
StartResult player_start_failed(Player& p, StartResult result) {
    player_stop(p);
    return result;
}

}  // namespace

namespace {
StartResult player_start_from(Player& p, const Song* song, const Renderer* from);
}  // namespace

StartResult player_start(Player& p, const Song* song) { return player_start_from(p, song, nullptr); }

StartResult player_start_from(Player& p, const Renderer& from) { return player_start_from(p, from.playback.song, &from); }

namespace {

StartResult player_start_from(Player& p, const Song* song, const Renderer* from) {
    player_stop(p);
    if (!song) return start_failed(StartError::no_song);
    if (song->channel_count > max_channels) {
        // Channel i drives voices i and i + 32: a song with more channels cannot play.
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d (this player plays 1 to %d)", song->channel_count, max_channels);
        return start_failed(StartError::too_many_channels, detail);
    }
    playback_start(&p.playback, song);
    p.song = song;
    p.kernel = mixer_kernel_widest();
    p.block_table = new (std::nothrow) std::atomic<BlockInfo>[block_count]();
    p.pcm_ring = static_cast<int16_t*>(std::calloc(static_cast<size_t>(ring_frames) * 2, sizeof(int16_t)));
    // What the controls and the status need: the states to refill from, the block details.
    p.snapshots = new (std::nothrow) Snapshot[snapshot_count];
    p.snapshot_next_fill = false;
    p.block_song = new (std::nothrow) std::atomic<uint32_t>[block_count]();
    p.block_state = new (std::nothrow) std::atomic<uint32_t>[block_count]();
    p.block_levels = new (std::nothrow) std::atomic<uint32_t>[block_count * player_level_words]();
    p.seek_to = new (std::nothrow) RefillState;
    if (!p.block_table || !p.pcm_ring || !p.snapshots || !p.block_song || !p.block_state || !p.block_levels || !p.seek_to)
        return player_start_failed(p, start_failed(StartError::out_of_memory));
    p.song_block = 0;
    p.last_info = BlockInfo{};
    p.paused = false;
    p.want_paused.store(0);
    p.want_muted.store(0);
    p.control_seen = p.control_changes.load();
    p.seek_ready.store(0);
    if (from) {
        p.playback = from->playback;
        p.song_block = from->blocks;
        p.last_info = from->last;
    }

    const AudioOutput* output = p.output ? p.output : platform_audio_output();
    if (!output->open()) {
        const char* why = output->open_error ? output->open_error() : nullptr;
        return player_start_failed(p, start_failed(StartError::no_output_device, why ? why : ""));
    }
    p.open_output = output;
    do {
        player_fill_block(p);
    } while (p.next_block_to_fill != 0);
    output->play_loop(p.pcm_ring, static_cast<uint32_t>(ring_bytes));
    p.device_count = 0;   // the device's count starts again with the loop
    p.device_bytes = 0;
    p.blocks_heard.store(0);

    p.stop_request.store(0);
    // A platform without threads calls the poll from its own callbacks.
    p.driven = output->drive_poll && output->drive_poll(mixer_poll_entry, &p);
    if (p.driven) return start_ok();
    // A created thread counts as running until its last action.
    p.thread_exited.store(0);
    if (!platform_thread_create(&p.mixer_thread, mixer_thread_entry, &p, "wq-mixer")) {
        p.thread_exited.store(1);
        return player_start_failed(p, start_failed(StartError::no_thread));
    }
    return start_ok();
}

}  // namespace

int32_t mixer_poll(Player& p) {
    if (p.stop_request.load()) return 0;
    const AudioOutput* output = p.open_output;
    uint32_t count = 0;
    // Without a position, keep the last one: never fill a block that may be playing.
    if (!output || !output->position(&count)) return 0;
    // Unsigned differences carry the position across the count's wrap without a jump.
    p.device_bytes += static_cast<uint32_t>(count - p.device_count);
    p.device_count = count;
    const uint64_t frame = p.device_bytes / frame_bytes;
    const auto device_block = static_cast<int32_t>(frame % ring_frames / block_frames);
    // Every block the device has finished is refilled; the fill follows the block heard
    // round the ring, except that a control refills from a few blocks after it.
    p.mixing_busy.store(1);
    while (p.playing_block.load() != device_block) {
        const int32_t next = p.playing_block.load() + 1;
        p.playing_block.store(next == block_count ? 0 : next);
        p.blocks_heard.store(p.blocks_heard.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    player_take_controls(p);
    // A driven poll waits for a batch; a control sets the fill back, which makes one at once.
    const int32_t finished = (device_block - p.next_block_to_fill + block_count) % block_count;
    if (p.driven && finished < driven_fill_batch_blocks) {
        p.mixing_busy.store(0);
        return 0;
    }
    int32_t filled = 0;
    while (p.next_block_to_fill != device_block && !p.stop_request.load()) {
        player_fill_block(p);
        output->ring_written();
        ++filled;
    }
    p.mixing_busy.store(0);
    return filled;
}
