// The C API as an embedding program uses it, through the shared library: loading by every
// route, errors as codes with the loader's words, reads of any size, float against 16-bit,
// duration and seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/pcm.h"
#include "support/test_modules.h"
#include "writer/mod_writer.h"
#include "wq/wq.h"

namespace {

// Frees the module when it goes out of scope; an ASSERT failure that returns early still frees it,
// and freeing null is allowed (see FailuresGiveACodeAndTheLoadersWords).
struct ModuleHandle {
    wq_module* module = nullptr;
    ~ModuleHandle() { wq_module_free(module); }
};
struct RendererHandle {
    wq_renderer* renderer = nullptr;
    ~RendererHandle() { wq_renderer_free(renderer); }
};

// The reference song, written to XM bytes fresh for each test that calls it.
std::vector<uint8_t> busy_song() { return xm_write(test_module_busy(8)); }

// Frames are interleaved stereo, two int16 samples each; a short read fails the expectation but
// still returns the full-size buffer.
std::vector<int16_t> read_s16(wq_renderer* renderer, int64_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(wq_renderer_read_s16(renderer, out.data(), frames), frames);
    return out;
}

// Each call renders on a new renderer, so the result is always the song's first frames and can be
// compared across modules.
std::vector<int16_t> render(const wq_module* module, int64_t frames) {
    RendererHandle r;
    EXPECT_EQ(wq_renderer_create(module, &r.renderer, nullptr), WQ_OK);
    return read_s16(r.renderer, frames);
}

// The caller's own callbacks over a byte vector, counting what they were asked.
struct CallerBytes {
    // Serves reads from this copy of the song, tracking position, opens and closes itself, so a
    // test can check that the loader opened the stream once and closed it once.
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int opens = 0, closes = 0;
};
// Only the name "song" opens; any other name returns null, which the loader sees as an open
// failure. The stream handle returned is this object itself, with its position reset.
void* caller_open(const char* name, void* user) {
    auto* c = static_cast<CallerBytes*>(user);
    if (std::strcmp(name, "song") != 0) return nullptr;
    ++c->opens;
    c->position = 0;
    return c;
}
int caller_close(void*, void* user) {
    ++static_cast<CallerBytes*>(user)->closes;
    return 0;
}
// Reads are clamped to what is left: a count of 0 or below, or a position at or past the end,
// gives 0 bytes, and only the bytes read advance the position.
int32_t caller_read(void* buffer, int32_t count, void*, void* user) {
    auto* c = static_cast<CallerBytes*>(user);
    const int64_t left = static_cast<int64_t>(c->bytes.size()) - c->position;
    const int64_t n = count <= 0 || left <= 0 ? 0 : std::min<int64_t>(count, left);
    if (n > 0) std::memcpy(buffer, c->bytes.data() + c->position, static_cast<size_t>(n));
    c->position += n;
    return static_cast<int32_t>(n);
}
// Origin 0 seeks from the start and any other origin from the current position. A target before
// the start returns -1 and keeps the position; a target past the end is accepted, and reads there
// give 0.
int caller_seek(void*, int32_t offset, int origin, void* user) {
    auto* c = static_cast<CallerBytes*>(user);
    const int64_t target = (origin == 0 ? 0 : c->position) + offset;
    if (target < 0) return -1;
    c->position = target;
    return 0;
}
// The int64 position is narrowed to int32 for the callback's signature; the song is far below that
// range.
int32_t caller_tell(void*, void* user) {
    return static_cast<int32_t>(static_cast<CallerBytes*>(user)->position);
}

TEST(WqApi, EveryLoadRouteGivesTheSameSong) {
    const std::vector<uint8_t> bytes = busy_song();
    const std::string path = testing::TempDir() + "wq_api_busy.xm";
    ASSERT_TRUE(xm_write_file(path, test_module_busy(8)));
    // Aggregate initialisation copies the bytes into the caller's store; position and the counters
    // start at 0.
    CallerBytes caller{bytes};
    const wq_stream_callbacks callbacks{caller_open, caller_close, caller_read, caller_seek,
                                        caller_tell, &caller};

    ModuleHandle from_file, from_memory, from_stream;
    wq_message why;
    ASSERT_EQ(wq_module_load_file(path.c_str(), &from_file.module, &why), WQ_OK) << why.text;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &from_memory.module, &why), WQ_OK);
    ASSERT_EQ(wq_module_load_stream(&callbacks, "song", &from_stream.module, &why), WQ_OK);
    // why holds the message of the last load only, and a successful stream load leaves it empty.
    EXPECT_STREQ(why.text, "");
    // Exactly one open and one close show that the stream loader closes what it opened, even
    // though loading succeeded.
    EXPECT_EQ(caller.opens, 1);
    EXPECT_EQ(caller.closes, 1);

    // The file route is the reference: the memory and stream routes must produce identical first
    // 3000 frames along with the same name and channel count.
    const auto expected = render(from_file.module, 3000);
    for (const wq_module* m : {from_memory.module, from_stream.module}) {
        EXPECT_EQ(wq_module_channel_count(m), 8);
        EXPECT_STREQ(wq_module_name(m), wq_module_name(from_file.module));
        EXPECT_EQ(wq_module_ended_early(m), 0);
        EXPECT_EQ(render(m, 3000), expected);
    }
    std::remove(path.c_str());
}

