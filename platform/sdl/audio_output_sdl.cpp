// The output device on SDL2's audio callback. SDL converts to whatever the hardware wants;
// the callback always sees 44100 Hz, signed 16-bit, stereo. Each open is a device of SDL's
// own (SDL_OpenAudioDevice), so several players each play theirs; SDL counts the audio
// subsystem's users, one per device open.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

struct SdlDevice {
    SDL_AudioDeviceID id = 0;
    // Set under the device lock; the callback runs with that lock held.
    const uint8_t* ring_bytes = nullptr;
    uint32_t ring_size = 0;
    uint32_t read_offset = 0;   // the callback's place in the ring, 0..ring_size - 1
    // Bytes played, wrapping at 2^32. Written by the callback with release: its reads of
    // the ring happen before the mixer's refill of what it has read.
    std::atomic<uint32_t> played{0};
    // Blocks the mixer has written, stored with release after each one: the callback
    // acquires it before reading, so every write it reads happened before.
    std::atomic<uint32_t> written{0};
    // Frames of SDL's own buffer, taken from the ring ahead of the hardware.
    int32_t buffer_frames = 0;
};

SdlDevice& sdl(void* device) { return *static_cast<SdlDevice*>(device); }

void sdl_callback(void* userdata, Uint8* stream, int len) {
    SdlDevice& d = sdl(userdata);
    uint32_t left = static_cast<uint32_t>(len);
    if (!d.ring_bytes || d.ring_size == 0) {
        std::memset(stream, 0, left);
        return;
    }
    d.written.load(std::memory_order_acquire);
    // The ring loops on its own; the count only reports, wrapping where it will.
    uint32_t offset = d.read_offset;
    while (left > 0) {
        uint32_t piece = d.ring_size - offset;
        if (piece > left) piece = left;
        std::memcpy(stream, d.ring_bytes + offset, piece);
        stream += piece;
        left -= piece;
        offset += piece;
        if (offset == d.ring_size) offset = 0;
    }
    d.read_offset = offset;
    const uint32_t count = d.played.load(std::memory_order_relaxed) + static_cast<uint32_t>(len);
    d.played.store(count, std::memory_order_release);
}

// SDL's words, taken before anything else can change them.
OutputResult sdl_open_failed() { return result_failed(OutputError::no_device, SDL_GetError()); }

OutputResult sdl_open(void*, void** device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_open_failed();
    auto* d = new (std::nothrow) SdlDevice;
    if (!d) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return result_failed(OutputError::no_device, "out of memory");
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // a power of two keeps the dummy driver at real-time pace
    want.callback = sdl_callback;
    want.userdata = d;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts from exactly this format to the hardware's.
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d->id == 0) {
        const OutputResult failed = sdl_open_failed();
        delete d;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failed;
    }
    d->buffer_frames = have.samples;
    *device = d;
    return result_ok<OutputError>();
}

void sdl_play_loop(void* device, const int16_t* ring, uint32_t bytes) {
    SdlDevice& d = sdl(device);
    SDL_LockAudioDevice(d.id);
    d.ring_bytes = reinterpret_cast<const uint8_t*>(ring);
    d.ring_size = bytes & ~3u;
    d.read_offset = 0;
    d.played.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(d.id);
    SDL_PauseAudioDevice(d.id, 0);
}

bool sdl_position(void* device, uint32_t* bytes) {
    *bytes = sdl(device).played.load(std::memory_order_acquire);
    return true;
}

void sdl_reset(void* device) {
    SdlDevice& d = sdl(device);
    SDL_PauseAudioDevice(d.id, 1);
    SDL_LockAudioDevice(d.id);
    d.ring_bytes = nullptr;
    d.ring_size = 0;
    d.read_offset = 0;
    SDL_UnlockAudioDevice(d.id);
}

// Once SDL_CloseAudioDevice returns, the callback no longer runs.
void sdl_close(void* device) {
    SDL_CloseAudioDevice(sdl(device).id);
    delete &sdl(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void sdl_ring_written(void* device) {
    std::atomic<uint32_t>& written = sdl(device).written;
    written.store(written.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

int32_t sdl_latency_frames(void* device) { return sdl(device).buffer_frames; }

void sdl_poll_wait(void*) { platform_sleep_ms(5); }

// The 5 ms wait ends by itself soon enough.
void sdl_wake(void*) {}

void sdl_raise_priority(void*) { platform_thread_raise_priority(); }

const AudioOutput sdl_output = {
    .context = nullptr,
    .open = sdl_open,
    .play_loop = sdl_play_loop,
    .position = sdl_position,
    .ring_written = sdl_ring_written,
    .reset = sdl_reset,
    .close = sdl_close,
    .poll_wait = sdl_poll_wait,
    .wake = sdl_wake,
    .raise_priority = sdl_raise_priority,
    .drive_poll = nullptr,
    .latency_frames = sdl_latency_frames,
};

}  // namespace

const AudioOutput* platform_audio_device() { return &sdl_output; }

bool platform_audio_choose_driver(const char* name) { return SDL_setenv("SDL_AUDIODRIVER", name, 1) == 0; }
