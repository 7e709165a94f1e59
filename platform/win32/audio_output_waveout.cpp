// The output device on the Windows waveform audio API: the whole ring is one buffer that
// the device plays in a loop (begin and end of the loop on the same header, 0xFFFFFFFF
// turns, about 273 years at 2 s a turn), and the play position is the device's byte count
// since the buffer was written, a 32-bit value that wraps.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>

#include "platform/audio_output.h"
#include "platform/thread.h"

namespace {

HWAVEOUT device = nullptr;
WAVEHDR header;
bool header_prepared = false;

char open_error_text[MAXERRORLENGTH + 32] = "";

const char* waveout_open_error() { return open_error_text; }

bool waveout_open() {
    // One device per process: a second player gets a reason instead of the first's ring.
    if (device) {
        std::snprintf(open_error_text, sizeof open_error_text, "the output is in use by another player");
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 44100 * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        device = nullptr;
        if (waveOutGetErrorTextA(result, open_error_text, sizeof open_error_text) != MMSYSERR_NOERROR)
            std::snprintf(open_error_text, sizeof open_error_text, "waveOutOpen error %u",
                          static_cast<unsigned>(result));
        return false;
    }
    return true;
}

void waveout_play_loop(const int16_t* ring, uint32_t bytes) {
    if (!device) return;
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(ring));
    header.dwBufferLength = bytes;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFF;
    if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR) return;
    header_prepared = true;
    waveOutWrite(device, &header, sizeof header);
}

bool waveout_position(uint32_t* bytes) {
    if (!device) return false;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    // A driver may answer in another unit; then there is no byte count to report.
    if (time.wType != TIME_BYTES) return false;
    *bytes = time.u.cb;
    // The device's reads up to this count are over before the caller writes there again.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

// The system's audio engine reads the ring on its own schedule, two seconds after this
// write at the earliest; the fence keeps the block's stores from being put off past it.
void waveout_ring_written() { std::atomic_thread_fence(std::memory_order_release); }

// Stopping returns the buffer to us; only then may it be unprepared and freed.
void waveout_reset() {
    if (!device) return;
    waveOutReset(device);
    if (header_prepared) {
        waveOutUnprepareHeader(device, &header, sizeof header);
        header_prepared = false;
    }
}

void waveout_close() {
    if (!device) return;
    waveout_reset();
    waveOutClose(device);
    device = nullptr;
}

void waveout_poll_wait() { platform_sleep_ms(5); }

// The 5 ms wait ends by itself soon enough.
void waveout_wake() {}

// No drive_poll: the player polls on a thread of its own.
const AudioOutput waveout_output = {.open = waveout_open,
                                    .play_loop = waveout_play_loop,
                                    .position = waveout_position,
                                    .ring_written = waveout_ring_written,
                                    .reset = waveout_reset,
                                    .close = waveout_close,
                                    .poll_wait = waveout_poll_wait,
                                    .wake = waveout_wake,
                                    .raise_priority = platform_thread_raise_priority,
                                    .drive_poll = nullptr,
                                    .open_error = waveout_open_error};

}  // namespace

const AudioOutput* platform_audio_device() { return &waveout_output; }

bool platform_audio_choose_driver(const char*) { return false; }