TEST(WqApi, FailuresGiveACodeAndTheLoadersWords) {
    // Four hundred 'x' bytes carry no XM header at all.
    const std::vector<uint8_t> not_xm(400, 'x');
    XmModuleDesc wide = test_module_busy(8);
    // A channel count of 34 is written into an otherwise valid busy song, so the channel check
    // alone rejects it.
    wide.channel_count = 34;
    const std::vector<uint8_t> too_wide = xm_write(wide);
    XmModuleDesc old = test_module_busy(4);
    old.version = 0x0103;
    const std::vector<uint8_t> old_layout = xm_write(old);
    struct Case {
        const char* what;
        wq_error expected;
        const char* text;   // the start of the message
    };
    const Case cases[] = {
        {"missing file", WQ_ERROR_CANNOT_OPEN, "cannot open"},
        {"not a module", WQ_ERROR_NOT_XM, "not an XM module"},
        {"34 channels", WQ_ERROR_CHANNEL_COUNT, "34 channels"},
        {"version 1.03", WQ_ERROR_VERSION, "XM version 1.03 is not read"},
        {"null bytes", WQ_ERROR_INVALID_ARGUMENT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // module starts as a non-null value, its own address, so the check below proves that a
        // failed load writes null into it.
        wq_module* module = reinterpret_cast<wq_module*>(&module);   // must be cleared
        wq_message why;
        wq_error got = WQ_OK;
        // The case name picks the call; the last branch passes null bytes with a nonzero size.
        if (std::string(c.what) == "missing file")
            got = wq_module_load_file("/nonexistent/song.xm", &module, &why);
        else if (std::string(c.what) == "not a module")
            got = wq_module_load_memory(not_xm.data(), not_xm.size(), &module, &why);
        else if (std::string(c.what) == "34 channels")
            got = wq_module_load_memory(too_wide.data(), too_wide.size(), &module, &why);
        else if (std::string(c.what) == "version 1.03")
            got = wq_module_load_memory(old_layout.data(), old_layout.size(), &module, &why);
        else
            got = wq_module_load_memory(nullptr, 10, &module, &why);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(module, nullptr);
        // rfind with position 0 succeeds only at index 0, so this checks that the message begins
        // with the expected words; the empty prefix of the null-bytes case matches any message.
        EXPECT_EQ(std::string(why.text).rfind(c.text, 0), 0u) << why.text;
        EXPECT_STRNE(wq_error_string(got), "");
    }
    // Null handles are refused, never followed.
    EXPECT_EQ(wq_module_load_file("x", nullptr, nullptr), WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(wq_renderer_create(nullptr, nullptr, nullptr), WQ_ERROR_INVALID_ARGUMENT);
    // Read calls return a frame count, so they report an error as the negated code.
    EXPECT_EQ(wq_renderer_read_s16(nullptr, nullptr, 1), -WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(wq_module_channel_count(nullptr), 0);
    EXPECT_STREQ(wq_module_instrument_name(nullptr, 0), "");
    wq_module_free(nullptr);
    wq_renderer_free(nullptr);
    wq_player_free(nullptr);
    // Out parameters are cleared on failure.
    wq_duration duration{7, 7, 7.0, 1};
    EXPECT_EQ(wq_module_duration(nullptr, &duration), WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(duration.blocks, 0);
    EXPECT_EQ(duration.capped, 0);
    wq_position position{3, 4, 5, 6.0};
    EXPECT_EQ(wq_renderer_position(nullptr, &position), WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(position.order, 0);
    EXPECT_EQ(position.seconds, 0.0);
    // Any number has a text, also one no code has (a C program may pass any int).
    EXPECT_STREQ(wq_error_string(999), "unknown error");
    EXPECT_STREQ(wq_error_string(-1), "unknown error");
    EXPECT_STREQ(wq_error_string(WQ_ERROR_VERSION), "unsupported XM version");
}

// A MOD loads through the same calls, by its content; the MOD refusals have codes of their own.
TEST(WqApi, ModsLoadAndTheirRefusalsHaveCodes) {
    ModModuleDesc mod;
    mod.title = "api mod";
    mod.tag = "8CHN";
    mod.channels = 8;
    ModModuleDesc flt8 = mod;
    flt8.tag = "FLT8";
    ModModuleDesc far_order = mod;
    // Order entry 1 names pattern 130 while the song has a single pattern; the message gives the
    // entry's index, 1, and its value.
    far_order.orders = {0, 130};
    far_order.pattern_count = 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        wq_error expected;
        const char* text;   // the start of the message
    } const cases[] = {
        {"8CHN", mod_write(mod), WQ_OK, ""},
        {"FLT8", mod_write(flt8), WQ_ERROR_MOD_TAG, "MOD tag \"FLT8\" is not read"},
        {"order 130", mod_write(far_order), WQ_ERROR_MOD_ORDER, "MOD order entry 1 is 130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wq_module* module = nullptr;
        wq_message why;
        EXPECT_EQ(wq_module_load_memory(c.bytes.data(), c.bytes.size(), &module, &why), c.expected);
        EXPECT_EQ(std::string(why.text).rfind(c.text, 0), 0u) << why.text;
        if (c.expected == WQ_OK) {
            EXPECT_EQ(wq_module_channel_count(module), 8);
            EXPECT_STREQ(wq_module_name(module), "api mod");
        } else {
            EXPECT_EQ(module, nullptr);
            EXPECT_STRNE(wq_error_string(c.expected), "unknown error");
        }
        // Failed cases leave module null, which wq_module_free accepts.
        wq_module_free(module);
    }
}

TEST(WqApi, ReadsOfAnySizeAndBothFormatsAreOneStream) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    // Seven blocks plus 123 frames, so the total does not end on a block boundary.
    const int64_t total = 7 * WQ_BLOCK_FRAMES + 123;
    const auto whole = render(m.module, total);

    RendererHandle pieces;
    ASSERT_EQ(wq_renderer_create(m.module, &pieces.renderer, nullptr), WQ_OK);
    std::vector<int16_t> joined;
    // Piece sizes of 1, 2, 0 and counts like 883 that straddle block edges must join into exactly
    // the single read's frames; 1 + 883 + 2 + 1000 + 0 + 2000 = 3886 frames are read here.
    for (int64_t n : {1, 883, 2, 1000, 0, 2000}) {
        const auto part = read_s16(pieces.renderer, n);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // joined holds two samples per frame, so its size halved is the frames already read.
    const auto rest = read_s16(pieces.renderer, total - static_cast<int64_t>(joined.size() / 2));
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, whole);

    // The float frames are the mix before the 16-bit conversion, full scale at 1.0: scaled
    // back and converted with the player's own rounding they are the 16-bit frames.
    RendererHandle floats;
    ASSERT_EQ(wq_renderer_create(m.module, &floats.renderer, nullptr), WQ_OK);
    std::vector<float> mix(static_cast<size_t>(total) * 2);
    ASSERT_EQ(wq_renderer_read_float(floats.renderer, mix.data(), total), total);
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01f);
    // Peaks between 0.01 and 4.0 show that there is sound and that the float mix is not clipped at
    // 1.0 before conversion.
    EXPECT_LT(peak, 4.0f);
    // Scaling by 32768 makes 1.0 full 16-bit scale, so float_to_pcm16 must reproduce the s16 read
    // exactly, rounding and clamping included.
    for (float& v : mix) v *= 32768.0f;
    std::vector<int16_t> converted(mix.size());
    float_to_pcm16(converted.data(), mix.data(), static_cast<int32_t>(total));
    EXPECT_EQ(converted, whole);
}

TEST(WqApi, DurationAndSeeksMatchTheContinuousRender) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    wq_duration d{};
    ASSERT_EQ(wq_module_duration(m.module, &d), WQ_OK);
    EXPECT_GT(d.blocks, 100);
    // Durations are whole blocks, so frames is always a multiple of WQ_BLOCK_FRAMES and seconds is
    // frames over the sample rate.
    EXPECT_EQ(d.frames, d.blocks * WQ_BLOCK_FRAMES);
    EXPECT_DOUBLE_EQ(d.seconds, static_cast<double>(d.frames) / WQ_SAMPLE_RATE);
    EXPECT_EQ(d.capped, 0);

    // The continuous render from the song start is what each seek's output is compared against.
    const auto whole = render(m.module, d.frames);
    // Order 1 row 0 and a time half-way: each seek lands on a block boundary, and what
    // follows is the continuous render's tail.
    RendererHandle r;
    ASSERT_EQ(wq_renderer_create(m.module, &r.renderer, nullptr), WQ_OK);
    // Both passes use one renderer, so the second seek starts from the end that the first pass
    // read to.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            ASSERT_EQ(wq_renderer_seek_order_row(r.renderer, 1, 0), WQ_OK);
        else
            ASSERT_EQ(wq_renderer_seek_seconds(r.renderer, d.seconds / 2), WQ_OK);
        wq_position at{};
        ASSERT_EQ(wq_renderer_position(r.renderer, &at), WQ_OK);
        ASSERT_GT(at.block, 0);
        ASSERT_LT(at.block, d.blocks);
        // A seek lands on a block start, so the first frame read is block * WQ_BLOCK_FRAMES of the
        // continuous render.
        const int64_t from = at.block * WQ_BLOCK_FRAMES;
        // The position is the next frame's: the row sought, and the seconds of the block start.
        if (pass == 0) {
            EXPECT_EQ(at.order, 1);
            EXPECT_EQ(at.row, 0);
        }
        EXPECT_EQ(at.seconds, static_cast<double>(from) / WQ_SAMPLE_RATE) << "pass " << pass;
        const auto first = read_s16(r.renderer, 1);
        ASSERT_EQ(wq_renderer_position(r.renderer, &at), WQ_OK);
        // Reading one frame moves the position by one frame, so positions count frames and not
        // only blocks.
        EXPECT_EQ(at.seconds, static_cast<double>(from + 1) / WQ_SAMPLE_RATE) << "pass " << pass;
        const auto tail = read_s16(r.renderer, d.frames - from - 1);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin() + from * 2)) << "pass " << pass;
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + (from + 1) * 2)) << "pass " << pass;
        ASSERT_EQ(wq_renderer_position(r.renderer, &at), WQ_OK);
        // After reading to the song's end the position is the total frame count, the same seconds
        // as the duration.
        EXPECT_EQ(at.seconds, static_cast<double>(d.frames) / WQ_SAMPLE_RATE) << "pass " << pass;
    }
    // A row the song never reaches, and times out of range, leave the renderer where it is.
    wq_position before{}, after{};
    // The failures below must leave this position untouched, checked by its block.
    wq_renderer_position(r.renderer, &before);
    EXPECT_EQ(wq_renderer_seek_order_row(r.renderer, 200, 0), WQ_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(wq_renderer_seek_order_row(r.renderer, 0, 999), WQ_ERROR_OUT_OF_RANGE);
    // A negative time is an invalid argument, while a time past the end is out of range, a
    // different code.
    EXPECT_EQ(wq_renderer_seek_seconds(r.renderer, -1.0), WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(wq_renderer_seek_seconds(r.renderer, 1e9), WQ_ERROR_OUT_OF_RANGE);
    wq_renderer_position(r.renderer, &after);
    EXPECT_EQ(after.block, before.block);
}

TEST(WqApi, NamesAndCounts) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    const int32_t instruments = wq_module_instrument_count(m.module);
    ASSERT_GT(instruments, 0);
    EXPECT_GT(wq_module_order_count(m.module), 0);
    EXPECT_GT(wq_module_pattern_count(m.module), 0);
    EXPECT_GT(wq_module_sample_count(m.module, 0), 0);
    // An index equal to the count is one past the last instrument; out-of-range indexes give an
    // empty name instead of failing.
    EXPECT_STREQ(wq_module_instrument_name(m.module, instruments), "");
    EXPECT_STREQ(wq_module_instrument_name(m.module, -1), "");
    // Sample indexes are checked within the instrument as well: 99 is past instrument 0's samples.
    EXPECT_STREQ(wq_module_sample_name(m.module, 0, 99), "");
    EXPECT_STREQ(wq_version(), WQ_VERSION_STRING);
    EXPECT_EQ(wq_version_number(), WQ_VERSION_NUMBER);
}

}  // namespace

