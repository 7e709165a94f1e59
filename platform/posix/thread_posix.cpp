/*
 * Threads, priority and sleeping on pthreads. A created thread's pthread_t is kept in the handle
 * word, and valid says whether it still needs a join; a join clears both, so a second join does
 * nothing.
 */
#include "platform/thread.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "pthread_t must fit the handle");

bool platform_thread_create(PlatformThread* thread, PlatformThreadEntry entry, void* arg,
                            const char* name) {
    thread->handle = 0;
    thread->valid = false;
    pthread_t id;
    // On failure the handle stays 0 and valid false, so a later join returns at once.
    if (pthread_create(&id, nullptr, entry, arg) != 0) return false;
    // A name that cannot be set is ignored.
    if (name) pthread_setname_np(id, name);
    thread->handle = static_cast<uintptr_t>(id);
    thread->valid = true;
    return true;
}

void platform_thread_join(PlatformThread* thread) {
    if (!thread->valid) return;
    pthread_join(static_cast<pthread_t>(thread->handle), nullptr);
    thread->valid = false;
    thread->handle = 0;
}

void platform_thread_raise_priority() {
    sched_param param{};
    // sched_get_priority_max gives -1 on error, hence the check before the real-time policy is
    // tried.
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    if (param.sched_priority >= 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return;
    // Not permitted: take the best nice value this process may use for this thread alone.
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    // Tries -20 first and stops at the first value accepted, never reaching 0.
    for (int nice = -20; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) return;
}

void platform_sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes for what
    // remains.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
