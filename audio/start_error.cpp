/*
 * Builds the StartResult values: start_error_words gives each reason a fixed line of text,
 * start_failed passes that text and the caller's detail to result_failed, and start_ok gives the
 * success result.
 */
#include "audio/start_error.h"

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
    // Reached only for a value outside the listed enumerators.
    return "cannot start";
}

}  // namespace

StartResult start_ok()
{
    return result_ok<StartError>();
}

StartResult start_failed(StartError reason, const char* detail)
{
    return result_failed(reason, start_error_words(reason), detail);
}