namespace {

// The platform's own output, on SDL's silent dummy and disk drivers and on one that does not
// exist.
TEST(WqApi, RendererEventsComeWithTheFramesReadAtTheCallersStride) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    wq_renderer* r = nullptr;
    ASSERT_EQ(wq_renderer_create(m.module, &r, nullptr), WQ_OK);
    // Ten thousand frames are rendered first, so the events read below all fall inside them.
    std::vector<int16_t> pcm(2 * 10000);
    ASSERT_EQ(wq_renderer_read_s16(r, pcm.data(), 10000), 10000);
    // A program built with a larger wq_event: each record at its stride, the rest untouched.
    struct Wider {
        wq_event event;
        int64_t later;
    };
    // Each record starts with later = -7, so any write past wq_event inside a record shows up.
    std::vector<Wider> wide(100, Wider{wq_event{}, -7});
    const int32_t n = wq_renderer_read_events(r, &wide[0].event, 100, sizeof(Wider));
    ASSERT_GT(n, 2);
    // The first event is the first row at frame 0.
    EXPECT_EQ(wide[0].event.type, WQ_EVENT_ROW);
    EXPECT_EQ(wide[0].event.frame, 0);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_LT(wide[i].event.frame, 10000);
        // Event seconds are its frame over the sample rate, exact and not rounded.
        EXPECT_EQ(wide[i].event.seconds, static_cast<double>(wide[i].event.frame) / WQ_SAMPLE_RATE);
        EXPECT_EQ(wide[i].later, -7);
        if (i > 0) {
            EXPECT_LE(wide[i - 1].event.frame, wide[i].event.frame);
        }
    }
    wq_event one;
    // The earlier read drained the queue, so a second read returns nothing.
    EXPECT_EQ(wq_renderer_read_events(r, &one, 1, sizeof one), 0) << "each event once";
    EXPECT_EQ(wq_renderer_read_events(nullptr, &one, 1, sizeof one), -WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(wq_renderer_read_events(r, nullptr, 1, sizeof one), -WQ_ERROR_INVALID_ARGUMENT);
    // A negative count is refused with the negated code, like a null renderer or a null buffer.
    EXPECT_EQ(wq_renderer_read_events(r, &one, -1, sizeof one), -WQ_ERROR_INVALID_ARGUMENT);
    // No event was dropped: the queue held everything from 10000 frames until the read.
    EXPECT_EQ(wq_renderer_events_lost(r), 0);
    wq_renderer_free(r);
}

