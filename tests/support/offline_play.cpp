/*
 * Renders a song offline for a given number of blocks and folds every 16-bit sample into one
 * checksum, sum * 31 + sample; a renderer that fails to start gives 0.
 */
#include "support/offline_play.h"

#include <memory>

#include "audio/renderer.h"

uint32_t offline_play(Song* song, int32_t blocks) {
    auto renderer = std::make_unique<Renderer>();
    if (!renderer_start(*renderer, song).ok()) return 0;
    int16_t pcm[block_frames * 2];
    uint32_t sum = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        renderer_next_block(*renderer, pcm, nullptr);
        for (int16_t v : pcm) sum = sum * 31 + static_cast<uint16_t>(v);
    }
    return sum;
}
