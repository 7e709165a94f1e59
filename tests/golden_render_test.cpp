// Golden renders: the PCM and the recorded positions of whole renders, pinned by their
// hashes. Any change to the mixer, the block filler or the sequencer that alters a single
// output bit changes a hash; speed work must leave every one of them as it is.
//
// The real songs come from the folder named by WQ_REAL_MODULES (scripts/test.sh fetches
// them); without it those cases are skipped. Each song is identified by the hash of its
// bytes, so a different file of the same name is reported, not misjudged. A deliberate
// change of the output needs new hashes: the failure shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer_kernels.h"
#include "audio/player.h"
#include "audio/renderer.h"
#include "module/file_stream.h"
#include "module/xm_reader.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"
#include "writer/xm_writer.h"

namespace {

// 64-bit FNV-1a.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
};

std::string hex(uint64_t v) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Hash of `blocks` rendered blocks: each block's PCM as little-endian bytes (a WAV file's
// order, so the hashes hold on a big-endian machine too) followed by its order and row.
uint64_t render_hash(Song* song, int32_t blocks, MixerKernel kernel = MixerKernel::avx512) {
    Fnv fnv;
    std::vector<int16_t> pcm(2 * block_frames);
    auto renderer = std::make_unique<Renderer>();
    if (!renderer_start(*renderer, song).ok()) return 0;
    renderer->kernel = mixer_kernel_at_most(kernel);
    for (int32_t b = 0; b < blocks; ++b) {
        const BlockInfo info = renderer_next_block(*renderer, pcm.data(), nullptr);
        for (const int16_t v : pcm) {
            const auto u = static_cast<uint16_t>(v);
            const uint8_t bytes[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
            fnv.add(bytes, sizeof bytes);
        }
        const uint8_t pos[2] = {info.order, info.row};
        fnv.add(pos, sizeof pos);
    }
    return fnv.h;
}

struct WriterCase {
    const char* name;
    XmModuleDesc (*module)();
    int32_t blocks;
    uint64_t hash;
};

XmModuleDesc busy_amiga_8() {
    XmModuleDesc desc = test_module_busy(8);
    desc.linear = false;
    return desc;
}

// Two passes of each song (about 16 s of audio): the wrap back to the start is included.
const WriterCase writer_cases[] = {
    {"busy, 1 channel", [] { return test_module_busy(1); }, 820, 0xe51cb04ba3c93482},
    {"busy, 8 channels", [] { return test_module_busy(8); }, 820, 0xb4294fe34817090a},
    {"busy, 32 channels", [] { return test_module_busy(32); }, 820, 0x164eafdfba499fac},
    {"busy, 8 channels, Amiga periods", busy_amiga_8, 820, 0x5cfd70a101e94c23},
    {"corners, linear", [] { return test_module_corners(true); }, 700, 0x631338c6096ac1dc},
    {"corners, Amiga periods", [] { return test_module_corners(false); }, 700, 0x8466e0a8726cb96a},
};

// Every mixer kernel this processor runs gives the same renders.
TEST(GoldenRender, WriterModulesRenderAsPinned) {
    const std::pair<MixerKernel, const char*> kernels[] = {
        {MixerKernel::portable, "portable"}, {MixerKernel::avx2, "AVX2"}, {MixerKernel::avx512, "AVX-512"}};
    for (const auto& [kernel, kernel_name] : kernels) {
        for (const WriterCase& c : writer_cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << kernel_name << " kernels");
            Song* song = song_load_from_memory(xm_write(c.module()));
            ASSERT_NE(song, nullptr);
            EXPECT_EQ(hex(render_hash(song, c.blocks, kernel)), hex(c.hash));
            song_release(song);
        }
    }
}

struct RealCase {
    const char* file;
    uint64_t file_hash;     // FNV-1a of the file's bytes
    uint64_t render_hash;   // of its first real_blocks blocks
};

constexpr int32_t real_blocks = 1500;   // 30 s of each song

const RealCase real_cases[] = {
    {"clanlib-doc__clanbeat.xm", 0x23acad8150bb89c5,
     0x9fc4a629ff0d7a88},
    {"heroes-sound-tracks__endscroll.xm", 0x12f7445af4dbf58b,
     0x983ad969863ff3cc},
    {"heroes-sound-tracks__heroes01.xm", 0x451672cbd2f6ffd9,
     0x6575835dd824320e},
    {"heroes-sound-tracks__heroes02.xm", 0x914600d81409b124,
     0xed4bc6bec0696f3a},
    {"heroes-sound-tracks__heroes07.xm", 0xb5f7abd38eadefeb,
     0x93388e1f98603104},
    {"heroes-sound-tracks__heroes09.xm", 0x2f6ffc32db6c00b3,
     0x201e4b7ae7ae0ef6},
    {"heroes-sound-tracks__intro.xm", 0x7541cf0cf161fc29,
     0x23bd17a745d0a490},
    {"pekka-kana-2-data__bigboss.xm", 0xdcb49cfa0d1be8d7,
     0x714dbc6c2939ef15},
    {"pekka-kana-2-data__hiscore.xm", 0x3befbff98c773025,
     0x958f892eacbf4dab},
    {"pekka-kana-2-data__intro.xm", 0xb5aa49bd6361364b,
     0x9d34e04302535f95},
    {"pekka-kana-2-data__song02.xm", 0x6c516256ef4b7b20,
     0x587a078f33663fcb},
    {"pekka-kana-2-data__song09.xm", 0xbd993ee038ad2247,
     0xb92339c0a388ac8f},
    {"vodovod__flow.xm", 0x3129c7e9a1b8062b,
     0x4ecb610beaceae96},
    {"vodovod__walk.xm", 0x97c1eee66fc2ca66,
     0xc36cbf93dcc599b0},
    {"vor__mph.xm", 0xabfb141d4461a01b,
     0x70e2a6f9f532140d},
};

TEST(GoldenRender, RealSongsRenderAsPinned) {
    const char* dir = std::getenv("WQ_REAL_MODULES");
    if (!dir || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "WQ_REAL_MODULES names no folder";
    int checked = 0;
    for (const RealCase& c : real_cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = std::filesystem::path(dir) / c.file;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Fnv file;
        file.add(bytes.data(), bytes.size());
        if (file.h != c.file_hash) {
            ADD_FAILURE() << "not the pinned file: its hash is " << hex(file.h);
            continue;
        }
        Song* song = song_load_file(path.c_str()).song;
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(hex(render_hash(song, real_blocks)), hex(c.render_hash));
        song_release(song);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the pinned songs is in " << dir;
}

}  // namespace
