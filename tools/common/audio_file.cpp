#include "common/audio_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef WQ_HAVE_FLAC
#include <FLAC/stream_encoder.h>
#endif

#include "module/little_endian.h"

namespace {

constexpr uint32_t rate = 44100;

// The canonical 44-byte PCM header, or for float data the 58-byte one with its fact chunk
// (format 3 is not PCM, so the header carries the extension size and a frame count).
// A negative frame count is a length not known: every size is then 0xFFFFFFFF, which
// readers take as "until the end of the stream".
size_t wav_header(uint8_t* h, AudioFormat format, int64_t frames) {
    const bool is_float = format == AudioFormat::wav_float;
    const uint32_t frame_bytes = is_float ? 8 : 4;
    const bool known = frames >= 0;
    const uint32_t data_bytes = known ? static_cast<uint32_t>(frames * frame_bytes) : 0xFFFFFFFFu;
    const uint32_t fmt_bytes = is_float ? 18 : 16;
    const size_t size = is_float ? 58 : 44;
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, known ? static_cast<uint32_t>(size - 8 + data_bytes) : 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, fmt_bytes);
    put_le16(h + 20, is_float ? 3 : 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, rate);
    put_le32(h + 28, rate * frame_bytes);
    put_le16(h + 32, static_cast<uint16_t>(frame_bytes));
    put_le16(h + 34, is_float ? 32 : 16);
    uint8_t* p = h + 36;
    if (is_float) {
        put_le16(p, 0);
        std::memcpy(p + 2, "fact", 4);
        put_le32(p + 6, 4);
        put_le32(p + 10, known ? static_cast<uint32_t>(frames) : 0xFFFFFFFFu);
        p += 14;
    }
    std::memcpy(p, "data", 4);
    put_le32(p + 4, data_bytes);
    return size;
}

}  // namespace

#ifdef WQ_HAVE_FLAC
struct FlacState {
    FLAC__StreamEncoder* encoder;
    OutputFile* out;
};

namespace {

FLAC__StreamEncoderWriteStatus flac_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t, uint32_t, void* data) {
    auto* state = static_cast<FlacState*>(data);
    return output_write(*state->out, buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                    : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// A file goes back at the end to complete the stream header (length, MD5); a pipe cannot.
FLAC__StreamEncoderSeekStatus flac_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto* state = static_cast<FlacState*>(data);
    if (state->out->temp.empty()) return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    return std::fseek(state->out->file, static_cast<long>(offset), SEEK_SET) == 0
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus flac_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    auto* state = static_cast<FlacState*>(data);
    if (state->out->temp.empty()) return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
    const long at = std::ftell(state->out->file);
    if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace
#else
struct FlacState {};
#endif

const char* audio_format_list() {
#ifdef WQ_HAVE_FLAC
    return "wav, flac";
#else
    return "wav";
#endif
}

bool audio_format_built(AudioFormat format) {
#ifdef WQ_HAVE_FLAC
    (void)format;
    return true;
#else
    return format != AudioFormat::flac;
#endif
}

bool audio_format_by_name(const std::string& name, AudioFormat& format) {
    if (name == "wav") {
        format = AudioFormat::wav;
        return true;
    }
    if (name == "flac") {
        format = AudioFormat::flac;
        return true;
    }
    return false;
}

bool audio_format_by_path(const std::string& path, AudioFormat& format, std::string& extension) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    extension.clear();
    // No extension (a dot only at the start hides a file; it names no format).
    if (dot == std::string::npos || dot == 0) {
        format = AudioFormat::wav;
        return true;
    }
    extension = name.substr(dot);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return audio_format_by_name(lower.substr(1), format);
}

const char* audio_format_extension(AudioFormat format) { return format == AudioFormat::flac ? ".flac" : ".wav"; }

int32_t audio_format_frame_bytes(AudioFormat format) {
    return format == AudioFormat::wav ? 4 : format == AudioFormat::wav_float ? 8 : 0;
}

AudioFileResult audio_begin(AudioSink& sink, AudioFormat format, OutputFile& out, int64_t frames_expected) {
    audio_abandon(sink);
    sink.frames = 0;
    sink.format = format;
    sink.out = &out;
    sink.header_frames = frames_expected;
    if (format != AudioFormat::flac) {
        // The true sizes from the start: a pipe's reader never sees the header again.
        uint8_t header[58];
        const size_t size = wav_header(header, format, frames_expected);
        output_write(out, header, size);
        return result_ok<AudioFileError>();
    }
#ifdef WQ_HAVE_FLAC
    auto* state = new FlacState{FLAC__stream_encoder_new(), &out};
    FLAC__StreamEncoder* e = state->encoder;
    bool ok = e != nullptr;
    ok = ok && FLAC__stream_encoder_set_channels(e, 2) && FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
         FLAC__stream_encoder_set_sample_rate(e, rate) && FLAC__stream_encoder_set_compression_level(e, 5) &&
         FLAC__stream_encoder_set_total_samples_estimate(e, static_cast<FLAC__uint64>(std::max<int64_t>(frames_expected, 0)));
    ok = ok && FLAC__stream_encoder_init_stream(e, flac_write, flac_seek, flac_tell, nullptr, state) ==
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    if (!ok) {
        if (e) FLAC__stream_encoder_delete(e);
        delete state;
        return result_failed(AudioFileError::encoder_failed, "the FLAC encoder did not start");
    }
    sink.flac = state;
    return result_ok<AudioFileError>();
#else
    (void)frames_expected;
    return result_failed(AudioFileError::not_built, "FLAC is not built into this xmrender");
#endif
}

bool audio_write(AudioSink& sink, const int16_t* pcm, const float* mix, int32_t frames) {
    const auto samples = static_cast<size_t>(frames) * 2;
    sink.frames += frames;
    if (sink.format == AudioFormat::wav) {
        // WAV data is little-endian: on such a host the samples go out as they are.
        if constexpr (std::endian::native == std::endian::little) return output_write(*sink.out, pcm, samples * 2);
        std::vector<uint8_t> bytes(samples * 2);
        for (size_t i = 0; i < samples; ++i) put_le16(&bytes[i * 2], static_cast<uint16_t>(pcm[i]));
        return output_write(*sink.out, bytes.data(), bytes.size());
    }
    if (sink.format == AudioFormat::wav_float) {
        std::vector<uint8_t> bytes(samples * 4);
        for (size_t i = 0; i < samples; ++i) {
            const float value = mix[i] * (1.0f / 32768.0f);   // exact: a power of 2
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            put_le32(&bytes[i * 4], bits);
        }
        return output_write(*sink.out, bytes.data(), bytes.size());
    }
#ifdef WQ_HAVE_FLAC
    std::vector<FLAC__int32> wide(pcm, pcm + samples);
    return FLAC__stream_encoder_process_interleaved(sink.flac->encoder, wide.data(), static_cast<uint32_t>(frames));
#else
    return false;
#endif
}

AudioFileResult audio_end(AudioSink& sink) {
    OutputFile& out = *sink.out;
    if (sink.format != AudioFormat::flac) {
        if (sink.frames == sink.header_frames) return result_ok<AudioFileError>();
        // The header's sizes were unknown (or the render stopped short): a file goes back to
        // put the real ones in; a pipe cannot, and keeps the header as first written. The
        // buffer goes out first, so that a failed write keeps its reason (the seek would
        // flush it and lose errno).
        if (std::fflush(out.file) != 0) {
            if (out.write_errno == 0) out.write_errno = errno;
            return result_ok<AudioFileError>();
        }
        if (std::fseek(out.file, 0, SEEK_SET) != 0) {
            if (!out.temp.empty() && out.write_errno == 0) out.write_errno = errno;
            return result_ok<AudioFileError>();
        }
        uint8_t header[58];
        const size_t size = wav_header(header, sink.format, sink.frames);
        output_write(out, header, size);
        return result_ok<AudioFileError>();
    }
#ifdef WQ_HAVE_FLAC
    const bool ok = FLAC__stream_encoder_finish(sink.flac->encoder);
    FLAC__stream_encoder_delete(sink.flac->encoder);
    delete sink.flac;
    sink.flac = nullptr;
    if (!ok && out.write_errno == 0) return result_failed(AudioFileError::encoder_failed, "the FLAC encoder failed");
    return result_ok<AudioFileError>();
#else
    return result_failed(AudioFileError::not_built, "FLAC is not built into this xmrender");
#endif
}

AudioSink::~AudioSink() { audio_abandon(*this); }

void audio_abandon(AudioSink& sink) {
#ifdef WQ_HAVE_FLAC
    if (sink.flac) {
        FLAC__stream_encoder_delete(sink.flac->encoder);
        delete sink.flac;
    }
#endif
    sink.flac = nullptr;
}
