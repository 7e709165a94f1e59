#include "audio/renderer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio/song_pass.h"

namespace {

// A day of playback: the farthest a seek by time goes.
constexpr int64_t max_seek_blocks = int64_t{24} * 60 * 60 * mix_rate / block_frames;

// Renders the next block into the renderer's own buffers.
void renderer_fill(Renderer& r) {
    r.last = fill_block(r.playback, r.kernel, r.mix, r.pcm);
    ++r.blocks;
    r.handed_out = 0;
}

void renderer_rewind(Renderer& r) {
    playback_start(&r.playback, r.playback.song);
    r.handed_out = block_frames;
    r.blocks = 0;
    r.last = BlockInfo{};
}

// Copies frames out of the current block and the blocks after it.
template <class T>
int32_t renderer_read(Renderer& r, T* out, int32_t frames, const T* source) {
    if (r.playback.song == nullptr || out == nullptr || frames <= 0) return 0;
    int32_t done = 0;
    while (done < frames) {
        if (r.handed_out == block_frames) renderer_fill(r);
        int32_t n = block_frames - r.handed_out;
        if (n > frames - done) n = frames - done;
        std::memcpy(out + static_cast<size_t>(done) * 2, source + static_cast<size_t>(r.handed_out) * 2,
                    sizeof(T) * 2 * static_cast<size_t>(n));
        r.handed_out += n;
        done += n;
    }
    return frames;
}

}  // namespace

StartResult renderer_start(Renderer& r, const Song* song) {
    r.playback.song = nullptr;
    r.handed_out = block_frames;
    r.blocks = 0;
    r.last = BlockInfo{};
    if (song == nullptr) return start_failed(StartError::no_song);
    if (song->channel_count > max_channels) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d (this player plays 1 to %d)", song->channel_count, max_channels);
        return start_failed(StartError::too_many_channels, detail);
    }
    r.kernel = mixer_kernel_widest();
    playback_start(&r.playback, song);
    return start_ok();
}

BlockInfo renderer_next_block(Renderer& r, int16_t* pcm, float* mix) {
    if (r.playback.song == nullptr) {
        if (pcm) std::memset(pcm, 0, sizeof(int16_t) * 2 * static_cast<size_t>(block_frames));
        if (mix) std::memset(mix, 0, sizeof(float) * 2 * static_cast<size_t>(block_frames));
        return BlockInfo{};
    }
    renderer_fill(r);
    r.handed_out = block_frames;
    if (pcm) std::memcpy(pcm, r.pcm, sizeof r.pcm);
    if (mix) std::memcpy(mix, r.mix, sizeof r.mix);
    return r.last;
}

int32_t renderer_read_pcm16(Renderer& r, int16_t* out, int32_t frames) {
    return renderer_read(r, out, frames, r.pcm);
}

int32_t renderer_read_float(Renderer& r, float* out, int32_t frames) {
    return renderer_read(r, out, frames, r.mix);
}

RenderPosition renderer_position(const Renderer& r) {
    return RenderPosition{r.last.order, r.last.row, r.blocks, r.blocks * block_frames - (block_frames - r.handed_out)};
}

bool renderer_seek_row(Renderer& r, int32_t order, int32_t row) {
    if (r.playback.song == nullptr) return false;
    std::unique_ptr<Playback> play(new (std::nothrow) Playback);
    if (!play) return false;
    playback_start(play.get(), r.playback.song);
    BlockInfo before{};
    const int64_t block = song_pass_seek_row(*play, order, row, before);
    if (block < 0) return false;
    r.playback = *play;
    r.handed_out = block_frames;
    r.blocks = block;
    // The block ahead ended just before the row began; the next frame belongs to the row.
    r.last = BlockInfo{static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
    return true;
}

void renderer_seek_time(Renderer& r, double seconds) {
    if (r.playback.song == nullptr) return;
    int64_t target = 0;
    if (seconds > 0) {
        const double blocks = seconds * mix_rate / block_frames;
        target = blocks >= static_cast<double>(max_seek_blocks) ? max_seek_blocks : static_cast<int64_t>(blocks);
    }
    renderer_rewind(r);
    while (r.blocks < target) {
        r.last = skip_block(r.playback);
        ++r.blocks;
    }
}
