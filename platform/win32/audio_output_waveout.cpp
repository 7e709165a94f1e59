// The output device on the Windows waveform audio API: the whole ring is one buffer that
// the device plays in a loop (begin and end of the loop on the same header, 0xFFFFFFFF
// turns, about 273 years at 2 s a turn), and the play position is the device's byte count
// since the buffer was written, a 32-bit value that wraps. Each open is a waveOut handle
// of its own, so several players each play theirs.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

struct WaveOutDevice {
    HWAVEOUT handle = nullptr;
    WAVEHDR header{};
    bool header_prepared = false;
};

WaveOutDevice& waveout(void* device) { return *static_cast<WaveOutDevice*>(device); }

OutputResult waveout_open(void*, void** device) {
    auto* d = new (std::nothrow) WaveOutDevice;
    if (!d) return result_failed(OutputError::no_device, "out of memory");
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 44100 * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&d->handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        delete d;
        char why[MAXERRORLENGTH + 32];
        if (waveOutGetErrorTextA(result, why, sizeof why) != MMSYSERR_NOERROR)
            std::snprintf(why, sizeof why, "waveOutOpen error %u", static_cast<unsigned>(result));
        return result_failed(OutputError::no_device, why);
    }
    *device = d;
    return result_ok<OutputError>();
}

void waveout_play_loop(void* device, const int16_t* ring, uint32_t bytes) {
    WaveOutDevice& d = waveout(device);
    d.header = WAVEHDR{};
    d.header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(ring));
    d.header.dwBufferLength = bytes;
    d.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    d.header.dwLoops = 0xFFFFFFFF;
    if (waveOutPrepareHeader(d.handle, &d.header, sizeof d.header) != MMSYSERR_NOERROR) return;
    d.header_prepared = true;
    waveOutWrite(d.handle, &d.header, sizeof d.header);
}

bool waveout_position(void* device, uint32_t* bytes) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(waveout(device).handle, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    // A driver may answer in another unit; then there is no byte count to report.
    if (time.wType != TIME_BYTES) return false;
    *bytes = time.u.cb;
    // The device's reads up to this count are over before the caller writes there again.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

// The system's audio engine reads the ring on its own schedule, two seconds after this
// write at the earliest; the fence keeps the block's stores from being put off past it.
void waveout_ring_written(void*) { std::atomic_thread_fence(std::memory_order_release); }

// Stopping returns the buffer to us; only then may it be unprepared and freed.
void waveout_reset(void* device) {
    WaveOutDevice& d = waveout(device);
    waveOutReset(d.handle);
    if (d.header_prepared) {
        waveOutUnprepareHeader(d.handle, &d.header, sizeof d.header);
        d.header_prepared = false;
    }
}

void waveout_close(void* device) {
    waveout_reset(device);
    waveOutClose(waveout(device).handle);
    delete &waveout(device);
}

void waveout_poll_wait(void*) { platform_sleep_ms(5); }

// The 5 ms wait ends by itself soon enough.
void waveout_wake(void*) {}

void waveout_raise_priority(void*) { platform_thread_raise_priority(); }

// No drive_poll: the player polls on a thread of its own.
const AudioOutput waveout_output = {.context = nullptr,
                                    .open = waveout_open,
                                    .play_loop = waveout_play_loop,
                                    .position = waveout_position,
                                    .ring_written = waveout_ring_written,
                                    .reset = waveout_reset,
                                    .close = waveout_close,
                                    .poll_wait = waveout_poll_wait,
                                    .wake = waveout_wake,
                                    .raise_priority = waveout_raise_priority,
                                    .drive_poll = nullptr,
                                    // The position is the one the device has played.
                                    .latency_frames = nullptr};

}  // namespace

const AudioOutput* platform_audio_device() { return &waveout_output; }

bool platform_audio_choose_driver(const char*) { return false; }
