/*
 * Implements the test double's device table: each entry takes the device's lock, updates its
 * counters and state, and returns what the test has set. The context handed to open is the
 * AudioOutputTest itself, and open hands back that same object as the device, so every later call
 * reaches the one device's state. The mixer thread's poll_wait blocks on the condition variable
 * until the test grants a permit or wake is called. The step, release and wait_idle helpers grant
 * those permits and wait for the thread to come back, so a test drives each poll in turn.
 */
#include "platform/audio_output_test.h"

#include <chrono>

namespace {

using Hold = std::lock_guard<std::mutex>;

// Bounds each wait of the test helpers, so a hung mixer thread makes them return false instead of
// blocking the test forever.
constexpr auto guard_timeout = std::chrono::seconds(10);

AudioOutputTest& test(void* device) { return *static_cast<AudioOutputTest*>(device); }

OutputResult test_open(void* context, void** device) {
    AudioOutputTest& t = test(context);
    Hold hold(t.lock);
    ++t.state.open_calls;
    if (t.fail_open) return result_failed(OutputError::no_device, "the test device was told to fail");
    // A player opens once and closes before it opens again.
    if (t.state.open) return result_failed(OutputError::no_device, "the test device is open already");
    t.state.open = true;
    // Clears a wake left from the previous open, so the new player's poll waits block again.
    t.woken = false;
    *device = &t;
    return result_ok<OutputError>();
}

void test_play_loop(void* device, const int16_t* ring, uint32_t bytes) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.play_calls;
    t.state.playing = true;
    t.state.ring = ring;
    t.state.ring_bytes = bytes;
    t.played_bytes = 0;
}

bool test_position(void* device, uint32_t* bytes) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.position_queries;
    if (t.fail_position || !t.state.open) return false;
    *bytes = static_cast<uint32_t>(t.played_bytes);
    return true;
}

void test_ring_written(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.blocks_written;
}

void test_reset(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.reset_calls;
    t.state.playing = false;
}

void test_close(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.close_calls;
    t.state.open = false;
}

void test_poll_wait(void* device) {
    AudioOutputTest& t = test(device);
    std::unique_lock<std::mutex> hold(t.lock);
    ++t.wait_entries;
    t.thread_waiting = true;
    t.changed.notify_all();
    // Returns when a stop was requested or the test granted a poll; a wake is not consumed, so
    // every later wait also returns at once until the next open or reset.
    t.changed.wait(hold, [&t] { return t.woken || t.permits > 0; });
    // A wake uses up no permit, so a permit granted alongside it stays for a later wait.
    if (!t.woken) --t.permits;
    t.thread_waiting = false;
}

void test_wake(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    t.woken = true;
    t.changed.notify_all();
}

void test_raise_priority(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    ++t.state.priority_requests;
}

int32_t test_latency_frames(void* device) {
    AudioOutputTest& t = test(device);
    Hold hold(t.lock);
    return t.latency;
}

// The thread is parked in poll_wait with no permit left to take, so the next permit granted goes
// to exactly one poll.
bool idle(const AudioOutputTest& t) { return t.thread_waiting && t.permits == 0; }

}  // namespace

AudioOutputTest::AudioOutputTest()
    : output{.context = this,
             .open = test_open,
             .play_loop = test_play_loop,
             .position = test_position,
             .ring_written = test_ring_written,
             .reset = test_reset,
             .close = test_close,
             .poll_wait = test_poll_wait,
             .wake = test_wake,
             .raise_priority = test_raise_priority,
             .drive_poll = nullptr,
             .latency_frames = test_latency_frames} {}

const AudioOutput* audio_output_test(AudioOutputTest& device) { return &device.output; }

void audio_output_test_reset(AudioOutputTest& t) {
    Hold hold(t.lock);
    // Clears the counters and the open flag; wait_entries and thread_waiting are left as they are,
    // since they follow where the mixer thread actually is.
    t.state = AudioOutputTestState{};
    t.fail_open = false;
    t.fail_position = false;
    t.played_bytes = 0;
    t.permits = 0;
    t.woken = false;
    t.latency = 0;
}

void audio_output_test_set_latency(AudioOutputTest& t, int32_t frames) {
    Hold hold(t.lock);
    t.latency = frames;
}

void audio_output_test_fail_open(AudioOutputTest& t, bool fail) {
    Hold hold(t.lock);
    t.fail_open = fail;
}

void audio_output_test_set_position(AudioOutputTest& t, uint64_t bytes) {
    Hold hold(t.lock);
    t.played_bytes = bytes;
}

void audio_output_test_play(AudioOutputTest& t, uint8_t* out, uint32_t bytes) {
    Hold hold(t.lock);
    for (uint32_t i = 0; i < bytes; ++i) {
        // Reads the ring at the position modulo its size: with ring_bytes 8, played_bytes 6 and
        // bytes 4 it copies ring bytes 6, 7, 0, 1. This needs play_loop to have set a nonzero
        // ring_bytes.
        const uint64_t at = (t.played_bytes + i) % t.state.ring_bytes;
        out[i] = reinterpret_cast<const uint8_t*>(t.state.ring)[at];
    }
    t.played_bytes += bytes;
}

void audio_output_test_fail_position(AudioOutputTest& t, bool fail) {
    Hold hold(t.lock);
    t.fail_position = fail;
}

bool audio_output_test_wait_idle(AudioOutputTest& t) {
    std::unique_lock<std::mutex> hold(t.lock);
    return t.changed.wait_for(hold, guard_timeout, [&t] { return idle(t); });
}

bool audio_output_test_step(AudioOutputTest& t) {
    std::unique_lock<std::mutex> hold(t.lock);
    if (!t.changed.wait_for(hold, guard_timeout, [&t] { return idle(t); })) return false;
    // The entry count taken here lets the last wait prove that the thread left its wait, polled
    // and entered poll_wait again, not merely that it is still waiting.
    const long entries = t.wait_entries;
    ++t.permits;
    t.changed.notify_all();
    return t.changed.wait_for(hold, guard_timeout, [&t, entries] { return t.wait_entries > entries && t.thread_waiting; });
}

bool audio_output_test_release(AudioOutputTest& t) {
    std::unique_lock<std::mutex> hold(t.lock);
    if (!t.changed.wait_for(hold, guard_timeout, [&t] { return idle(t); })) return false;
    ++t.permits;
    t.changed.notify_all();
    return true;
}

AudioOutputTestState audio_output_test_state(AudioOutputTest& t) {
    Hold hold(t.lock);
    return t.state;
}