TEST(WqApi, PlayerHeardAndItsEvents) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    wq_heard heard{};
    // size tells the call how much of the struct the caller has; it is set before any call.
    heard.size = sizeof heard;
    EXPECT_EQ(wq_player_heard(nullptr, &heard), WQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(wq_player_set_latency(nullptr, 0), WQ_ERROR_INVALID_ARGUMENT);
    wq_event e;
    EXPECT_EQ(wq_player_read_events(nullptr, &e, 1, sizeof e), -WQ_ERROR_INVALID_ARGUMENT);

    // The dummy driver opens without sound hardware; it is set before the player starts and unset
    // at the end.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    wq_player* player = nullptr;
    wq_message why;
    ASSERT_EQ(wq_player_start(m.module, &player, &why), WQ_OK) << why.text;
    EXPECT_EQ(wq_player_set_latency(player, -1), WQ_ERROR_INVALID_ARGUMENT);
    // Latency can be set on a running player; -1 is refused.
    ASSERT_EQ(wq_player_set_latency(player, 441), WQ_OK);
    ASSERT_EQ(wq_player_heard(player, &heard), WQ_OK);
    EXPECT_EQ(heard.latency_frames, 441);
    EXPECT_GT(heard.output_latency_frames, 0) << "SDL's buffer";
    // The heard time is the heard frame over the sample rate.
    EXPECT_EQ(heard.seconds, static_cast<double>(heard.frame) / WQ_SAMPLE_RATE);
    // A program built with an older, shorter wq_heard: nothing past its size is written.
    struct {
        wq_heard start;
    } older{};
    // 0x55 fills the whole struct, so every field that the call skips keeps that pattern.
    std::memset(&older, 0x55, sizeof older);
    // A size that ends where frame begins declares an older struct; fields from frame on,
    // latency_frames among them, must stay 0x55.
    older.start.size = offsetof(wq_heard, frame);
    ASSERT_EQ(wq_player_heard(player, &older.start), WQ_OK);
    EXPECT_EQ(older.start.size, offsetof(wq_heard, frame));
    EXPECT_EQ(older.start.latency_frames, 0x55555555);
    // Whatever has been heard by now: never an event past the frame heard.
    const int32_t n = wq_player_read_events(player, &e, 1, sizeof e);
    ASSERT_GE(n, 0);
    ASSERT_EQ(wq_player_heard(player, &heard), WQ_OK);
    if (n == 1) {
        // An event is handed out only once its frame has been heard, so its frame is at most the
        // heard frame read after it.
        EXPECT_LE(e.frame, heard.frame);
    }
    wq_player_free(player);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(WqApi, PlayersOnTheSoundOutput) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    wq_message why;

    // A driver name that does not exist makes the device open fail.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // A non-null value goes in first, so the check below shows that the failure writes null.
    wq_player* refused = reinterpret_cast<wq_player*>(&refused);
    EXPECT_EQ(wq_player_start(m.module, &refused, &why), WQ_ERROR_NO_OUTPUT);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(std::string(why.text).find("no output device: "), std::string::npos) << why.text;
    // The prefix is followed by the device's own reason, so the message is longer than the prefix.
    EXPECT_GT(std::strlen(why.text), std::strlen("no output device: ")) << "the device's reason";

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    wq_player* player = nullptr;
    ASSERT_EQ(wq_player_start(m.module, &player, &why), WQ_OK) << why.text;
    // All fields start at -1, so a position that was never written fails the checks.
    wq_position heard{-1, -1, -1, -1};
    EXPECT_EQ(wq_player_position(player, &heard), WQ_OK);
    EXPECT_GE(heard.block, 0);
    // The heard position is block-based: its seconds are the heard block's start.
    EXPECT_EQ(heard.seconds, static_cast<double>(heard.block) * WQ_BLOCK_FRAMES / WQ_SAMPLE_RATE);
    wq_player_free(player);

    // Each player opens a device of its own, and both are heard. SDL's dummy driver has a
    // single device, its disk driver one per open (each writing to /dev/null here); it
    // plays in real time, so this waits until each has finished a block (10 s is a guard
    // against a hang, not a timing check).
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The disk driver writes each device's sound to this file; /dev/null discards it.
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ASSERT_EQ(wq_player_start(m.module, &player, &why), WQ_OK) << why.text;
    wq_player* second = nullptr;
    ASSERT_EQ(wq_player_start(m.module, &second, &why), WQ_OK) << why.text;
    wq_position heard_second{-1, -1, -1, -1};
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until each player has heard a block or the 10 s guard passes; a player stuck at block
    // 0 fails the checks after the loop.
    do {
        std::this_thread::yield();
        ASSERT_EQ(wq_player_position(player, &heard), WQ_OK);
        ASSERT_EQ(wq_player_position(second, &heard_second), WQ_OK);
    } while ((heard.block == 0 || heard_second.block == 0) && std::chrono::steady_clock::now() < guard);
    EXPECT_GT(heard.block, 0);
    EXPECT_GT(heard_second.block, 0);
    // Each player is freed separately, second first; they own separate devices.
    wq_player_free(second);
    wq_player_free(player);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

namespace {

// Every call of 1.1 with null handles and null or undersized structs: refused, never
// followed, and out structs cleared up to their size.
TEST(WqApi, NewCallsAreNullSafe) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    RendererHandle r;
    ASSERT_EQ(wq_renderer_create(m.module, &r.renderer, nullptr), WQ_OK);
    wq_status status = WQ_STATUS_INIT;
    wq_channel channel = WQ_CHANNEL_INIT;
    wq_length length = WQ_LENGTH_INIT;
    wq_status tiny{};
    // A size of 2 does not even cover the size field, so the call must refuse the struct instead
    // of writing any of it.
    tiny.size = 2;   // smaller than the size field itself
    struct Case {
        const char* call;
        int got;
        int expected;
    };
    // Every call runs while this array is initialised, in the order listed, so later cases see
    // what earlier ones left behind.
    const Case cases[] = {
        {"module_length null module", wq_module_length(nullptr, 1, &length), WQ_ERROR_INVALID_ARGUMENT},
        {"module_length null out", wq_module_length(m.module, 1, nullptr), WQ_ERROR_INVALID_ARGUMENT},
        {"module_length 0 passes", wq_module_length(m.module, 0, &length), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_status null", wq_renderer_status(nullptr, &status), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_status null out", wq_renderer_status(r.renderer, nullptr), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_status size 2", wq_renderer_status(r.renderer, &tiny), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_set_muted null", wq_renderer_set_muted(nullptr, 1), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_solo null", wq_renderer_solo(nullptr, 0), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_solo channel 8 of 8", wq_renderer_solo(r.renderer, 8), WQ_ERROR_OUT_OF_RANGE},
        {"renderer_muted null", static_cast<int>(wq_renderer_muted(nullptr)), 0},
        {"renderer_channel null", wq_renderer_channel(nullptr, 0, &channel), WQ_ERROR_INVALID_ARGUMENT},
        {"renderer_channel -1", wq_renderer_channel(r.renderer, -1, &channel), WQ_ERROR_OUT_OF_RANGE},
        {"renderer_channel 8", wq_renderer_channel(r.renderer, 8, &channel), WQ_ERROR_OUT_OF_RANGE},
        {"renderer_channel null out", wq_renderer_channel(r.renderer, 0, nullptr), WQ_ERROR_INVALID_ARGUMENT},
        {"player_set_paused null", wq_player_set_paused(nullptr, 1), WQ_ERROR_INVALID_ARGUMENT},
        {"player_seek_order_row null", wq_player_seek_order_row(nullptr, 0, 0), WQ_ERROR_INVALID_ARGUMENT},
        {"player_seek_seconds null", wq_player_seek_seconds(nullptr, 1.0), WQ_ERROR_INVALID_ARGUMENT},
        {"player_set_repeat null", wq_player_set_repeat(nullptr, 0), WQ_ERROR_INVALID_ARGUMENT},
        {"player_set_muted null", wq_player_set_muted(nullptr, 1), WQ_ERROR_INVALID_ARGUMENT},
        {"player_solo null", wq_player_solo(nullptr, 0), WQ_ERROR_INVALID_ARGUMENT},
        {"player_muted null", static_cast<int>(wq_player_muted(nullptr)), 0},
        {"player_status null", wq_player_status(nullptr, &status), WQ_ERROR_INVALID_ARGUMENT},
        {"player_channel null", wq_player_channel(nullptr, 0, &channel), WQ_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.call;
    // status went to a call with a null renderer: its fields are cleared up to its size, but size
    // itself keeps the value WQ_STATUS_INIT gave it.
    EXPECT_EQ(status.size, sizeof status) << "the size stays";
    EXPECT_EQ(status.order, 0);
    // The failed call with a null module cleared length as well.
    EXPECT_EQ(length.blocks, 0);
    EXPECT_STREQ(wq_error_string(WQ_ERROR_BUSY), "busy: try again");
}

TEST(WqApi, LengthOfPassesAndRendererStatus) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    wq_duration one{};
    ASSERT_EQ(wq_module_duration(m.module, &one), WQ_OK);
    wq_length length = WQ_LENGTH_INIT, two = WQ_LENGTH_INIT;
    ASSERT_EQ(wq_module_length(m.module, 1, &length), WQ_OK);
    // One pass must give the same length as wq_module_duration.
    EXPECT_EQ(length.passes, 1);
    EXPECT_EQ(length.blocks, one.blocks);
    EXPECT_EQ(length.frames, one.frames);
    EXPECT_EQ(length.seconds, one.seconds);
    EXPECT_EQ(length.capped, 0);
    // end_frame lies inside the last block, between frames - WQ_BLOCK_FRAMES and frames, because
    // the length is rounded up to whole blocks.
    EXPECT_GT(length.end_frame, length.frames - WQ_BLOCK_FRAMES);
    EXPECT_LE(length.end_frame, length.frames);
    EXPECT_GE(length.return_order, 0);
    ASSERT_EQ(wq_module_length(m.module, 2, &two), WQ_OK);
    // A second pass adds the repeat from return_order, so it takes more blocks.
    EXPECT_GT(two.blocks, length.blocks);

    // The status after a row seek: the row sought at its tick 0, the next frame's place, the
    // same block and frame as the old position; tempo as the song sets it.
    RendererHandle r;
    ASSERT_EQ(wq_renderer_create(m.module, &r.renderer, nullptr), WQ_OK);
    // After the row seek the status is at order 1, row 0, tick 0, with the block and frame of the
    // position.
    ASSERT_EQ(wq_renderer_seek_order_row(r.renderer, 1, 0), WQ_OK);
    wq_status status = WQ_STATUS_INIT;
    wq_position position{};
    ASSERT_EQ(wq_renderer_status(r.renderer, &status), WQ_OK);
    ASSERT_EQ(wq_renderer_position(r.renderer, &position), WQ_OK);
    EXPECT_EQ(status.order, 1);
    EXPECT_EQ(status.row, 0);
    EXPECT_EQ(status.tick, 0);
    EXPECT_GE(status.pattern, 0);
    EXPECT_LT(status.pattern, wq_module_pattern_count(m.module));
    EXPECT_GT(status.speed, 0);
    EXPECT_GT(status.bpm, 0);
    EXPECT_EQ(status.block, position.block);
    EXPECT_EQ(status.frame, position.block * WQ_BLOCK_FRAMES);
    EXPECT_EQ(status.seconds, position.seconds);
    EXPECT_EQ(status.paused | status.ended, 0);
    // Seeking to block B and then reading 3 blocks and 5 frames puts the frame at (B + 3) *
    // WQ_BLOCK_FRAMES + 5, while position.block is already B + 4, the next block to be rendered;
    // hence the check below.
    read_s16(r.renderer, 3 * WQ_BLOCK_FRAMES + 5);
    ASSERT_EQ(wq_renderer_status(r.renderer, &status), WQ_OK);
    ASSERT_EQ(wq_renderer_position(r.renderer, &position), WQ_OK);
    EXPECT_EQ(status.order, position.order);
    EXPECT_EQ(status.row, position.row);
    // The tick stays below the speed, so it counts ticks within the current row.
    EXPECT_LT(status.tick, status.speed);
    EXPECT_EQ(status.frame, position.block * WQ_BLOCK_FRAMES - WQ_BLOCK_FRAMES + 5);

    // A program built with an older, shorter struct: nothing past its size is written.
    struct {
        wq_status start;
    } older;
    // 0x55 fills the struct, so fields past the declared size keep that pattern, eight bytes of it
    // for the int64 block.
    std::memset(&older, 0x55, sizeof older);
    // The size ends where block begins: order and the fields before it are written, block and all
    // after it are not.
    older.start.size = offsetof(wq_status, block);
    ASSERT_EQ(wq_renderer_status(r.renderer, &older.start), WQ_OK);
    EXPECT_EQ(older.start.size, offsetof(wq_status, block));
    EXPECT_EQ(older.start.order, position.order);
    EXPECT_EQ(older.start.block, 0x5555555555555555);
}

// Mutes on a renderer: the mask a seek keeps, solo as a mask, and the channel state.
TEST(WqApi, RendererMutesAndChannels) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    const int64_t frames = 20 * WQ_BLOCK_FRAMES;
    RendererHandle plain, before, after, solo;
    for (RendererHandle* h : {&plain, &before, &after, &solo})
        ASSERT_EQ(wq_renderer_create(m.module, &h->renderer, nullptr), WQ_OK);
    // Bit n mutes channel n, so 0xFE mutes channels 1 to 7 and leaves 0 playing.
    ASSERT_EQ(wq_renderer_set_muted(before.renderer, 0xFE), WQ_OK);
    ASSERT_EQ(wq_renderer_solo(solo.renderer, 0), WQ_OK);
    // Solo builds the mask from the song's channel count, so for 8 channels it equals the
    // hand-made 0xFE.
    EXPECT_EQ(wq_renderer_muted(solo.renderer), 0xFEu) << "every channel of the song but 0";
    // The mask set before a seek survives it: before and solo seek with their masks already set,
    // while after gets the same mask once the seek is done.
    for (RendererHandle* h : {&plain, &before, &solo}) ASSERT_EQ(wq_renderer_seek_seconds(h->renderer, 2.0), WQ_OK);
    ASSERT_EQ(wq_renderer_seek_seconds(after.renderer, 2.0), WQ_OK);
    ASSERT_EQ(wq_renderer_set_muted(after.renderer, 0xFE), WQ_OK);
    const auto muted = read_s16(before.renderer, frames);
    EXPECT_NE(muted, read_s16(plain.renderer, frames)) << "the seek kept the mask";
    EXPECT_EQ(muted, read_s16(after.renderer, frames));
    EXPECT_EQ(muted, read_s16(solo.renderer, frames));

    // All muted: silence after the next tick's ramps.
    ASSERT_EQ(wq_renderer_set_muted(plain.renderer, ~0u), WQ_OK);
    read_s16(plain.renderer, 2 * WQ_BLOCK_FRAMES);
    const auto silent = read_s16(plain.renderer, frames);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }));
    // Solo -1 clears the mask.
    ASSERT_EQ(wq_renderer_solo(plain.renderer, -1), WQ_OK);
    EXPECT_EQ(wq_renderer_muted(plain.renderer), 0u);

    int32_t sounding = 0;
    for (int32_t c = 0; c < wq_module_channel_count(m.module); ++c) {
        wq_channel state = WQ_CHANNEL_INIT;
        ASSERT_EQ(wq_renderer_channel(before.renderer, c, &state), WQ_OK);
        // Each channel's muted flag follows its bit in the mask, so only channel 0 is unmuted
        // here.
        EXPECT_EQ(state.muted, c != 0) << "channel " << c;
        // A renderer has no output levels, so level reads 0 on every channel.
        EXPECT_EQ(state.level, 0) << "no levels in a render";
        EXPECT_GE(state.volume, 0);
        EXPECT_LE(state.panning, 255);
        if (state.note != 0) {
            ++sounding;
            // Notes stop at 96, and a sounding channel has an instrument numbered from 1.
            EXPECT_LE(state.note, 96);
            EXPECT_GE(state.instrument, 1);
        }
    }
    EXPECT_GT(sounding, 0);
}

