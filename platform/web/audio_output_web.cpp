// The output device in a browser: Web Audio at 44100 Hz, a ScriptProcessorNode reading the
// player's ring straight from the wasm heap (an AudioWorklet cannot reach wasm code in this
// Emscripten). The page has no threads: the player hands over its poll (drive_poll), and
// the audio callback runs it after every buffer, as soon as the played count has moved.
//
// State on the JavaScript side lives in Module.wqAudio; the page reads its
// framesConsumed (all devices'), and context (the AudioContext, made once and kept, shared
// by the devices, suspended while none is open: a browser lets a page start or resume
// sound only on a user's gesture, and the page's start click calls open).
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/audio_output.h"
#include "platform/web/web_audio.h"

// A 1024-frame buffer (23 ms) keeps the reported position as fine as a block or two.
// Each device is a node of its own in Module.wqAudio.devices, under the address of its
// record here, which its callback hands back with the count it has played.
// 1 when open; otherwise why not: 0 no Web Audio, -1 no context made, -2 another rate.
EM_JS(int, web_audio_open, (void* device), {
    var A = Module["wqAudio"] || (Module["wqAudio"] = {framesConsumed: 0, devices: {}, open: 0});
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
    var D = {ring: 0, size: 0, offset: 0, played: 0};
    D.node = A.context.createScriptProcessor(1024, 0, 2);
    D.node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0);
        var right = event.outputBuffer.getChannelData(1);
        var n = left.length;
        if (!D.ring || !D.size) {
            left.fill(0);
            right.fill(0);
            return;
        }
        // The ring loops on its own; the count only reports, wrapping at 2^32 where it will
        // (the player follows it by differences).
        var base = D.ring >>> 1, size = D.size, offset = D.offset, heap = HEAP16;
        for (var i = 0; i < n; i++) {
            var at = base + (offset >>> 1);
            left[i] = heap[at] / 32768;
            right[i] = heap[at + 1] / 32768;
            offset += 4;
            if (offset >= size) offset = 0;
        }
        D.offset = offset;
        D.played = (D.played + 4 * n) >>> 0;
        A.framesConsumed += n;
        Module["_wq_web_audio_callback"](device, D.played);
    };
    D.node.connect(A.context.destination);
    A.devices[device] = D;
    A.open++;
    return 1;
});

EM_JS(void, web_audio_play_loop, (void* device, const int16_t* ring, uint32_t bytes), {
    var D = Module["wqAudio"].devices[device];
    D.ring = ring;
    D.size = (bytes >>> 0) & ~3;
    D.offset = 0;
    D.played = 0;
});

EM_JS(void, web_audio_reset, (void* device), {
    var D = Module["wqAudio"].devices[device];
    D.ring = 0;
    D.size = 0;
});

EM_JS(void, web_audio_close, (void* device), {
    var A = Module["wqAudio"];
    var D = A.devices[device];
    D.node.onaudioprocess = null;
    D.node.disconnect();
    delete A.devices[device];
    A.open--;
    // Idle until the next open, which comes with the user's next click.
    if (A.open == 0 && A.context.state == "running") A.context.suspend();
});

// The node's buffer (filled, and counted, ahead of its playing) and the context's own
// latencies, where the browser gives them.
EM_JS(int, web_audio_latency_frames, (void* device), {
    var A = Module["wqAudio"];
    var D = A && A.devices[device];
    if (!D) return 0;
    var seconds = (A.context.baseLatency || 0) + (A.context.outputLatency || 0);
    return (D.node.bufferSize + Math.round(seconds * 44100)) | 0;
});

