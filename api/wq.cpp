// The C API over the player's C++ core: handles that own a loaded song, a Renderer or a
// Player. Nothing here throws (allocation is nothrow) and nothing keeps state outside the
// handles, so different handles may be used on different threads at once.
#include "wq/wq.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "module/file_stream.h"
#include "module/memory_stream.h"
#include "module/song.h"
#include "module/xm_reader.h"

// Handle for one loaded song. The handle owns the song, which only wq_module_free releases, and
// both renderers and players are started from it.
struct wq_module {
    // Owned by the handle: it comes from the loader and goes back through song_release in
    // wq_module_free.
    Song* song;
    // The loader's ended_early flag, kept as loaded and only reported back by
    // wq_module_ended_early.
    bool ended_early;
};

// Handle for an offline renderer. The caller pulls PCM and events from it on its own thread.
struct wq_renderer {
    Renderer renderer;
    uint32_t muted;   // kept here as well: a seek starts the playback record afresh
};

// Handle for a live Player, whose lifetime goes through player_create and player_destroy rather
// than new and delete.
struct wq_player {
    Player* player;
};

namespace {

// Copies the text into the caller's fixed buffer, cut short by snprintf if too long, and returns
// the code unchanged so every entry point can end with `return say(...)`. A null `why` is allowed
// and only skips the text.
wq_error say(wq_message* why, wq_error error, const char* text) {
    if (why) std::snprintf(why->text, sizeof why->text, "%s", text);
    return error;
}

// Success still writes an empty text, so a reused wq_message never keeps an earlier failure's
// words.
wq_error say_ok(wq_message* why) { return say(why, WQ_OK, ""); }

// The loader's and the start's reasons as the C API's codes, each mapped here once; the
// text goes with them as it is.
wq_error from_load_error(SongLoadError error) {
    // Every SongLoadError value is listed, so a new loader reason must get a case here and in
    // wq_error_string.
    switch (error) {
    case SongLoadError::none: return WQ_OK;
    case SongLoadError::cannot_open: return WQ_ERROR_CANNOT_OPEN;
    case SongLoadError::not_xm: return WQ_ERROR_NOT_XM;
    case SongLoadError::channel_count: return WQ_ERROR_CHANNEL_COUNT;
    case SongLoadError::song_length: return WQ_ERROR_SONG_LENGTH;
    case SongLoadError::sample_count: return WQ_ERROR_SAMPLE_COUNT;
    case SongLoadError::too_large: return WQ_ERROR_TOO_LARGE;
    case SongLoadError::out_of_memory: return WQ_ERROR_OUT_OF_MEMORY;
    case SongLoadError::version: return WQ_ERROR_VERSION;
    case SongLoadError::mod_tag: return WQ_ERROR_MOD_TAG;
    case SongLoadError::mod_order: return WQ_ERROR_MOD_ORDER;
    }
    // Reached only for a value outside the enum's named cases.
    return WQ_ERROR_CANNOT_OPEN;
}

wq_error from_start_error(StartError error) {
    switch (error) {
    case StartError::none: return WQ_OK;
    case StartError::no_song: return WQ_ERROR_INVALID_ARGUMENT;
    case StartError::too_many_channels: return WQ_ERROR_CHANNEL_COUNT;
    case StartError::no_stream_callbacks: return WQ_ERROR_INVALID_ARGUMENT;
    case StartError::no_output_device: return WQ_ERROR_NO_OUTPUT;
    case StartError::out_of_memory: return WQ_ERROR_OUT_OF_MEMORY;
    case StartError::no_thread: return WQ_ERROR_NO_THREAD;
    }
    return WQ_OK;
}

// A failure as the C API gives it: the code, and the text in `why`.
template <typename Reason>
wq_error say(wq_message* why, const Result<Reason>& result, wq_error (*code)(Reason)) {
    // The core's own text goes out beside the mapped code, so `why` can say more than
    // wq_error_string does.
    return say(why, code(result.reason), result.text);
}

// Loads through `callbacks`, a table of this load's own, and wraps the song in a handle.
wq_error load(const StreamCallbacks& callbacks, const char* name, wq_module** module,
              wq_message* why) {
    *module = nullptr;
    // The song comes back null on failure, and the result then carries both the reason and its
    // text.
    const SongLoad loaded = song_load_with(callbacks, name, nullptr);
    if (!loaded.song) return say(why, loaded.result, from_load_error);
    // The handle is made only after a successful load, so `*module` stays null on every failure
    // path.
    auto* handle = new (std::nothrow) wq_module{loaded.song, loaded.ended_early};
    if (!handle) {
        // The handle could not be made, so the song is released here; otherwise nothing would own
        // it.
        song_release(loaded.song);
        return say(why, WQ_ERROR_OUT_OF_MEMORY, "out of memory");
    }
    *module = handle;
    return say_ok(why);
}

// A load through the caller's callbacks: the table's context is the caller's record, and
// each open file pairs the caller's handle with it.
struct CallerFile {
    // The caller's own table, which is read on every call. It must outlive the load.
    const wq_stream_callbacks* callbacks;
    // The caller's per-file value, passed back to each of its callbacks.
    void* handle;
};

// The core calls this with the table as its context. The close, read, seek and tell wrappers
// ignore that context because each CallerFile carries the table.
void* caller_open(void* context, const char* name) {
    const auto* callbacks = static_cast<const wq_stream_callbacks*>(context);
    // A null handle from the caller means the open failed, and the core sees null as well.
    void* handle = callbacks->open(name, callbacks->user);
    if (!handle) return nullptr;
    auto* file = new (std::nothrow) CallerFile{callbacks, handle};
    // If the pair cannot be allocated, the caller's file is closed at once so it does not leak,
    // and null (the failed allocation) is returned.
    if (!file) callbacks->close(handle, callbacks->user);
    return file;
}
int caller_close(void*, void* file) {
    auto* f = static_cast<CallerFile*>(file);
    const int result = f->callbacks->close(f->handle, f->callbacks->user);
    // The pair is freed whatever the caller's close returns, so each file is closed exactly once.
    delete f;
    return result;
}
int32_t caller_read(void*, void* buffer, int32_t count, void* file) {
    auto* f = static_cast<CallerFile*>(file);
    return f->callbacks->read(buffer, count, f->handle, f->callbacks->user);
}
int caller_seek(void*, void* file, int32_t offset, int8_t origin) {
    auto* f = static_cast<CallerFile*>(file);
    return f->callbacks->seek(f->handle, offset, origin, f->callbacks->user);
}
int32_t caller_tell(void*, void* file) {
    auto* f = static_cast<CallerFile*>(file);
    return f->callbacks->tell(f->handle, f->callbacks->user);
}

// Seconds per mixed block. It turns block counts into seconds and bounds both kinds of time seek.
constexpr double seconds_per_block = static_cast<double>(block_frames) / mix_rate;

// Returns null for a null module or an index outside [0, instrument_count), so the instrument
// getters return their empty defaults instead of indexing out of range.
const Instrument* instrument_at(const wq_module* module, int32_t instrument) {
    if (!module || instrument < 0 || instrument >= module->song->instrument_count) return nullptr;
    return &module->song->instruments[instrument];
}

// Reads `frames` frames in pieces the renderer takes (int32 counts).
template <typename T, int32_t (*read)(Renderer&, T*, int32_t)>
int64_t read_frames(wq_renderer* renderer, T* out, int64_t frames) {
    // Failures come back as a negated wq_error so they cannot be mistaken for a frame count. A
    // null buffer is accepted only when zero frames are asked for.
    if (!renderer || (!out && frames > 0) || frames < 0) return -WQ_ERROR_INVALID_ARGUMENT;
    int64_t done = 0;
    while (done < frames) {
        // Requests are at most 1 << 20 frames, so the int32 count never overflows. For example,
        // 3,000,000 frames are read as 1,048,576, then 1,048,576, then 902,848.
        const auto piece = static_cast<int32_t>(std::min<int64_t>(frames - done, 1 << 20));
        // Frames are interleaved stereo, two values each, so frame `done` starts at element done *
        // 2.
        const int32_t got = read(renderer->renderer, out + done * 2, piece);
        // A zero or negative count from the renderer ends the loop, and the frames already read
        // are returned.
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// The time in seconds is derived from the event's frame at mix_rate. The type is passed on as its
// integer value.
wq_event to_c_event(const SongEvent& e) {
    return wq_event{e.frame, static_cast<double>(e.frame) / mix_rate, static_cast<int32_t>(e.type), e.channel,
                    e.note, e.instrument, e.volume, e.order, e.pattern, e.row, e.speed, e.bpm};
}

// A reader's events into the caller's array at its own stride and size, a few at a time.
template <class Handle, int32_t (*read)(Handle&, SongEvent*, int32_t)>
int32_t read_events(Handle& from, wq_event* events, int32_t capacity, size_t event_size) {
    // Errors come back negated, as in read_frames. An event_size of 0 is rejected because it would
    // write every event to the same place.
    if (!events || capacity < 0 || event_size == 0) return -WQ_ERROR_INVALID_ARGUMENT;
    // A caller built against a smaller wq_event gets the leading bytes of each event. With a
    // larger stride, the bytes beyond ours are left as the caller had them.
    const size_t copied = std::min(event_size, sizeof(wq_event));
    auto* out = reinterpret_cast<unsigned char*>(events);
    // Events pass through a stack batch of 64, so no allocation happens here.
    SongEvent batch[64];
    int32_t done = 0;
    while (done < capacity) {
        // Each request is at most the space left. For example, a capacity of 150 asks for 64, 64
        // and then 22.
        const int32_t got = read(from, batch, std::min<int32_t>(capacity - done, 64));
        for (int32_t i = 0; i < got; ++i) {
            const wq_event e = to_c_event(batch[i]);
            // The offset uses the caller's stride, not sizeof(wq_event), so an array built with a
            // different event size is still filled at the right places.
            std::memcpy(out + static_cast<size_t>(done + i) * event_size, &e, copied);
        }
        done += got;
        // A short batch means the reader has nothing more for now. Stopping here avoids one more
        // call, and a capacity that is an exact multiple of 64 stops on the next, empty read.
        if (got < 64) break;
    }
    return done;
}

// A growing struct of the caller's: its size as the caller set it (at most ours), or 0
// when too small to hold the size itself. The caller's struct is cleared up to that size.
template <class T>
size_t open_sized(T* out) {
    if (!out || out->size < sizeof(uint32_t)) return 0;
    const size_t size = std::min<size_t>(out->size, sizeof(T));
    // A value-initialised struct whose prefix is copied over the caller's. Every field the caller
    // can see then reads zero unless it is filled later.
    T cleared{};
    cleared.size = static_cast<uint32_t>(size);
    // Only `size` bytes are written. For example, a caller's 24-byte struct with our 40-byte
    // struct has its first 24 bytes cleared and its size left at 24.
    std::memcpy(out, &cleared, size);
    return size;
}

// The fields of `full` that fit in the caller's size.
template <class T>
void fill_sized(T* out, T full, size_t size) {
    // The size written back is the one the copy stops at, so the caller can tell which fields were
    // filled.
    full.size = static_cast<uint32_t>(size);
    std::memcpy(out, &full, size);
}

// Every channel of the song but `channel` muted; none for a negative channel.
uint32_t solo_mask(const Song* song, int32_t channel) {
    // A negative channel gives an empty mask, so soloing with -1 unmutes every channel.
    if (channel < 0) return 0;
    // For 32 channels or more the mask is written as all ones, because shifting a 32-bit value by
    // 32 is undefined.
    const uint32_t all = song->channel_count >= 32 ? ~uint32_t{0} : (uint32_t{1} << song->channel_count) - 1;
    // For example, with 8 channels and channel 3: all is 0xFF, and the result is 0xF7.
    return all & ~(uint32_t{1} << channel);
}

// Returns pattern 0 for an order outside the song's order table.
int32_t pattern_of(const Song* song, int32_t order) {
    return order >= 0 && order < song->song_length ? song->order_table[order] : 0;
}

wq_channel to_c_channel(ChannelView view, int32_t level, bool muted) {
    wq_channel out{};
    out.note = view.note;
    out.instrument = view.instrument;
    out.volume = view.volume;
    out.panning = view.panning;
    // A muted channel reports level 0 whatever it measured, while its note, instrument, volume and
    // panning still come through.
    out.level = muted ? 0 : level;
    out.muted = muted;
    return out;
}

}  // namespace

extern "C" {

const char* wq_version(void) { return WQ_VERSION_STRING; }

int wq_version_number(void) { return WQ_VERSION_NUMBER; }

// Maps the codes to fixed English text. The read functions return negated codes, which must be
// negated back before they are passed here. Any other value gives "unknown error".
const char* wq_error_string(int error) {
    switch (error) {
    case WQ_OK: return "no error";
    case WQ_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case WQ_ERROR_CANNOT_OPEN: return "cannot open";
    case WQ_ERROR_NOT_XM: return "not an XM module";
    case WQ_ERROR_CHANNEL_COUNT: return "unsupported channel count";
    case WQ_ERROR_SONG_LENGTH: return "unsupported song length";
    case WQ_ERROR_SAMPLE_COUNT: return "unsupported sample count";
    case WQ_ERROR_TOO_LARGE: return "module too large";
    case WQ_ERROR_OUT_OF_MEMORY: return "out of memory";
    case WQ_ERROR_NO_OUTPUT: return "no sound output";
    case WQ_ERROR_NO_THREAD: return "cannot start a thread";
    case WQ_ERROR_OUT_OF_RANGE: return "out of range";
    case WQ_ERROR_VERSION: return "unsupported XM version";
    case WQ_ERROR_BUSY: return "busy: try again";
    case WQ_ERROR_MOD_TAG: return "unsupported MOD kind";
    case WQ_ERROR_MOD_ORDER: return "MOD order entry out of range";
    }
    return "unknown error";
}

wq_error wq_module_load_file(const char* path, wq_module** module, wq_message* why) {
    // The output is cleared before any other check, so a caller that ignores the return code still
    // finds null.
    if (!module) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no place for the module");
    *module = nullptr;
    if (!path) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no file name");
    // The file host lives only for this call, while the load reads and closes the file.
    FileStreamHost files{};
    return load(file_stream_callbacks(files), path, module, why);
}

wq_error wq_module_load_memory(const void* data, size_t size, wq_module** module,
                               wq_message* why) {
    if (!module) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no place for the module");
    *module = nullptr;
    // A null pointer is accepted only for zero bytes. The loader then sees an empty stream and
    // reports its own reason.
    if (!data && size > 0) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no bytes");
    // In 64 bits: a 32-bit size_t cannot hold INT64_MAX.
    MemoryCursor start{static_cast<const uint8_t*>(data),
                       static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX)), 0};
    // A memory load has no file name, so the loader gets an empty one.
    return load(memory_stream_callbacks(start), "", module, why);
}

wq_error wq_module_load_stream(const wq_stream_callbacks* callbacks, const char* name,
                               wq_module** module, wq_message* why) {
    if (!module) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no place for the module");
    *module = nullptr;
    // All five callbacks are needed because the wrappers call them without checking. Only `user`
    // may be null.
    if (!callbacks || !callbacks->open || !callbacks->close || !callbacks->read ||
        !callbacks->seek || !callbacks->tell)
        return say(why, WQ_ERROR_INVALID_ARGUMENT, "a stream callback is missing");
    // The caller's table is const to us; the context is only ever read back as const.
    void* context = const_cast<wq_stream_callbacks*>(callbacks);
    return load(StreamCallbacks{context, caller_open, caller_close, caller_read, caller_seek, caller_tell, nullptr},
                name, module, why);
}

// A null module reads as 0.
int wq_module_ended_early(const wq_module* module) { return module && module->ended_early; }

void wq_module_free(wq_module* module) {
    if (!module) return;
    song_release(module->song);
    delete module;
}

// The getters return "" or 0 for a null module, so callers can print or loop without checking
// first.
const char* wq_module_name(const wq_module* module) { return module ? module->song->name : ""; }

const char* wq_module_tracker(const wq_module* module) {
    return module ? module->song->tracker_name : "";
}

int32_t wq_module_channel_count(const wq_module* module) {
    return module ? module->song->channel_count : 0;
}

int32_t wq_module_order_count(const wq_module* module) {
    return module ? module->song->song_length : 0;
}

int32_t wq_module_pattern_count(const wq_module* module) {
    return module ? module->song->file_pattern_count : 0;
}

int32_t wq_module_instrument_count(const wq_module* module) {
    return module ? module->song->instrument_count : 0;
}

const char* wq_module_instrument_name(const wq_module* module, int32_t instrument) {
    const Instrument* i = instrument_at(module, instrument);
    return i ? i->name : "";
}

int32_t wq_module_sample_count(const wq_module* module, int32_t instrument) {
    const Instrument* i = instrument_at(module, instrument);
    return i ? i->sample_count : 0;
}

const char* wq_module_sample_name(const wq_module* module, int32_t instrument, int32_t sample) {
    const Instrument* i = instrument_at(module, instrument);
    // A sample index outside the instrument's range gives "" like a bad instrument index.
    if (!i || sample < 0 || sample >= i->sample_count) return "";
    return i->samples[sample]->name;
}

wq_error wq_module_duration(const wq_module* module, wq_duration* duration) {
    if (!duration) return WQ_ERROR_INVALID_ARGUMENT;
    *duration = wq_duration{};
    if (!module) return WQ_ERROR_INVALID_ARGUMENT;
    // The length is stepped on the caller's thread, and its cost grows with the song.
    const SongLength length = song_length(module->song);
    duration->blocks = length.blocks;
    // Frames are derived from whole blocks, so the value is always a multiple of block_frames.
    duration->frames = length.blocks * block_frames;
    duration->seconds = length.seconds;
    // Set when the measure reports that the song did not return within its bounds.
    duration->capped = !length.returned;
    return WQ_OK;
}

wq_error wq_module_length(const wq_module* module, int32_t passes, wq_length* length) {
    // The caller's struct is prepared before the other checks, so it is cleared even when the
    // module or pass count is rejected.
    const size_t size = open_sized(length);
    if (size == 0 || !module || passes < 1) return WQ_ERROR_INVALID_ARGUMENT;
    // Passes below 1 are rejected above. Each further pass steps the song again, so the cost grows
    // with the pass count.
    const SongLength found = song_length_passes(module->song, passes);
    wq_length out{};
    out.passes = passes;
    out.blocks = found.blocks;
    out.frames = found.blocks * block_frames;
    out.seconds = found.seconds;
    out.end_frame = found.return_frame;
    out.capped = !found.returned;
    out.return_order = found.return_order;
    out.return_row = found.return_row;
    fill_sized(length, out, size);
    return WQ_OK;
}

wq_error wq_renderer_create(const wq_module* module, wq_renderer** renderer, wq_message* why) {
    if (!renderer) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no place for the renderer");
    *renderer = nullptr;
    if (!module) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no module");
    // Value-initialised, so the stored mute mask starts at 0 with every channel audible.
    auto* handle = new (std::nothrow) wq_renderer{};
    if (!handle) return say(why, WQ_ERROR_OUT_OF_MEMORY, "out of memory");
    const StartResult started = renderer_start(handle->renderer, module->song);
    if (!started.ok()) {
        // A renderer that failed to start is freed here, and `*renderer` stays null.
        delete handle;
        return say(why, started, from_start_error);
    }
    *renderer = handle;
    return say_ok(why);
}

void wq_renderer_free(wq_renderer* renderer) { delete renderer; }

// Returns the frames written, which is fewer than asked when the renderer stops returning frames,
// or a negated code.
int64_t wq_renderer_read_s16(wq_renderer* renderer, int16_t* out, int64_t frames) {
    return read_frames<int16_t, renderer_read_pcm16>(renderer, out, frames);
}

int64_t wq_renderer_read_float(wq_renderer* renderer, float* out, int64_t frames) {
    const int64_t done = read_frames<float, renderer_read_float>(renderer, out, frames);
    // The mix is in 16-bit units; full scale 1.0 is a power-of-two step, so exact both ways.
    for (int64_t i = 0; i < done * 2; ++i) out[i] *= 1.0f / 32768.0f;
    return done;
}

wq_error wq_renderer_position(const wq_renderer* renderer, wq_position* position) {
    if (!position) return WQ_ERROR_INVALID_ARGUMENT;
    *position = wq_position{};
    if (!renderer) return WQ_ERROR_INVALID_ARGUMENT;
    const RenderPosition at = renderer_position(renderer->renderer);
    *position = wq_position{at.order, at.row, at.block, static_cast<double>(at.frame) / mix_rate};
    return WQ_OK;
}

wq_error wq_renderer_seek_order_row(wq_renderer* renderer, int32_t order, int32_t row) {
    if (!renderer) return WQ_ERROR_INVALID_ARGUMENT;
    if (!renderer_seek_row(renderer->renderer, order, row)) return WQ_ERROR_OUT_OF_RANGE;
    // The seek renews the playback record, so the handle's own mask is put back on it.
    renderer->renderer.playback.muted_channels = renderer->muted;
    return WQ_OK;
}

wq_error wq_renderer_seek_seconds(wq_renderer* renderer, double seconds) {
    // NaN is rejected explicitly because every comparison with NaN is false and would pass the
    // range checks below.
    if (!renderer || std::isnan(seconds) || seconds < 0) return WQ_ERROR_INVALID_ARGUMENT;
    // Seeking steps the song's ticks: the cost grows with the target, so it is bounded like
    // a pass is.
    if (seconds > static_cast<double>(song_length_cap_blocks) * seconds_per_block)
        return WQ_ERROR_OUT_OF_RANGE;
    renderer_seek_time(renderer->renderer, seconds);
    renderer->renderer.playback.muted_channels = renderer->muted;
    return WQ_OK;
}

// The renderer has no pause or end, so `paused` and `ended` keep the zero they were cleared to.
wq_error wq_renderer_status(const wq_renderer* renderer, wq_status* status) {
    const size_t size = open_sized(status);
    if (size == 0 || !renderer) return WQ_ERROR_INVALID_ARGUMENT;
    const Renderer& r = renderer->renderer;
    const RenderPosition at = renderer_position(r);
    wq_status out{};
    out.order = at.order;
    out.row = at.row;
    out.pattern = pattern_of(r.playback.song, at.order);
    // After a row seek the playback stands before the row sought, which starts at its tick 0.
    const bool at_row = r.playback.order == at.order && r.playback.row == at.row;
    out.tick = at_row ? r.playback.tick_run : 0;
    out.speed = r.playback.speed;
    out.bpm = r.playback.bpm;
    out.block = at.block;
    out.frame = at.frame;
    out.seconds = static_cast<double>(at.frame) / mix_rate;
    out.muted = renderer->muted;
    fill_sized(status, out, size);
    return WQ_OK;
}

wq_error wq_renderer_set_muted(wq_renderer* renderer, uint32_t channels) {
    if (!renderer) return WQ_ERROR_INVALID_ARGUMENT;
    renderer->muted = channels;
    // Both copies are set: the playback's copy is the one the mix reads, and the handle's copy
    // survives seeks.
    renderer->renderer.playback.muted_channels = channels;
    return WQ_OK;
}

wq_error wq_renderer_solo(wq_renderer* renderer, int32_t channel) {
    if (!renderer) return WQ_ERROR_INVALID_ARGUMENT;
    // Only the upper bound is checked. A negative channel reaches solo_mask and unmutes
    // everything.
    if (channel >= renderer->renderer.playback.song->channel_count) return WQ_ERROR_OUT_OF_RANGE;
    return wq_renderer_set_muted(renderer, solo_mask(renderer->renderer.playback.song, channel));
}

uint32_t wq_renderer_muted(const wq_renderer* renderer) { return renderer ? renderer->muted : 0; }

wq_error wq_renderer_channel(const wq_renderer* renderer, int32_t channel, wq_channel* state) {
    const size_t size = open_sized(state);
    if (size == 0 || !renderer) return WQ_ERROR_INVALID_ARGUMENT;
    const Playback& play = renderer->renderer.playback;
    if (channel < 0 || channel >= play.song->channel_count) return WQ_ERROR_OUT_OF_RANGE;
    // The renderer measures no channel levels, so 0 is passed. The muted bit is that channel's bit
    // of the mask, for example mask 0b0100 with channel 2 gives 1.
    fill_sized(state, to_c_channel(channel_view(play, channel), 0, renderer->muted >> channel & 1), size);
    return WQ_OK;
}

int32_t wq_renderer_read_events(wq_renderer* renderer, wq_event* events, int32_t capacity, size_t event_size) {
    if (!renderer) return -WQ_ERROR_INVALID_ARGUMENT;
    return read_events<Renderer, renderer_read_events>(renderer->renderer, events, capacity, event_size);
}

int64_t wq_renderer_events_lost(const wq_renderer* renderer) {
    return renderer ? renderer_events_lost(renderer->renderer) : 0;
}

wq_error wq_player_start(const wq_module* module, wq_player** player, wq_message* why) {
    if (!player) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no place for the player");
    *player = nullptr;
    if (!module) return say(why, WQ_ERROR_INVALID_ARGUMENT, "no module");
    Player* created = player_create();
    if (!created) return say(why, WQ_ERROR_OUT_OF_MEMORY, "out of memory");
    // Channel levels from the first block on, so that the blocks of the prefill have theirs
    // too (the measure reads the samples, never the sound).
    player_set_levels(*created, true);
    const StartResult started = player_start(*created, module->song);
    if (!started.ok()) {
        // The player could not start, so it is destroyed here. Nothing reaches the caller.
        player_destroy(created);
        return say(why, started, from_start_error);
    }
    auto* handle = new (std::nothrow) wq_player{created};
    if (!handle) {
        // The player has already started, so it is destroyed if its handle cannot be made.
        player_destroy(created);
        return say(why, WQ_ERROR_OUT_OF_MEMORY, "out of memory");
    }
    *player = handle;
    return say_ok(why);
}

void wq_player_free(wq_player* player) {
    if (!player) return;
    player_destroy(player->player);
    delete player;
}

wq_error wq_player_position(const wq_player* player, wq_position* position) {
    if (!position) return WQ_ERROR_INVALID_ARGUMENT;
    *position = wq_position{};
    if (!player) return WQ_ERROR_INVALID_ARGUMENT;
    const PlayerPosition at = player_position(*player->player);
    *position = wq_position{at.order, at.row, at.block, static_cast<double>(at.block) * seconds_per_block};
    return WQ_OK;
}

wq_error wq_player_set_latency(wq_player* player, int32_t frames) {
    // A negative latency is rejected. Any other value is passed to the player as is.
    if (!player || frames < 0) return WQ_ERROR_INVALID_ARGUMENT;
    player_set_latency_frames(*player->player, frames);
    return WQ_OK;
}

// Fills the caller's size-tagged wq_heard with the heard position from player_heard and the
// latency values the player reports.
wq_error wq_player_heard(const wq_player* player, wq_heard* heard) {
    const size_t size = open_sized(heard);
    if (size == 0 || !player) return WQ_ERROR_INVALID_ARGUMENT;
    const PlayerHeard at = player_heard(*player->player);
    wq_heard out{};
    out.order = at.order;
    out.row = at.row;
    out.tick = at.tick;
    out.frame = at.frame;
    out.seconds = at.seconds;
    out.paused = at.paused;
    out.latency_frames = player_latency_frames(*player->player);
    out.output_latency_frames = player_output_latency_frames(*player->player);
    fill_sized(heard, out, size);
    return WQ_OK;
}

int32_t wq_player_read_events(wq_player* player, wq_event* events, int32_t capacity, size_t event_size) {
    if (!player) return -WQ_ERROR_INVALID_ARGUMENT;
    return read_events<Player, player_read_events>(*player->player, events, capacity, event_size);
}

int64_t wq_player_events_lost(const wq_player* player) {
    return player ? player_events_lost(*player->player) : 0;
}

wq_error wq_player_set_paused(wq_player* player, int paused) {
    if (!player) return WQ_ERROR_INVALID_ARGUMENT;
    player_set_paused(*player->player, paused != 0);
    return WQ_OK;
}

wq_error wq_player_seek_order_row(wq_player* player, int32_t order, int32_t row) {
    if (!player) return WQ_ERROR_INVALID_ARGUMENT;
    // Only one seek may be pending at a time. Another request gets WQ_ERROR_BUSY, and the caller
    // retries later.
    if (player_seek_pending(*player->player)) return WQ_ERROR_BUSY;
    return player_seek_row(*player->player, order, row) ? WQ_OK : WQ_ERROR_OUT_OF_RANGE;
}

wq_error wq_player_seek_seconds(wq_player* player, double seconds) {
    if (!player || std::isnan(seconds) || seconds < 0) return WQ_ERROR_INVALID_ARGUMENT;
    // The same bound as the renderer's time seek, checked before the busy test so that an
    // out-of-range time never reports BUSY.
    if (seconds > static_cast<double>(song_length_cap_blocks) * seconds_per_block) return WQ_ERROR_OUT_OF_RANGE;
    if (player_seek_pending(*player->player)) return WQ_ERROR_BUSY;
    // A false result from the player's time seek is reported as out of memory.
    return player_seek_time(*player->player, seconds) ? WQ_OK : WQ_ERROR_OUT_OF_MEMORY;
}

wq_error wq_player_set_repeat(wq_player* player, int32_t repeat) {
    // -1 means no end block at all. For example, repeat 2 asks for an end after three passes.
    if (!player || repeat < -1) return WQ_ERROR_INVALID_ARGUMENT;
    int64_t end = -1;
    if (repeat >= 0) {
        // The passes are stepped here, on the caller's thread, as the duration is.
        const SongLength length = song_length_passes(player_song(*player->player), repeat + 1);
        // When the song does not return within the measured passes, the end stays -1 and play does
        // not stop at an end block.
        if (length.returned) end = length.blocks;
    }
    player_set_end_block(*player->player, end);
    return WQ_OK;
}

wq_error wq_player_set_muted(wq_player* player, uint32_t channels) {
    if (!player) return WQ_ERROR_INVALID_ARGUMENT;
    player_set_muted_channels(*player->player, channels);
    return WQ_OK;
}

wq_error wq_player_solo(wq_player* player, int32_t channel) {
    if (!player) return WQ_ERROR_INVALID_ARGUMENT;
    const Song* song = player_song(*player->player);
    // A player without a song is rejected here before its channel count is read.
    if (!song) return WQ_ERROR_INVALID_ARGUMENT;
    if (channel >= song->channel_count) return WQ_ERROR_OUT_OF_RANGE;
    return wq_player_set_muted(player, solo_mask(song, channel));
}

uint32_t wq_player_muted(const wq_player* player) { return player ? player_muted_channels(*player->player) : 0; }

wq_error wq_player_status(const wq_player* player, wq_status* status) {
    const size_t size = open_sized(status);
    if (size == 0 || !player) return WQ_ERROR_INVALID_ARGUMENT;
    const Player& p = *player->player;
    // The order, row, tick, frame, seconds, pause and end come from what is being heard. Speed,
    // bpm and the block come from the mixer's status.
    const PlayerHeard heard = player_heard(p);
    const PlayerStatus block = player_status(p);
    wq_status out{};
    out.order = heard.order;
    out.row = heard.row;
    out.pattern = pattern_of(player_song(p), heard.order);
    out.tick = heard.tick;
    out.speed = block.speed;
    out.bpm = block.bpm;
    out.paused = heard.paused;
    out.block = block.song_block;
    out.frame = heard.frame;
    out.seconds = heard.seconds;
    out.muted = player_muted_channels(p);
    out.ended = heard.ended;
    fill_sized(status, out, size);
    return WQ_OK;
}

wq_error wq_player_channel(const wq_player* player, int32_t channel, wq_channel* state) {
    const size_t size = open_sized(state);
    if (size == 0 || !player) return WQ_ERROR_INVALID_ARGUMENT;
    const Player& p = *player->player;
    if (!player_song(p)) return WQ_ERROR_INVALID_ARGUMENT;
    if (channel < 0 || channel >= player_song(p)->channel_count) return WQ_ERROR_OUT_OF_RANGE;
    const PlayerStatus block = player_status(p);
    // The channel's view and its measured level both come from the same status snapshot, taken
    // after the range check.
    fill_sized(state, to_c_channel(block.channels[channel], block.levels[channel], player_muted_channels(p) >> channel & 1),
               size);
    return WQ_OK;
}

}  // extern "C"
