// The output device in a browser: Web Audio at 44100 Hz through an AudioWorkletNode that
// plays the processor of the npm package (wq-worklet.mjs, beside the page). The worklet runs
// on the audio thread and cannot reach the wasm heap, so the main thread copies the player's
// ring into blocks and posts them over the node's port, a few tenths of a second ahead; the
// worklet tells back how many frames it has played, and that count, not what was posted, is
// the device's position. The page has no threads: the player hands over its poll
// (drive_poll), and each of the worklet's reports runs it, as soon as the count has moved.
// The reports arrive whenever the main thread is free, between two frames of the show.
//
// State on the JavaScript side lives in Module.wqAudio; the page reads its framesConsumed
// (all devices'), and context (the AudioContext, made once and kept, shared by the devices,
// suspended while none is open). The page calls wq_web_audio_prepare on its start click (a
// browser lets a page start sound only on a user's gesture) and starts the show once
// Module.wqAudio.ready settles: loading the worklet's script takes a round trip.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/audio_output.h"
#include "platform/web/web_audio.h"

// Makes the context and starts loading the worklet's script, once; resumes the context
// (this runs in the user's click).
EM_JS(void, web_audio_prepare, (), {
    var A = Module["wqAudio"] || (Module["wqAudio"] = {framesConsumed: 0, devices: {}, open: 0});
    if (!A.ready) {
        A.ready = Promise.resolve();
        var Context = window.AudioContext || window.webkitAudioContext;
        if (Context) {
            try {
                A.context = new Context({sampleRate: 44100});
            } catch (e) {
                A.context = null;
            }
        }
        // Only a secure page (https, or http from this computer) has audio worklets.
        if (A.context && A.context.audioWorklet) {
            A.ready = A.context.audioWorklet.addModule("wq-worklet.mjs").then(
                function() { A.worklet = true; },
                function(e) { console.warn("wq: the audio worklet did not load: " + e); });
        }
    }
    if (A.context && A.context.state == "suspended") A.context.resume();
});

