// The output device on SDL2's audio callback. SDL converts to whatever the hardware wants;
// the callback always sees 44100 Hz, signed 16-bit, stereo.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

SDL_AudioDeviceID device = 0;
// Set under the device lock; the callback runs with that lock held.
const uint8_t* ring_bytes = nullptr;
uint32_t ring_size = 0;
uint32_t read_offset = 0;   // the callback's place in the ring, 0..ring_size - 1
// Bytes played, wrapping at 2^32. Written by the callback with release: its reads of the
// ring happen before the mixer's refill of what it has read.
std::atomic<uint32_t> played{0};
// Blocks the mixer has written, stored with release after each one: the callback acquires
// it before reading, so every write it reads happened before.
std::atomic<uint32_t> written{0};

void sdl_callback(void*, Uint8* stream, int len) {
    uint32_t left = static_cast<uint32_t>(len);
    if (!ring_bytes || ring_size == 0) {
        std::memset(stream, 0, left);
        return;
    }
    written.load(std::memory_order_acquire);
    // The ring loops on its own; the count only reports, wrapping where it will.
    uint32_t offset = read_offset;
    while (left > 0) {
        uint32_t piece = ring_size - offset;
        if (piece > left) piece = left;
        std::memcpy(stream, ring_bytes + offset, piece);
        stream += piece;
        left -= piece;
        offset += piece;
        if (offset == ring_size) offset = 0;
    }
    read_offset = offset;
    const uint32_t count = played.load(std::memory_order_relaxed) + static_cast<uint32_t>(len);
    played.store(count, std::memory_order_release);
}

// SDL's words for the last failed open, kept before anything else can change them.
char open_error_text[256] = "";

bool sdl_open_failed(const char* why) {
    std::snprintf(open_error_text, sizeof open_error_text, "%s", why);
    return false;
}

const char* sdl_open_error() { return open_error_text; }

bool sdl_open() {
    // One device per process: a second player gets a reason instead of the first's ring.
    if (device != 0) return sdl_open_failed("the output is in use by another player");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_open_failed(SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // a power of two keeps the dummy driver at real-time pace
    want.callback = sdl_callback;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts from exactly this format to the hardware's.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        sdl_open_failed(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void sdl_play_loop(const int16_t* ring, uint32_t bytes) {
    if (device == 0) return;
    SDL_LockAudioDevice(device);
    ring_bytes = reinterpret_cast<const uint8_t*>(ring);
    ring_size = bytes & ~3u;
    read_offset = 0;
    played.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

bool sdl_position(uint32_t* bytes) {
    if (device == 0) return false;
    *bytes = played.load(std::memory_order_acquire);
    return true;
}

void sdl_reset() {
    if (device == 0) return;
    SDL_PauseAudioDevice(device, 1);
    SDL_LockAudioDevice(device);
    ring_bytes = nullptr;
    ring_size = 0;
    read_offset = 0;
    SDL_UnlockAudioDevice(device);
}

void sdl_close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    ring_bytes = nullptr;
    ring_size = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void sdl_ring_written() {
    written.store(written.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void sdl_poll_wait() { platform_sleep_ms(5); }

// The 5 ms wait ends by itself soon enough.
void sdl_wake() {}

const AudioOutput sdl_output = {sdl_open,      sdl_play_loop, sdl_position,
                                sdl_ring_written, sdl_reset, sdl_close,
                                sdl_poll_wait, sdl_wake,      platform_thread_raise_priority,
                                nullptr,       sdl_open_error};

}  // namespace

const AudioOutput* platform_audio_device() { return &sdl_output; }

bool platform_audio_choose_driver(const char* name) { return SDL_setenv("SDL_AUDIODRIVER", name, 1) == 0; }
