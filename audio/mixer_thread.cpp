// Live playback: choosing and opening the output device, the prefill, and the mixer thread
// that keeps the ring one turn ahead of the device. Kept apart from the block ring so that
// offline rendering links no device code.
#include <cstdint>

#include "audio/player.h"
#include "audio/player_state.h"
#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

const AudioOutput* selected_output = nullptr;   // null: the platform's default device

const AudioOutput* player_output() {
    return selected_output ? selected_output : platform_audio_output();
}

void* mixer_thread_entry(void* arg) {
    mixer_thread(arg);
    return nullptr;
}

}  // namespace

void player_set_output(const AudioOutput* output) { selected_output = output; }

bool player_start(Song* song) {
    if (!song) return false;
    player_stop(song);
    if (!stream_callbacks_installed()) return false;
    if (!player_prepare(song)) {
        player_release();
        return false;
    }
    const AudioOutput* output = player_output();
    if (!output->open()) return false;   // the table stays, reading 0/0, until the stop
    player.open_output = output;
    if (!player_allocate_buffers()) {
        player_release();
        return false;
    }
    do {
        fill_block();
    } while (player.next_block_to_fill != 0);
    output->play_loop(player.pcm_ring, static_cast<uint32_t>(ring_bytes));
    player.device_count = 0;   // the device's count starts again with the loop
    player.device_bytes = 0;

    player.stop_request.store(0);
    // A platform without threads calls the poll from its own callbacks.
    if (output->drive_poll && output->drive_poll(mixer_poll)) return true;
    // A created thread counts as running until its last action.
    player.thread_exited.store(0);
    if (!platform_thread_create(&player.mixer_thread, mixer_thread_entry, "wq-mixer")) {
        player.thread_exited.store(1);
        player_release();
        return false;
    }
    return true;
}

void mixer_poll() {
    if (player.stop_request.load()) return;
    const AudioOutput* output = player.open_output;
    uint32_t count = 0;
    // Without a position, keep the last one: never fill a block that may be playing.
    if (!output || !output->position(&count)) return;
    // Unsigned differences carry the position across the count's wrap without a jump.
    player.device_bytes += static_cast<uint32_t>(count - player.device_count);
    player.device_count = count;
    const uint64_t frame = player.device_bytes / frame_bytes;
    const auto device_block = static_cast<int32_t>(frame % ring_frames / block_frames);
    while (player.next_block_to_fill != device_block && !player.stop_request.load()) {
        player.mixing_busy.store(1);
        const int32_t next = player.playing_block.load() + 1;
        player.playing_block.store(next == block_count ? 0 : next);
        fill_block();
        output->ring_written();
        player.mixing_busy.store(0);
    }
}

int mixer_thread(void*) {
    player.thread_exited.store(0);
    const AudioOutput* output = player.open_output;
    output->raise_priority();
    while (!player.stop_request.load()) {
        mixer_poll();
        output->poll_wait();
    }
    player.thread_exited.store(1);
    return 0;
}
