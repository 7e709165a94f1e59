// The looping audio output the player needs: 44100 Hz, signed 16-bit, stereo (left first),
// playing one ring buffer over and over from the moment it is started, and reporting how
// many bytes it has played as a wrapping 32-bit count. The device just keeps looping when
// its count wraps at 2^32 (not a multiple of the ring); the player follows the count by
// differences. The mixer thread's poll wait and its priority request live here too, so
// that a test double can control time.
//
// Each open gives a device of its own, which every later call takes: any number of players
// may play at once, each on its own device (an SDL device, a waveOut handle, a Web Audio
// node each).
#pragma once
#include <cstdint>

#include "base/result.h"

enum class OutputError : uint8_t {
    none,
    no_device,   // the device would not open; the text is its own words, or the backend's
};

// The text of a failed open is the device's words alone (no closing full stop of ours):
// the player puts them after its own.
using OutputResult = Result<OutputError>;

struct AudioOutput {
    // The backend's own, handed to open (null where it needs none).
    void* context;
    // Opens a device of its own into *device; a failure leaves *device alone and says why.
    OutputResult (*open)(void* context, void** device);
    // Starts playing `ring` (`bytes` long) in an endless loop from byte 0; the played-bytes
    // count restarts at 0. The ring stays in use until reset.
    void (*play_loop)(void* device, const int16_t* ring, uint32_t bytes);
    // Bytes played since play_loop, wrapping at 2^32. False when the device cannot tell;
    // then *bytes is left alone. The device's reads of the ring up to this count happen
    // before the caller's later writes there (a release the query acquires).
    bool (*position)(void* device, uint32_t* bytes);
    // Called by the mixer after it has written a block of the ring: that write happens
    // before the device's later reads of it (a release the device's reader acquires).
    // Runs on the mixer thread: must not allocate, lock or block.
    void (*ring_written)(void* device);
    // Stops playback; afterwards the ring is no longer read.
    void (*reset)(void* device);
    // Releases the device; it is not used again.
    void (*close)(void* device);
    // The mixer thread's pause between two polls of the position (about 5 ms).
    void (*poll_wait)(void* device);
    // Ends a pending or the next poll_wait early (called after a stop is requested).
    void (*wake)(void* device);
    // Asks for the highest scheduling priority available to the calling thread.
    void (*raise_priority)(void* device);
    // A platform without threads runs the player's poll itself, from its audio callback and
    // its frame loop: it keeps `poll` and its `context` (until reset) and returns true, and
    // the player starts no thread. The poll returns the blocks it filled. Null where the
    // player polls on a thread of its own.
    bool (*drive_poll)(void* device, int32_t (*poll)(void* context), void* context);
    // Frames between the played count and the listener's ear that the backend knows of (a
    // buffer of its own after the count moves, the system's output latency); null or 0
    // where the count is the ear's. Asked by the controlling thread while the device is open.
    int32_t (*latency_frames)(void* device);
};

// The platform's default output: its device (one backend per platform: SDL2 on Linux),
// or a silent stand-in for it once silence is allowed and the device does not open.
const AudioOutput* platform_audio_output();
// The device itself, without the stand-in.
const AudioOutput* platform_audio_device();

// From now on an open of the platform's output that the device refuses succeeds all the
// same, on a silent output whose played-bytes count follows the clock (44100 frames a
// second), so that positions advance as if the song were heard. For the slideshow, whose
// pictures must go on without sound; players that have nothing to do without sound (the
// tools, the C API) leave it off and get the device's refusal. A setting of the process.
void platform_audio_output_allow_silence(bool allow);
// The device's own words (no closing full stop) while a device of the platform's output is
// open on the silent stand-in (the last one opened so); null while none is.
const char* platform_audio_output_silent_reason();
// Has the next open use the output driver `name` (SDL's: pulseaudio, pipewire, alsa,
// dummy, disk...). False where the platform has only one way to its output.
bool platform_audio_choose_driver(const char* name);