namespace {

// A device's record; its address names its node on the JavaScript side.
struct WebDevice {
    int32_t (*poll)(void*) = nullptr;   // handed over by drive_poll, until reset
    void* poll_context = nullptr;
    uint32_t played_bytes = 0;           // the count the last callback left, handed in by it
};

WebDevice& web(void* device) { return *static_cast<WebDevice*>(device); }

// The polls of players with no device (the silent stand-in's, whose clock moves on between
// frames): the frame loop runs them, since no audio callback will.
struct FramePoll {
    int32_t (*poll)(void*);
    void* context;
};
std::vector<FramePoll> frame_polls;

// The time the page spends in the players' polls, for the benchmark (bench/web_mixer_cpu.js):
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

OutputResult web_open(void*, void** device) {
    auto* d = new (std::nothrow) WebDevice;
    if (!d) return result_failed(OutputError::no_device, "out of memory");
    const int result = web_audio_open(d);
    if (result != 1) {
        delete d;
        return result_failed(OutputError::no_device,
                             result == 0    ? "this browser has no Web Audio"
                             : result == -1 ? "the browser made no audio context at 44100 Hz"
                             : result == -2 ? "the audio context runs at another rate than 44100 Hz"
                                            : "");
    }
    *device = d;
    return result_ok<OutputError>();
}

void web_play_loop(void* device, const int16_t* ring, uint32_t bytes) {
    web_audio_play_loop(device, ring, bytes);
    web(device).played_bytes = 0;
}

bool web_position(void* device, uint32_t* bytes) {
    *bytes = web(device).played_bytes;
    return true;
}

void web_reset(void* device) {
    web(device).poll = nullptr;
    web_audio_reset(device);
}

void web_close(void* device) {
    web_audio_close(device);
    delete &web(device);
}

// One thread: the poll that writes the ring and the callback that reads it never overlap.
void web_ring_written(void*) {}

// Nobody waits here: the player starts no thread on this platform.
void web_poll_wait(void*) {}
void web_wake(void*) {}
void web_raise_priority(void*) {}

// With a device, its callback runs the poll. Without one (the silent stand-in's), the frame
// loop does; a null poll hands the one given for `context` back.
bool web_drive_poll(void* device, int32_t (*poll)(void*), void* context) {
    if (device) {
        web(device).poll = poll;
        web(device).poll_context = context;
        return true;
    }
    for (size_t i = 0; i < frame_polls.size(); ++i)
        if (frame_polls[i].context == context) frame_polls.erase(frame_polls.begin() + static_cast<ptrdiff_t>(i--));
    if (poll) frame_polls.push_back(FramePoll{poll, context});
    return true;
}

void web_audio_run_poll(int32_t (*poll)(void*), void* context) {
    // Reading the clock costs about a microsecond here, as much as a poll that finds
    // nothing to fill: a back-to-back reading, taken every time, is the clock's own share.
    const double before = emscripten_get_now();
    const double start = emscripten_get_now();
    const int32_t filled = poll(context);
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

int32_t web_latency_frames(void* device) { return web_audio_latency_frames(device); }

const AudioOutput web_output = {
    .context = nullptr,
    .open = web_open,
    .play_loop = web_play_loop,
    .position = web_position,
    .ring_written = web_ring_written,
    .reset = web_reset,
    .close = web_close,
    .poll_wait = web_poll_wait,
    .wake = web_wake,
    .raise_priority = web_raise_priority,
    .drive_poll = web_drive_poll,
    .latency_frames = web_latency_frames,
};

}  // namespace

// Web Audio's callbacks poll themselves, right after each buffer moves the played count
// on; frames would only find nothing new. Without the device (the silent stand-in, whose
// clock moves on between frames) the frames poll.
void web_audio_frame_poll() {
    // A poll may end its own playback and so hand its entry back: run a copy of the list.
    const std::vector<FramePoll> polls = frame_polls;
    for (const FramePoll& f : polls) web_audio_run_poll(f.poll, f.context);
}

// Called by a device's audio callback after it has taken a buffer from the ring, with the
// count of bytes played: the poll reads it without a call back out to JavaScript.
extern "C" EMSCRIPTEN_KEEPALIVE void wq_web_audio_callback(void* device, uint32_t played) {
    WebDevice& d = web(device);
    d.played_bytes = played;
    if (d.poll) web_audio_run_poll(d.poll, d.poll_context);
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
