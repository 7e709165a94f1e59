// The platform's output with a silent stand-in for a device that does not open: the
// slideshow's pictures follow the song's position, and without sound that position must
// still move, at the pace it would have had. Every backend's calls are safe on a device
// that never opened, so the stand-in passes them all on and replaces only the open and
// the position.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/audio_output.h"

namespace {

using Clock = std::chrono::steady_clock;

bool silence_allowed = false;
// Set by the open and read by the mixer thread, which the player starts after it.
bool silent = false;
Clock::time_point silent_start;
char silent_reason[256] = "";

const AudioOutput* device() { return platform_audio_device(); }

bool fallback_open() {
    silent = false;
    if (device()->open()) return true;
    if (!silence_allowed) return false;
    const char* why = device()->open_error ? device()->open_error() : nullptr;
    std::snprintf(silent_reason, sizeof silent_reason, "%s", why && *why ? why : "no reason given");
    // The reason goes inside a sentence of ours: SDL ends some of its own with a full stop.
    size_t length = std::strlen(silent_reason);
    while (length > 0 && (silent_reason[length - 1] == '.' || silent_reason[length - 1] == '\n'))
        silent_reason[--length] = '\0';
    silent = true;
    return true;
}

void fallback_play_loop(const int16_t* ring, uint32_t bytes) {
    if (silent) silent_start = Clock::now();
    device()->play_loop(ring, bytes);
}

// 4 bytes a frame at 44100 frames a second since play_loop; whole seconds and the rest
// apart, so that no product overflows however long the show runs.
bool fallback_position(uint32_t* bytes) {
    if (!silent) return device()->position(bytes);
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - silent_start).count();
    const uint64_t frames = uint64_t(ns / 1000000000) * 44100 + uint64_t(ns % 1000000000) * 44100 / 1000000000;
    *bytes = static_cast<uint32_t>(frames * 4);
    return true;
}

void fallback_ring_written() { device()->ring_written(); }
void fallback_reset() { device()->reset(); }

void fallback_close() {
    silent = false;
    device()->close();
}

void fallback_poll_wait() { device()->poll_wait(); }
void fallback_wake() { device()->wake(); }
void fallback_raise_priority() { device()->raise_priority(); }

// A platform without threads drives the poll the same way with or without sound (the web's
// frame loop polls too).
bool fallback_drive_poll(int32_t (*poll)(void*), void* context) {
    return device()->drive_poll && device()->drive_poll(poll, context);
}

const char* fallback_open_error() { return device()->open_error ? device()->open_error() : nullptr; }

const AudioOutput fallback_output = {
    .open = fallback_open,
    .play_loop = fallback_play_loop,
    .position = fallback_position,
    .ring_written = fallback_ring_written,
    .reset = fallback_reset,
    .close = fallback_close,
    .poll_wait = fallback_poll_wait,
    .wake = fallback_wake,
    .raise_priority = fallback_raise_priority,
    .drive_poll = fallback_drive_poll,
    .open_error = fallback_open_error,
};

}  // namespace

const AudioOutput* platform_audio_output() { return &fallback_output; }

void platform_audio_output_allow_silence(bool allow) { silence_allowed = allow; }

const char* platform_audio_output_silent_reason() { return silent ? silent_reason : nullptr; }
