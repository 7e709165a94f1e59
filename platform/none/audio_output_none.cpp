// The sound output of a build without a display and sound backend (WQ_HEADLESS): there is
// no device, so opening always fails and the player refuses to start live playback.
// Offline rendering (xmrender) never opens an output; this only completes the player
// library, whose live path names the platform's output.
#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

bool none_open() { return false; }
void none_play_loop(const int16_t*, uint32_t) {}
bool none_position(uint32_t*) { return false; }
void none_nothing() {}
void none_poll_wait() { platform_sleep_ms(5); }

const char* none_open_error() { return "this build has no sound output"; }

const AudioOutput none_output = {
    .open = none_open,
    .play_loop = none_play_loop,
    .position = none_position,
    .ring_written = none_nothing,
    .reset = none_nothing,
    .close = none_nothing,
    .poll_wait = none_poll_wait,
    .wake = none_nothing,
    .raise_priority = platform_thread_raise_priority,
    .drive_poll = nullptr,
    .open_error = none_open_error,
};

}   // namespace

const AudioOutput* platform_audio_device() { return &none_output; }

bool platform_audio_choose_driver(const char*) { return false; }
