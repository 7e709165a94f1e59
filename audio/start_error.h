// Why a player or a renderer did not start: a reason code and one line of text for the
// user, the shape the loader's errors have.
#pragma once
#include <cstdint>

enum class StartError : uint8_t {
    none,
    no_song,             // a null song
    too_many_channels,   // more channels than the voices can take (32)
    no_stream_callbacks, // the host's stream callbacks are not installed
    no_output_device,    // the output would not open; the text gives the device's reason
    out_of_memory,
    no_thread,           // the mixer thread could not be created
};

struct StartResult {
    StartError reason;
    char text[160];      // "" when reason is none, e.g. "no output device: <device's words>"
    bool ok() const { return reason == StartError::none; }
};

StartResult start_ok();
// The result for `reason`, its text with `detail` after a colon when detail is not empty.
StartResult start_failed(StartError reason, const char* detail = "");
