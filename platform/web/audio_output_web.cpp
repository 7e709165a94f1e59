// The output device in a browser: Web Audio at 44100 Hz, a ScriptProcessorNode reading the
// player's ring straight from the wasm heap (an AudioWorklet cannot reach wasm code in this
// Emscripten). The page has no threads: the player hands over its poll (drive_poll), and
// the audio callback runs it after every buffer, as soon as the played count has moved.
//
// State on the JavaScript side lives in Module.wqAudio; the page reads its
// framesConsumed, and context (the AudioContext, made once and kept, suspended while no show
// plays: a browser lets a page start or resume sound only on a user's gesture, and the
// page's start click calls open).
#include <emscripten.h>

#include <cstdint>

#include "platform/audio_output.h"
#include "platform/web/web_audio.h"

// A 1024-frame buffer (23 ms) keeps the reported position as fine as a block or two.
// 1 when open; otherwise why not: 0 no Web Audio, -1 no context made, -2 another rate.
EM_JS(int, web_audio_open, (), {
    var A = Module["wqAudio"] || (Module["wqAudio"] = {framesConsumed: 0});
    if (!A.context) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return 0;
        try {
            A.context = new Context({sampleRate: 44100});
        } catch (e) {
            return -1;
        }
    }
    if (A.context.sampleRate != 44100) return -2;
    if (A.context.state == "suspended") A.context.resume();
    A.ring = 0;
    A.size = 0;
    A.offset = 0;
    A.played = 0;
    A.node = A.context.createScriptProcessor(1024, 0, 2);
    A.node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0);
        var right = event.outputBuffer.getChannelData(1);
        var n = left.length;
        if (!A.ring || !A.size) {
            left.fill(0);
            right.fill(0);
            return;
        }
        // The ring loops on its own; the count only reports, wrapping at 2^32 where it will
        // (the player follows it by differences).
        var base = A.ring >>> 1, size = A.size, offset = A.offset, heap = HEAP16;
        for (var i = 0; i < n; i++) {
            var at = base + (offset >>> 1);
            left[i] = heap[at] / 32768;
            right[i] = heap[at + 1] / 32768;
            offset += 4;
            if (offset >= size) offset = 0;
        }
        A.offset = offset;
        A.played = (A.played + 4 * n) >>> 0;
        A.framesConsumed += n;
        Module["_wq_web_audio_callback"](A.played);
    };
    A.node.connect(A.context.destination);
    return 1;
});

EM_JS(void, web_audio_play_loop, (const int16_t* ring, uint32_t bytes), {
    var A = Module["wqAudio"];
    A.ring = ring;
    A.size = (bytes >>> 0) & ~3;
    A.offset = 0;
    A.played = 0;
});

EM_JS(void, web_audio_reset, (), {
    var A = Module["wqAudio"];
    A.ring = 0;
    A.size = 0;
});

EM_JS(void, web_audio_close, (), {
    var A = Module["wqAudio"];
    if (A.node) {
        A.node.onaudioprocess = null;
        A.node.disconnect();
        A.node = null;
    }
    // Idle until the next open, which comes with the user's next click.
    if (A.context && A.context.state == "running") A.context.suspend();
});

