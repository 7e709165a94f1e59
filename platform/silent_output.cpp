// The platform's output with a silent stand-in for a device that does not open: the
// slideshow's pictures follow the song's position, and without sound that position must
// still move, at the pace it would have had. Each open is a record of its own, holding the
// device it opened or, when it went silent, its clock; the stand-in passes every call on to
// its device and replaces only the open and the position while silent.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audio_output.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process's choice (the slideshow's), and the words of the last open that went silent
// while any silent one is open, for the slideshow's message. Only opens and closes touch
// the reason, never the mixer thread.
std::atomic<bool> silence_allowed{false};
std::mutex reason_lock;
int silent_open = 0;
char silent_reason[result_text_size] = "";

struct StandInDevice {
    void* device;               // the device's own record; null while silent
    Clock::time_point start;    // silent: when play_loop started the count
    // Silent on a platform without threads: the poll handed to the platform's frame loop.
    void* driven_context;
};

const AudioOutput* device() { return platform_audio_device(); }
StandInDevice& stand_in(void* d) { return *static_cast<StandInDevice*>(d); }

OutputResult fallback_open(void*, void** opened) {
    void* inner = nullptr;
    OutputResult result = device()->open(device()->context, &inner);
    if (!result.ok() && !silence_allowed.load()) return result;
    auto* d = new (std::nothrow) StandInDevice{inner, Clock::time_point{}, nullptr};
    if (!d) {
        if (result.ok()) device()->close(inner);
        return result_failed(OutputError::no_device, "out of memory");
    }
    if (!result.ok()) {
        std::lock_guard<std::mutex> hold(reason_lock);
        const char* why = result.text;
        std::snprintf(silent_reason, sizeof silent_reason, "%s", *why ? why : "no reason given");
        // The reason goes inside a sentence of ours: SDL ends some of its own with a full stop.
        size_t length = std::strlen(silent_reason);
        while (length > 0 && (silent_reason[length - 1] == '.' || silent_reason[length - 1] == '\n'))
            silent_reason[--length] = '\0';
        ++silent_open;
    }
    *opened = d;
    return result_ok<OutputError>();
}

void fallback_play_loop(void* d, const int16_t* ring, uint32_t bytes) {
    StandInDevice& s = stand_in(d);
    if (s.device)
        device()->play_loop(s.device, ring, bytes);
    else
        s.start = Clock::now();
}

// 4 bytes a frame at 44100 frames a second since play_loop; whole seconds and the rest
// apart, so that no product overflows however long the show runs.
bool fallback_position(void* d, uint32_t* bytes) {
    StandInDevice& s = stand_in(d);
    if (s.device) return device()->position(s.device, bytes);
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.start).count();
    const uint64_t frames = uint64_t(ns / 1000000000) * 44100 + uint64_t(ns % 1000000000) * 44100 / 1000000000;
    *bytes = static_cast<uint32_t>(frames * 4);
    return true;
}

void fallback_ring_written(void* d) {
    if (stand_in(d).device) device()->ring_written(stand_in(d).device);
}

void fallback_reset(void* d) {
    StandInDevice& s = stand_in(d);
    if (s.device) {
        device()->reset(s.device);
    } else if (s.driven_context) {
        device()->drive_poll(nullptr, nullptr, s.driven_context);
        s.driven_context = nullptr;
    }
}

void fallback_close(void* d) {
    StandInDevice* s = &stand_in(d);
    if (s->device) {
        device()->close(s->device);
    } else {
        fallback_reset(d);
        std::lock_guard<std::mutex> hold(reason_lock);
        --silent_open;
    }
    delete s;
}

void fallback_poll_wait(void* d) { device()->poll_wait(stand_in(d).device); }
void fallback_wake(void* d) { device()->wake(stand_in(d).device); }
void fallback_raise_priority(void* d) { device()->raise_priority(stand_in(d).device); }

// A platform without threads drives the poll the same way with or without sound (the web's
// frame loop polls a silent one).
bool fallback_drive_poll(void* d, int32_t (*poll)(void*), void* context) {
    StandInDevice& s = stand_in(d);
    if (!device()->drive_poll || !device()->drive_poll(s.device, poll, context)) return false;
    if (!s.device) s.driven_context = context;
    return true;
}

// The silent stand-in's count is the clock's: nothing lies between it and the ear.
int32_t fallback_latency_frames(void* d) {
    StandInDevice& s = stand_in(d);
    if (!s.device || !device()->latency_frames) return 0;
    return device()->latency_frames(s.device);
}

const AudioOutput fallback_output = {
    .context = nullptr,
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
    .latency_frames = fallback_latency_frames,
};

}  // namespace

const AudioOutput* platform_audio_output() { return &fallback_output; }

void platform_audio_output_allow_silence(bool allow) { silence_allowed.store(allow); }

const char* platform_audio_output_silent_reason() {
    std::lock_guard<std::mutex> hold(reason_lock);
    return silent_open > 0 ? silent_reason : nullptr;
}
