// Whole-song offline rendering through the block filler, in times real time.
#include <benchmark/benchmark.h>

#include <memory>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "support/memory_stream.h"
#include "support/test_modules.h"

namespace {

void BM_RenderSongOnceThrough(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    Song* song = song_load_from_memory(xm_write(test_module_busy(channels)));
    if (!song) {
        state.SkipWithError("module did not load");
        return;
    }
    long blocks = 0;
    const int64_t pass = song_length(song).blocks;
    auto renderer = std::make_unique<Renderer>();
    for (auto _ : state) {
        renderer_start(*renderer, song);
        for (int64_t b = 0; b < pass; ++b) renderer_next_block(*renderer, nullptr, nullptr);
        blocks += static_cast<long>(pass);
    }
    // Seconds of audio rendered per second of wall time.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * double{block_frames} / 44100.0, benchmark::Counter::kIsRate);
    state.counters["song_seconds"] = static_cast<double>(blocks) * double{block_frames} / 44100.0 /
                                     static_cast<double>(state.iterations());
    song_release(song);
}
BENCHMARK(BM_RenderSongOnceThrough)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// The pass of BM_RenderSongOnceThrough with the events collected and read after every block
// (1) or not collected at all (0): the cost of the events is the difference. The pass end is
// found once, before the timing (the first read steps a pass for it).
void BM_RenderWithEvents(benchmark::State& state) {
    const bool collect = state.range(1) != 0;
    Song* song = song_load_from_memory(xm_write(test_module_busy(static_cast<int>(state.range(0)))));
    if (!song) {
        state.SkipWithError("module did not load");
        return;
    }
    const int64_t pass = song_length(song).blocks;
    auto renderer = std::make_unique<Renderer>();
    renderer_start(*renderer, song);
    SongEvent events[256];
    renderer_read_events(*renderer, events, 256);
    int64_t read = 0;
    for (auto _ : state) {
        renderer_seek_time(*renderer, 0.0);
        renderer->playback.events.off = !collect;
        for (int64_t b = 0; b < pass; ++b) {
            renderer_next_block(*renderer, nullptr, nullptr);
            if (collect) read += renderer_read_events(*renderer, events, 256);
        }
    }
    state.counters["events_a_pass"] = static_cast<double>(read) / static_cast<double>(state.iterations());
    song_release(song);
}
BENCHMARK(BM_RenderWithEvents)->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMillisecond);

// The same pass stepped without mixing, as song_length finds it.
void BM_SongLength(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    Song* song = song_load_from_memory(xm_write(test_module_busy(channels)));
    if (!song) {
        state.SkipWithError("module did not load");
        return;
    }
    int64_t blocks = 0;
    for (auto _ : state) {
        const SongLength length = song_length(song);
        benchmark::DoNotOptimize(length.blocks);
        blocks += length.blocks;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * double{block_frames} / 44100.0, benchmark::Counter::kIsRate);
    song_release(song);
}
BENCHMARK(BM_SongLength)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// A seek to the last row start of the pass, by row and by time.
void BM_SeekNearTheEnd(benchmark::State& state) {
    Song* song = song_load_from_memory(xm_write(test_module_busy(32)));
    if (!song) {
        state.SkipWithError("module did not load");
        return;
    }
    auto renderer = std::make_unique<Renderer>();
    renderer_start(*renderer, song);
    const int64_t pass = song_length(song).blocks;
    const double seconds = static_cast<double>(pass - 2) * block_frames / 44100.0;
    renderer_seek_time(*renderer, seconds);
    renderer_next_block(*renderer, nullptr, nullptr);
    const RenderPosition late = renderer_position(*renderer);
    const bool by_row = state.range(0) != 0;
    for (auto _ : state) {
        if (by_row)
            renderer_seek_row(*renderer, late.order, late.row);
        else
            renderer_seek_time(*renderer, seconds);
    }
    state.counters["song_seconds"] = seconds;
    song_release(song);
}
BENCHMARK(BM_SeekNearTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