namespace {

bool device_open = false;
int32_t (*driven_poll)(void*) = nullptr;
void* driven_context = nullptr;
uint32_t played_bytes = 0;   // the count the last callback left, handed in by it

// The time the page spends in the player's poll, for the benchmark (bench/web_mixer_cpu.js):
// the whole, and apart the polls that filled blocks, each with its own time. The machine's
// other work can only add to a poll's time, so a benchmark takes the least of several plays
// poll by poll. A show longer than the list keeps only its totals.
constexpr int32_t max_timed_fills = 8192;
struct PollTimes {
    double all_ms = 0;                       // every poll
    double idle_ms = 0;                      // the polls that filled nothing
    int32_t fills = 0;                       // the polls that filled blocks, the first
                                             // max_timed_fills of them listed:
    double fill_ms[max_timed_fills] = {};
    int32_t fill_blocks[max_timed_fills] = {};
};
PollTimes poll_times;

const char* open_error_text = "";

bool web_open() {
    if (device_open) return true;
    const int result = web_audio_open();
    device_open = result == 1;
    open_error_text = result == 0    ? "this browser has no Web Audio"
                      : result == -1 ? "the browser made no audio context at 44100 Hz"
                      : result == -2 ? "the audio context runs at another rate than 44100 Hz"
                                     : "";
    return device_open;
}

const char* web_open_error() { return open_error_text; }

void web_play_loop(const int16_t* ring, uint32_t bytes) {
    if (!device_open) return;
    web_audio_play_loop(ring, bytes);
    played_bytes = 0;
}

bool web_position(uint32_t* bytes) {
    if (!device_open) return false;
    *bytes = played_bytes;
    return true;
}

void web_reset() {
    driven_poll = nullptr;
    if (device_open) web_audio_reset();
}

void web_close() {
    driven_poll = nullptr;
    if (device_open) web_audio_close();
    device_open = false;
}

// One thread: the poll that writes the ring and the callback that reads it never overlap.
void web_ring_written() {}

// Nobody waits here: the player starts no thread on this platform.
void web_poll_wait() {}
void web_wake() {}
void web_raise_priority() {}

bool web_drive_poll(int32_t (*poll)(void*), void* context) {
    driven_poll = poll;
    driven_context = context;
    return true;
}

void web_audio_run_poll() {
    if (!driven_poll) return;
    // Reading the clock costs about a microsecond here, as much as a poll that finds
    // nothing to fill: a back-to-back reading, taken every time, is the clock's own share.
    const double before = emscripten_get_now();
    const double start = emscripten_get_now();
    const int32_t filled = driven_poll(driven_context);
    const double ms = (emscripten_get_now() - start) - (start - before);
    PollTimes& t = poll_times;
    t.all_ms += ms;
    if (filled == 0) {
        t.idle_ms += ms;
    } else {
        if (t.fills < max_timed_fills) {
            t.fill_ms[t.fills] = ms;
            t.fill_blocks[t.fills] = filled;
        }
        ++t.fills;
    }
}

const AudioOutput web_output = {web_open,      web_play_loop, web_position,
                                web_ring_written, web_reset, web_close,
                                web_poll_wait, web_wake,      web_raise_priority,
                                web_drive_poll, web_open_error};

}  // namespace

// Web Audio's callbacks poll themselves, right after each buffer moves the played count
// on; frames would only find nothing new. Without the device (the silent stand-in, whose
// clock moves on between frames) the frames poll.
void web_audio_frame_poll() {
    if (!device_open) web_audio_run_poll();
}

// Called by the audio callback after it has taken a buffer from the ring, with the count
// of bytes played: the poll reads it without a call back out to JavaScript.
extern "C" EMSCRIPTEN_KEEPALIVE void wq_web_audio_callback(uint32_t played) {
    played_bytes = played;
    web_audio_run_poll();
}

// Milliseconds spent in the player's poll since the page loaded; in the polls that filled
// nothing; the count of polls that filled blocks, and each one's milliseconds and blocks
// (-1 and 0 beyond the first max_timed_fills).
extern "C" EMSCRIPTEN_KEEPALIVE double wq_web_mix_ms() { return poll_times.all_ms; }
extern "C" EMSCRIPTEN_KEEPALIVE double wq_web_idle_poll_ms() { return poll_times.idle_ms; }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t wq_web_fill_polls() { return poll_times.fills; }
extern "C" EMSCRIPTEN_KEEPALIVE double wq_web_fill_poll_ms(int32_t i) {
    return i >= 0 && i < poll_times.fills && i < max_timed_fills ? poll_times.fill_ms[i] : -1;
}
extern "C" EMSCRIPTEN_KEEPALIVE int32_t wq_web_fill_poll_blocks(int32_t i) {
    return i >= 0 && i < poll_times.fills && i < max_timed_fills ? poll_times.fill_blocks[i] : 0;
}

const AudioOutput* platform_audio_device() { return &web_output; }

bool platform_audio_choose_driver(const char*) { return false; }
