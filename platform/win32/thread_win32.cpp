// Threads on Win32: CreateThread, time-critical priority, Sleep.
#include <windows.h>

#include <cfenv>
#include <cstdint>
#include <new>

#include "platform/thread.h"

static_assert(sizeof(HANDLE) <= sizeof(uintptr_t), "a HANDLE must fit the handle");

namespace {

struct ThreadStart {
    PlatformThreadEntry entry;
    void* arg;
    // The creator's floating-point settings. A thread from CreateThread starts with the x87
    // unit at 53-bit precision while the program's main thread runs at 64 bits; the pow and
    // sin of the C library use that unit, so the mixer thread takes the main thread's
    // settings and computes exactly what an offline render on the main thread computes.
    std::fenv_t environment;
};

// Windows promises only 4-byte stack alignment to a 32-bit thread entry; SSE spills need 16.
__attribute__((force_align_arg_pointer)) DWORD WINAPI thread_trampoline(LPVOID parameter) {
    ThreadStart* start = static_cast<ThreadStart*>(parameter);
    const PlatformThreadEntry entry = start->entry;
    void* const arg = start->arg;
    std::fesetenv(&start->environment);
    delete start;
    entry(arg);
    return 0;
}

// SetThreadDescription exists from Windows 10 on: looked up, so that older systems run too.
void thread_set_name(HANDLE thread, const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel || !name) return;
    const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (!set_description) return;
    wchar_t wide[16] = {};
    for (int i = 0; i < 15 && name[i]; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    set_description(thread, wide);
}

}  // namespace

bool platform_thread_create(PlatformThread* thread, PlatformThreadEntry entry, void* arg,
                            const char* name) {
    thread->handle = 0;
    thread->valid = false;
    ThreadStart* start = new (std::nothrow) ThreadStart{entry, arg, {}};
    if (!start) return false;
    std::fegetenv(&start->environment);
    const HANDLE handle = CreateThread(nullptr, 0, thread_trampoline, start, 0, nullptr);
    if (!handle) {
        delete start;
        return false;
    }
    thread_set_name(handle, name);
    thread->handle = reinterpret_cast<uintptr_t>(handle);
    thread->valid = true;
    return true;
}

void platform_thread_join(PlatformThread* thread) {
    if (!thread->valid) return;
    const HANDLE handle = reinterpret_cast<HANDLE>(thread->handle);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    thread->valid = false;
    thread->handle = 0;
}

void platform_thread_raise_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

void platform_sleep_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }
