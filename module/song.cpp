/*
 * Allocates, guards and releases a loaded Song's memory. Sample buffers are padded with zero
 * frames on both sides, and the pointer handed out lies front_frames into the block. Because of
 * that offset, sample_data_free must get exactly that pointer back. song_release frees
 * instruments, their owned samples and the patterns, and it skips silent_sample.
 */
#include "module/song.h"

#include <cstdlib>

const Sample silent_sample{};
const Instrument empty_instrument{};

namespace {
// Zero frames kept in front of frame 0: interpolation just below the start reads silence.
// Eight frames keep frame 0 as aligned as the allocation itself.
constexpr size_t front_frames = 8;
// Zero frames after the last frame, for the guard frame and reads past the end.
constexpr size_t tail_frames = 8;
}

int16_t* sample_data_alloc(uint32_t length) {
    // A length of 100 gives 8 + 100 + 8 = 116 frames, with frame 0 at block + 8.
    size_t frames = front_frames + static_cast<size_t>(length) + tail_frames;
    auto* block = static_cast<int16_t*>(std::calloc(frames, sizeof(int16_t)));
    return block ? block + front_frames : nullptr;
}

void sample_data_free(int16_t* data) {
    if (data) std::free(data - front_frames);
}

void sample_write_guard_frame(Sample* sample) {
    if (sample->data == nullptr) return;
    // The frame just after the loop. A ping-pong copy reads guard - 1, so it needs a loop_length
    // of at least 1.
    const uint32_t guard = sample->loop_start + sample->loop_length;
    if (sample->loop_mode == loop_mode_forward) sample->data[guard] = sample->data[sample->loop_start];
    if (sample->loop_mode == loop_mode_pingpong) sample->data[guard] = sample->data[guard - 1];
}

void song_release(Song* song) {
    if (!song) return;
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrument_count; ++i) {
            Instrument& ins = song->instruments[i];
            // Also bounded by the array size, so a sample_count above 16 cannot index past
            // samples.
            for (int32_t j = 0; j < ins.sample_count && j < instrument_max_samples; ++j) {
                const Sample* s = ins.samples[j];
                if (!s || s == &silent_sample) continue;
                sample_data_free(s->data);
                std::free(const_cast<Sample*>(s));   // the slots below sample_count are the song's
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        // Cells left unallocated are null, and free does nothing with null.
        for (int32_t p = 0; p < song->pattern_slots; ++p) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    // The Song itself must come from malloc or calloc.
    std::free(song);
}
