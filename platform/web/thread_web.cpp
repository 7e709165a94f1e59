// Threads in a browser page: none. A page that is not cross-origin isolated has no shared
// memory, so it cannot run threads at all; the player learns this from the audio output
// (drive_poll) and never asks for one. Creation fails, so that nothing waits for a thread
// that cannot run.
#include <emscripten.h>

#include "platform/thread.h"

bool platform_thread_create(PlatformThread* thread, PlatformThreadEntry, void*, const char*) {
    thread->handle = 0;
    thread->valid = false;
    return false;
}

void platform_thread_join(PlatformThread* thread) {
    thread->valid = false;
    thread->handle = 0;
}

void platform_thread_raise_priority() {}

// Nothing else could run meanwhile, so a wait is a busy one; only a thread, which never
// exists here, would be waited for.
void platform_sleep_ms(int ms) {
    const double until = emscripten_get_now() + ms;
    while (emscripten_get_now() < until) {
    }
}
