// The sound output of a build without a display and sound backend (WQ_HEADLESS): there is
// no device, so opening always fails and the player refuses to start live playback.
// Offline rendering (xmrender) never opens an output; this only completes the player
// library, whose live path names the platform's output.
#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

// No open succeeds, so the calls that take a device only meet the silent stand-in's null.
OutputResult none_open(void*, void**) { return result_failed(OutputError::no_device, "this build has no sound output"); }
void none_play_loop(void*, const int16_t*, uint32_t) {}
bool none_position(void*, uint32_t*) { return false; }
void none_nothing(void*) {}
void none_poll_wait(void*) { platform_sleep_ms(5); }
void none_raise_priority(void*) { platform_thread_raise_priority(); }

const AudioOutput none_output = {
    .context = nullptr,
    .open = none_open,
    .play_loop = none_play_loop,
    .position = none_position,
    .ring_written = none_nothing,
    .reset = none_nothing,
    .close = none_nothing,
    .poll_wait = none_poll_wait,
    .wake = none_nothing,
    .raise_priority = none_raise_priority,
    .drive_poll = nullptr,
    .latency_frames = nullptr,
};

}   // namespace

const AudioOutput* platform_audio_device() { return &none_output; }

bool platform_audio_choose_driver(const char*) { return false; }
