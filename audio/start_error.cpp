#include "audio/start_error.h"

#include <cstdio>

namespace {

const char* start_error_words(StartError reason)
{
    switch (reason) {
    case StartError::none: return "";
    case StartError::no_song: return "no song";
    case StartError::too_many_channels: return "too many channels";
    case StartError::no_stream_callbacks: return "no stream callbacks installed";
    case StartError::no_output_device: return "no output device";
    case StartError::out_of_memory: return "out of memory";
    case StartError::no_thread: return "cannot create the mixer thread";
    }
    return "cannot start";
}

}  // namespace

StartResult start_ok()
{
    return StartResult{StartError::none, ""};
}

StartResult start_failed(StartError reason, const char* detail)
{
    StartResult result{reason, ""};
    const char* words = start_error_words(reason);
    if (detail != nullptr && detail[0] != '\0')
        std::snprintf(result.text, sizeof result.text, "%s: %s", words, detail);
    else
        std::snprintf(result.text, sizeof result.text, "%s", words);
    return result;
}
