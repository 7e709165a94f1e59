// A test double of the output device. It plays nothing: the test sets the reported play
// position and lets the mixer thread take its polls one at a time, so refills, positions
// and stops can be checked without any timing. Each AudioOutputTest is one device with its
// own position, failures, counters and poll gate: a test gives each player one of its own.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/audio_output.h"

struct AudioOutputTestState {
    bool open;
    bool playing;                 // between play_loop and reset
    const int16_t* ring;          // as given to play_loop
    uint32_t ring_bytes;
    int open_calls;
    int close_calls;
    int reset_calls;
    int play_calls;
    int priority_requests;
    int position_queries;
    int blocks_written;           // ring_written calls
};

struct AudioOutputTest {
    AudioOutputTest();
    AudioOutputTest(const AudioOutputTest&) = delete;
    AudioOutputTest& operator=(const AudioOutputTest&) = delete;

    AudioOutput output;           // its table: opens give this device (one open at a time)
    std::mutex lock;
    std::condition_variable changed;
    AudioOutputTestState state{};
    bool fail_open = false;
    bool fail_position = false;
    uint64_t played_bytes = 0;    // since play_loop; the device reports it modulo 2^32
    bool thread_waiting = false;
    long wait_entries = 0;        // times the thread has entered poll_wait
    long permits = 0;             // polls the test has allowed
    bool woken = false;
    int32_t latency = 0;          // frames reported as the backend's own latency
};

// The table a player opens this device through.
const AudioOutput* audio_output_test(AudioOutputTest& device);

// Back to a closed device with position 0, no failures armed and all counters at 0.
void audio_output_test_reset(AudioOutputTest& device);
// The next opens fail (true) or succeed (false).
void audio_output_test_fail_open(AudioOutputTest& device, bool fail);
// Bytes played since play_loop from now on (play_loop restarts them at 0); the device
// reports them modulo 2^32 and reads the ring at their remainder modulo its size.
void audio_output_test_set_position(AudioOutputTest& device, uint64_t bytes);
// The device plays `bytes` of the ring into `out`, from where it stands, looping.
void audio_output_test_play(AudioOutputTest& device, uint8_t* out, uint32_t bytes);
// The latency the device reports as its own, in frames (0 after a reset).
void audio_output_test_set_latency(AudioOutputTest& device, int32_t frames);
// Position queries fail (true) or succeed (false).
void audio_output_test_fail_position(AudioOutputTest& device, bool fail);

// Waits until the device's mixer thread is in its poll wait. False if it never gets there
// (a guard against a hung test after 10 s, not a timing check).
bool audio_output_test_wait_idle(AudioOutputTest& device);
// Lets the waiting mixer thread take exactly one poll and waits until it is back in its
// wait; false as above.
bool audio_output_test_step(AudioOutputTest& device);
// Lets the waiting mixer thread take one poll and returns at once, so the caller can run
// alongside it; audio_output_test_wait_idle then waits for it to finish.
bool audio_output_test_release(AudioOutputTest& device);

AudioOutputTestState audio_output_test_state(AudioOutputTest& device);