// Each device is a node of its own in Module.wqAudio.devices, under the address of its
// record here, which its reports hand back with the count played.
// 1 when open; otherwise why not: 0 no Web Audio, -1 no context made, -2 another rate,
// -3 no audio worklets (an insecure page), -4 the worklet's script not loaded.
EM_JS(int, web_audio_open, (void* device), {
    var A = Module["wqAudio"];
    if (!A.context) return window.AudioContext || window.webkitAudioContext ? -1 : 0;
    if (A.context.sampleRate != 44100) return -2;
    if (!A.context.audioWorklet) return -3;
    if (!A.worklet) return -4;
    var D = {generation: 0, played: 0};
    try {
        D.node = new AudioWorkletNode(A.context, "wq-player",
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    } catch (e) {
        return -4;
    }
    // Each block's start (and the sound's stop) brings the frames played of the run in force.
    D.node.port.onmessage = function(event) {
        var m = event.data;
        if (m.type != "mark" || m.generation != D.generation || m.played <= D.played) return;
        A.framesConsumed += m.played - D.played;
        D.played = m.played;
        Module["_wq_web_audio_played"](device, D.generation, D.played);
    };
    D.node.connect(A.context.destination);
    if (A.context.state == "suspended") A.context.resume();
    A.devices[device] = D;
    A.open++;
    return 1;
});

// A new run of blocks from stream frame `frame` on: the worklet drops the blocks it holds
// and plays silence until the first of the new ones, and counts its frames afresh.
EM_JS(void, web_audio_restart, (void* device, int generation, double frame), {
    var D = Module["wqAudio"].devices[device];
    D.generation = generation;
    D.played = 0;
    D.node.port.postMessage({type: "seek", generation: generation, frame: frame});
});

// `frames` frames of the ring from `samples` on, for stream frame `frame`: copied out of
// the heap into a block of their own, handed over with the message.
EM_JS(void, web_audio_post, (void* device, int generation, double frame, const int16_t* samples, int frames), {
    var D = Module["wqAudio"].devices[device];
    var at = samples >>> 1;
    var block = HEAP16.slice(at, at + 2 * frames);
    D.node.port.postMessage({type: "chunk", generation: generation, frame: frame, samples: block}, [block.buffer]);
});

EM_JS(void, web_audio_close, (void* device), {
    var A = Module["wqAudio"];
    var D = A.devices[device];
    D.node.port.postMessage({type: "close"});
    D.node.port.onmessage = null;
    D.node.disconnect();
    delete A.devices[device];
    A.open--;
    // Idle until the next open, which comes with the user's next click.
    if (A.open == 0 && A.context.state == "running") A.context.suspend();
});

// The count is of frames handed to the context's output; the context's own latencies
// follow, where the browser gives them.
EM_JS(int, web_audio_latency_frames, (void* device), {
    var A = Module["wqAudio"];
    if (!A || !A.devices[device]) return 0;
    var seconds = (A.context.baseLatency || 0) + (A.context.outputLatency || 0);
    return Math.round(seconds * 44100) | 0;
});

namespace {

// How far ahead of the count the blocks are posted: a main thread held up for less is not
// heard. Well inside what the ring holds ahead of the count between two of the player's
// refills (about half a second), so that only a control's rewrite changes it after.
constexpr uint32_t lead_frames = 16384;
// Frames per posted block: the worklet reports as each begins, so the count moves by
// about this much at a time.
constexpr uint32_t post_frames = 512;

// A device's record; its address names its node on the JavaScript side. Frames are counted
// along the stream the ring loops over, from play_loop on.
struct WebDevice {
    int32_t (*poll)(void*) = nullptr;   // handed over by drive_poll, until reset
    void* poll_context = nullptr;
    const int16_t* ring = nullptr;      // null while nothing plays
    uint32_t ring_frames = 0;
    int32_t generation = 0;             // the worklet's run of blocks; a new one drops the rest
    uint64_t start = 0;                 // the stream frame this run began with
    uint64_t played = 0;                // by the worklet's last report
    uint64_t posted = 0;
    bool written = false;               // the poll running has written into the ring
    // What was posted and not yet played, frame by frame at stream frame % lead_frames:
    // after a poll that wrote, a difference from the ring there is a rewrite to hand over.
    uint32_t sent[lead_frames] = {};
};

WebDevice& web(void* device) { return *static_cast<WebDevice*>(device); }

// The polls of players with no device (the silent stand-in's, whose clock moves on between
// frames): the frame loop runs them, since no report will.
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

uint32_t ring_frame(const WebDevice& d, uint64_t frame) {
    uint32_t value = 0;
    std::memcpy(&value, d.ring + 2 * (frame % d.ring_frames), sizeof value);
    return value;
}

// Posts the ring's frames up to lead_frames past the count, keeping a copy of each.
void post_ahead(void* device) {
    WebDevice& d = web(device);
    if (!d.ring) return;
    while (d.posted < d.played + lead_frames) {
        const auto at = static_cast<uint32_t>(d.posted % d.ring_frames);
        const auto copy_at = static_cast<uint32_t>(d.posted % lead_frames);
        uint32_t frames = post_frames;
        if (frames > d.ring_frames - at) frames = d.ring_frames - at;
        if (frames > lead_frames - copy_at) frames = lead_frames - copy_at;
        if (frames > d.played + lead_frames - d.posted) frames = static_cast<uint32_t>(d.played + lead_frames - d.posted);
        std::memcpy(d.sent + copy_at, d.ring + 2 * at, size_t{frames} * 4);
        web_audio_post(device, d.generation, static_cast<double>(d.posted), d.ring + 2 * at, static_cast<int>(frames));
        d.posted += frames;
    }
}

// A new run from the count on, its blocks posted at once.
void restart(void* device, uint64_t from) {
    WebDevice& d = web(device);
    d.generation++;
    d.start = from;
    d.played = from;
    d.posted = from;
    web_audio_restart(device, d.generation, static_cast<double>(from));
    post_ahead(device);
}

// After a poll that wrote into the ring: the player refills what was played, past the
// frames posted, unless a control rewrote the blocks ahead of the one heard. Then what the
// worklet holds is not what the ring says, and the run starts again from the count (the
// worklet may play again the few frames it played since its last report).
void take_rewrites(void* device) {
    WebDevice& d = web(device);
    if (!d.written || !d.ring) return;
    d.written = false;
    for (uint64_t frame = d.played; frame < d.posted; frame++)
        if (ring_frame(d, frame) != d.sent[frame % lead_frames]) {
            restart(device, d.played);
            return;
        }
}

OutputResult web_open(void*, void** device) {
    auto* d = new (std::nothrow) WebDevice;
    if (!d) return result_failed(OutputError::no_device, "out of memory");
    web_audio_prepare();   // in case the page did not: then the worklet is not loaded yet
    const int result = web_audio_open(d);
    if (result != 1) {
        delete d;
        return result_failed(OutputError::no_device,
                             result == 0    ? "this browser has no Web Audio"
                             : result == -1 ? "the browser made no audio context at 44100 Hz"
                             : result == -2 ? "the audio context runs at another rate than 44100 Hz"
                             : result == -3 ? "this browser offers audio worklets only to a secure page "
                                              "(https, or http from this computer)"
                             : result == -4 ? "the audio worklet (wq-worklet.mjs) did not load"
                                            : "");
    }
    *device = d;
    return result_ok<OutputError>();
}

void web_play_loop(void* device, const int16_t* ring, uint32_t bytes) {
    WebDevice& d = web(device);
    d.ring = ring;
    d.ring_frames = bytes / 4;
    d.written = false;
    if (d.ring_frames == 0) d.ring = nullptr;
    restart(device, 0);
}

bool web_position(void* device, uint32_t* bytes) {
    // Four bytes a frame, wrapping at 2^32 as the count does.
    *bytes = static_cast<uint32_t>(web(device).played * 4);
    return true;
}

void web_reset(void* device) {
    WebDevice& d = web(device);
    d.poll = nullptr;
    d.ring = nullptr;
    restart(device, 0);   // no blocks: silence
}

void web_close(void* device) {
    web_audio_close(device);
    delete &web(device);
}

// One thread: the poll that writes the ring and the copies out of it never overlap.
void web_ring_written(void* device) { web(device).written = true; }

// Nobody waits here: the player starts no thread on this platform.
void web_poll_wait(void*) {}
void web_wake(void*) {}
void web_raise_priority(void*) {}

// With a device, its reports run the poll. Without one (the silent stand-in's), the frame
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

// The worklet's reports poll for the devices; frames would only find nothing new. Without
// the device (the silent stand-in, whose clock moves on between frames) the frames poll.
void web_audio_frame_poll() {
    // A poll may end its own playback and so hand its entry back: run a copy of the list.
    const std::vector<FramePoll> polls = frame_polls;
    for (const FramePoll& f : polls) web_audio_run_poll(f.poll, f.context);
}

// The page's start click: the audio context and the worklet's script, before the show.
extern "C" EMSCRIPTEN_KEEPALIVE void wq_web_audio_prepare() { web_audio_prepare(); }

// A device's worklet has played `played` frames of run `generation`: the count moves on,
// the poll refills what was played, and the blocks are posted ahead again.
extern "C" EMSCRIPTEN_KEEPALIVE void wq_web_audio_played(void* device, int32_t generation, double played) {
    WebDevice& d = web(device);
    if (!d.ring || generation != d.generation || !(played >= 0)) return;
    const uint64_t now = d.start + static_cast<uint64_t>(played);
    if (now <= d.played || now > d.posted) return;
    d.played = now;
    if (d.poll) web_audio_run_poll(d.poll, d.poll_context);
    take_rewrites(device);
    post_ahead(device);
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
