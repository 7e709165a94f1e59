// Why a player or a renderer did not start: a reason code and one line of text for the
// user (base/result.h).
#pragma once
#include <cstdint>

#include "base/result.h"

enum class StartError : uint8_t {
    none,
    no_song,             // a null song
    too_many_channels,   // more channels than the voices can take (32)
    no_stream_callbacks, // the host's stream callbacks are not installed
    no_output_device,    // the output would not open; the text gives the device's reason
    out_of_memory,
    no_thread,           // the mixer thread could not be created
};

// e.g. "no output device: <device's words>"
using StartResult = Result<StartError>;

StartResult start_ok();
// The result for `reason`, its text with `detail` after a colon when detail is not empty.
StartResult start_failed(StartError reason, const char* detail = "");
