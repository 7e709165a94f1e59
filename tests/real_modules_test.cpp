// Real songs from the wild: each must load, play once through and render sound, cleanly
// (the sanitizer build runs the same test). The XM songs' folder comes from WQ_REAL_MODULES,
// the MODs' from WQ_REAL_MODS (tests/real-mods/get.sh), which scripts/test.sh fills with
// the songs it fetches; without them the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "module/file_stream.h"
#include "module/xm_reader.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t max_blocks = 3000;   // about a minute of each song: the sanitizers are slow
#else
constexpr int32_t max_blocks = 45000;  // 15 minutes, far beyond any of them
#endif

std::vector<std::filesystem::path> real_modules(const char* variable, const char* extension) {
    std::vector<std::filesystem::path> files;
    const char* dir = std::getenv(variable);
    if (!dir || !std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void each_loads_plays_once_through_and_sounds(const std::vector<std::filesystem::path>& files) {
    std::vector<int16_t> pcm(2 * block_frames);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const SongLoad load = song_load_file(file.c_str());
        Song* song = load.song;
        ASSERT_NE(song, nullptr) << load.result.text;
        // Whole files are not mistaken for cut ones.
        EXPECT_FALSE(load.ended_early);
        auto renderer = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer_start(*renderer, song).ok());
        const SongLength length = song_length(song);
        EXPECT_TRUE(length.returned);
        int64_t energy = 0;
        int32_t blocks = 0;
        while (blocks < max_blocks && blocks < length.blocks) {
            const BlockInfo info = renderer_next_block(*renderer, pcm.data(), nullptr);
            ++blocks;
            ASSERT_LT(info.order, song->song_length);
            for (int16_t s : pcm) energy += s < 0 ? -int64_t{s} : s;
        }
        EXPECT_GT(energy, int64_t{blocks} * block_frames) << "silent render";
        song_release(song);
    }
}

TEST(RealModules, EachLoadsPlaysOnceThroughAndSounds) {
    const auto files = real_modules("WQ_REAL_MODULES", ".xm");
    if (files.empty()) GTEST_SKIP() << "WQ_REAL_MODULES names no folder of .xm files";
    each_loads_plays_once_through_and_sounds(files);
}

// MODs, read as their XM conversion (one of them, named .mod, holds an XM: the content
// decides).
TEST(RealModules, EachModLoadsPlaysOnceThroughAndSounds) {
    const auto files = real_modules("WQ_REAL_MODS", ".mod");
    if (files.empty()) GTEST_SKIP() << "WQ_REAL_MODS names no folder of .mod files";
    each_loads_plays_once_through_and_sounds(files);
}

}  // namespace
