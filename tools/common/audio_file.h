// The audio files xmrender writes: 16-bit PCM WAV, 32-bit float WAV, and FLAC where the
// build found libFLAC. All are 44100 Hz stereo, fed one block at a time.
#pragma once
#include <cstdint>
#include <string>

#include "common/output_file.h"

enum class AudioFormat { wav, wav_float, flac };

// Why an audio file could not be begun or ended (a failed write is the OutputFile's). The
// text names no file: whoever reports it puts the output's name in front.
enum class AudioFileError : uint8_t {
    none,
    not_built,        // FLAC without libFLAC in the build
    encoder_failed,   // the FLAC encoder did not start or did not finish
};
using AudioFileResult = Result<AudioFileError>;

// The formats this build writes, for messages: "wav, flac", or "wav" without libFLAC.
const char* audio_format_list();
// Whether this build writes the format.
bool audio_format_built(AudioFormat format);
// The format named by "wav" or "flac"; false for any other name.
bool audio_format_by_name(const std::string& name, AudioFormat& format);
// The format a file name asks for: none or ".wav" gives WAV, ".flac" FLAC (case aside);
// false for any other extension, whose text (".mp3") is then in `extension`.
bool audio_format_by_path(const std::string& path, AudioFormat& format, std::string& extension);
// The extension written for a format: ".wav" or ".flac".
const char* audio_format_extension(AudioFormat format);
// Bytes one frame takes in the file's data (0 for the compressed FLAC).
int32_t audio_format_frame_bytes(AudioFormat format);

struct FlacState;
struct AudioSink {
    AudioFormat format = AudioFormat::wav;
    OutputFile* out = nullptr;
    int64_t frames = 0;            // written so far
    int64_t header_frames = -1;    // the length the header was begun with; -1 unknown
    FlacState* flac = nullptr;     // the encoder of a FLAC file

    AudioSink() = default;
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;
    ~AudioSink();   // drops an encoder not ended (audio_abandon)
};

// Starts a file of `format` on `out` (open); `frames_expected` (-1: not known) goes into
// the WAV header and the FLAC stream header as they are first written, so that a pipe's
// reader, which never sees them again, gets the true length.
AudioFileResult audio_begin(AudioSink& sink, AudioFormat format, OutputFile& out, int64_t frames_expected);
// Appends `frames` frames: `pcm` (16-bit, for WAV and FLAC) or `mix` (the floats before the
// 16-bit conversion, in 16-bit units, for float WAV; stored divided by 32768). False when
// a write failed (the reason stays in the OutputFile).
bool audio_write(AudioSink& sink, const int16_t* pcm, const float* mix, int32_t frames);
// Completes the file: the WAV header with the real length where it was not known at the
// start and the file can go back (a pipe's reader keeps the header as first written, with
// 0xFFFFFFFF for the sizes not known), the FLAC encoder's last frames. A failed write is
// left to output_finish to report.
AudioFileResult audio_end(AudioSink& sink);
// Drops the encoder of a failed run.
void audio_abandon(AudioSink& sink);