// The player's controls through the C API on SDL's dummy output. What is heard follows a
// control some 80 ms later in real time, so this checks what each call answers; the
// blocks the controls give are checked on the test output (player_controls_test).
TEST(WqApi, PlayerControls) {
    const std::vector<uint8_t> bytes = busy_song();
    ModuleHandle m;
    ASSERT_EQ(wq_module_load_memory(bytes.data(), bytes.size(), &m.module, nullptr), WQ_OK);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    wq_player* player = nullptr;
    wq_message why;
    ASSERT_EQ(wq_player_start(m.module, &player, &why), WQ_OK) << why.text;
    struct Case {
        const char* call;
        int got;
        int expected;
    };
    // Each call runs while the array is initialised, in order, on one live player; the final solo
    // and seek stand when the checks below run.
    const Case cases[] = {
        {"seek to an order beyond the song", wq_player_seek_order_row(player, 200, 0), WQ_ERROR_OUT_OF_RANGE},
        {"seek to a row no pass plays", wq_player_seek_order_row(player, 0, 999), WQ_ERROR_OUT_OF_RANGE},
        {"seek to a negative time", wq_player_seek_seconds(player, -1.0), WQ_ERROR_INVALID_ARGUMENT},
        {"seek past the hour", wq_player_seek_seconds(player, 1e9), WQ_ERROR_OUT_OF_RANGE},
        {"repeat -2", wq_player_set_repeat(player, -2), WQ_ERROR_INVALID_ARGUMENT},
        {"repeat 0", wq_player_set_repeat(player, 0), WQ_OK},
        {"repeat for ever", wq_player_set_repeat(player, -1), WQ_OK},
        {"pause", wq_player_set_paused(player, 1), WQ_OK},
        {"resume", wq_player_set_paused(player, 0), WQ_OK},
        {"solo channel 8 of 8", wq_player_solo(player, 8), WQ_ERROR_OUT_OF_RANGE},
        {"solo channel 2", wq_player_solo(player, 2), WQ_OK},
        {"channel 8 of 8", wq_player_channel(player, 8, nullptr), WQ_ERROR_INVALID_ARGUMENT},
        {"seek to order 1", wq_player_seek_order_row(player, 1, 0), WQ_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.call;
    EXPECT_EQ(wq_player_muted(player), 0xFBu);
    wq_status status = WQ_STATUS_INIT;
    ASSERT_EQ(wq_player_status(player, &status), WQ_OK);
    EXPECT_EQ(status.muted, 0xFBu);
    // The status seconds are its frame over the sample rate.
    EXPECT_EQ(status.seconds, static_cast<double>(status.frame) / WQ_SAMPLE_RATE);
    EXPECT_GT(status.speed, 0) << "the tempo of the block heard";
    wq_channel state = WQ_CHANNEL_INIT;
    // With a valid out struct, channel 8 of 8 is reported as out of range.
    EXPECT_EQ(wq_player_channel(player, 8, &state), WQ_ERROR_OUT_OF_RANGE);
    ASSERT_EQ(wq_player_channel(player, 2, &state), WQ_OK);
    EXPECT_EQ(state.muted, 0);
    ASSERT_EQ(wq_player_channel(player, 0, &state), WQ_OK);
    EXPECT_EQ(state.muted, 1);
    // A muted channel reads level 0.
    EXPECT_EQ(state.level, 0);
    wq_player_free(player);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
