// xmrender [OPTIONS] IN.xm OUT.wav (xmrender --help tells the options)
// Renders a module offline, exactly as playback fills its ring, into a 16-bit stereo
// 44100 Hz WAV file. Without a length the song plays once through: rendering ends after
// the block in which it first comes back to a row it has already played (at most an hour).
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "common/cli.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "module/file_stream.h"
#include "module/little_endian.h"
#include "module/xm_reader.h"
#include "platform/file.h"

namespace {

constexpr int frames_per_block = block_frames;
constexpr int bytes_per_block = block_bytes;

// The canonical 44-byte header of a PCM WAV file: 44100 Hz, 16-bit, stereo.
void wav_header(uint8_t* h, uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, 44100);
    put_le32(h + 28, 44100 * 4);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
}

void show_progress(long done, long total, bool once_through) {
    if (once_through) {
        const double seconds = static_cast<double>(done) * frames_per_block / 44100.0;
        std::fprintf(stderr, "\rrendering %d:%04.1f", static_cast<int>(seconds) / 60,
                     std::fmod(seconds, 60.0));
    } else {
        const int width = 40;
        const int filled = total > 0 ? static_cast<int>(done * width / total) : width;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                     width - filled, "", total > 0 ? static_cast<int>(done * 100 / total) : 100);
    }
}

bool parse_count(const char* text, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0) return false;
    *out = v;
    return true;
}

const CliProgram program{
    "xmrender",
    "xmrender [OPTIONS] IN.xm OUT.wav",
    "Renders an XM module to a WAV file (44100 Hz, 16-bit stereo) through exactly the code that\n"
    "plays it live: the file holds what the player would send to the sound card. Without a\n"
    "length the song plays once through: rendering ends after the block in which the song first\n"
    "comes back to a row it has played (the end of the order list or a jump back), at most 60\n"
    "minutes. The output is written under a temporary name and put in place when complete; an\n"
    "input is never written over, nor an existing file of another kind without --force.\n"
    "\n"
    "Options:\n"
    "  --blocks N         render N blocks of 884 frames (20 ms each)\n"
    "  --seconds S        render at least S seconds (whole blocks)\n"
    "  --positions FILE   also write one line \"block order row\" per block: the position the\n"
    "                     player reports while that block is heard\n"
    "  --kernel NAME      mix with no loop wider than NAME: portable, avx2 or avx512 (default:\n"
    "                     the widest this processor runs); every one writes the same bytes\n"
    "  --force            replace OUT.wav or FILE even when it is not a file of that kind\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  xmrender song.xm song.wav --positions song.pos\n",
    {{"--blocks", "N"}, {"--seconds", "S"}, {"--positions", "FILE"}, {"--kernel", "NAME"},
     {"--force", nullptr}},
};

// Ends the run after a failure: no output stays behind.
int fail_run(OutputFile& wav, OutputFile& positions, const std::string& message) {
    std::fprintf(stderr, "xmrender: %s\n", message.c_str());
    output_discard(wav);
    output_discard(positions);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    CliArgs args;
    if (int status = cli_parse(argc, argv, program, args); status >= 0) return status;
    if (args.operands.size() != 2)
        return cli_usage_error(program, args.operands.size() < 2 ? "needs IN.xm and OUT.wav" : "too many files");
    const std::string in_path = args.operands[0];
    const std::string out_path = args.operands[1];
    const bool has_positions = args.has("--positions");
    const std::string positions_path = has_positions ? args.values["--positions"] : "";
    const bool force = args.has("--force");
    long blocks = -1;   // -1: once through
    if (args.has("--blocks") && args.has("--seconds"))
        return cli_usage_error(program, "give --blocks or --seconds, not both");
    if (args.has("--blocks") && !parse_count(args.values["--blocks"].c_str(), &blocks))
        return cli_usage_error(program, "--blocks needs a whole number of blocks, not '" + args.values["--blocks"] + "'");
    if (args.has("--seconds")) {
        const std::string& text = args.values["--seconds"];
        char* end = nullptr;
        const double s = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end || !(s >= 0) || s > 1e7)
            return cli_usage_error(program, "--seconds needs a number of seconds, not '" + text + "'");
        blocks = static_cast<long>(std::ceil(s * 44100.0 / frames_per_block));
    }
    MixerKernel kernel = MixerKernel::avx512;   // the widest there is: the processor decides
    if (args.has("--kernel")) {
        const std::string& name = args.values["--kernel"];
        if (name == "portable")
            kernel = MixerKernel::portable;
        else if (name == "avx2")
            kernel = MixerKernel::avx2;
        else if (name != "avx512")
            return cli_usage_error(program, "--kernel needs portable, avx2 or avx512, not '" + name + "'");
    }
    if (blocks > static_cast<long>((0xFFFFFFFFu - 36) / bytes_per_block)) {
        std::fprintf(stderr, "xmrender: too many blocks for a WAV file\n");
        return 1;
    }

    // Before anything is loaded or written: nothing of the user's may be lost.
    std::string error;
    if (!output_allowed(out_path, {in_path}, OutputKind::wav, force, error) ||
        (has_positions && !output_allowed(positions_path, {in_path}, OutputKind::positions, force, error))) {
        std::fprintf(stderr, "xmrender: %s\n", error.c_str());
        return 1;
    }
    if (has_positions && output_same_target(out_path, positions_path)) {
        std::fprintf(stderr, "xmrender: %s: named for both the WAV and the positions\n", out_path.c_str());
        return 1;
    }

    file_stream_install();
    Song* song = song_load(in_path.c_str(), nullptr);
    if (!song) {
        tool_report_load_failure("xmrender", in_path.c_str());
        return 1;
    }
    tool_warn_if_ended_early("xmrender", in_path.c_str());
    auto renderer = std::make_unique<Renderer>();
    const StartResult started = renderer_start(*renderer, song);
    if (!started.ok()) {
        std::fprintf(stderr, "xmrender: %s: cannot render: %s\n", in_path.c_str(), started.text);
        song_free(song);
        return 1;
    }
    renderer->kernel = mixer_kernel_at_most(kernel);

    output_remove_on_signal();
    OutputFile wav, positions;
    if (!output_open(wav, out_path, error) || (has_positions && !output_open(positions, positions_path, error))) {
        song_free(song);
        return fail_run(wav, positions, error);
    }
    // Few large writes instead of one per 4 KiB: glibc ignores a size given without a buffer.
    static char wav_buffer[1 << 20];
    std::setvbuf(wav.file, wav_buffer, _IOFBF, sizeof wav_buffer);

    uint8_t header[44];
    wav_header(header, 0);
    output_write(wav, header, sizeof header);
    const bool once_through = blocks < 0;
    const SongLength length = once_through ? song_length(song) : SongLength{};
    const long limit = once_through ? static_cast<long>(length.blocks) : blocks;
    const bool progress = platform_is_terminal(stderr);
    std::vector<int16_t> pcm(frames_per_block * 2);
    std::vector<uint8_t> bytes(bytes_per_block);
    long done = 0;
    bool writing = true;
    while (writing && done < limit) {
        BlockInfo info{};
        info = renderer_next_block(*renderer, pcm.data(), nullptr);
        // WAV data is little-endian: on such a host the samples go out as they are.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(bytes.data(), pcm.data(), bytes.size());
        } else {
            for (int i = 0; i < frames_per_block * 2; ++i) put_le16(&bytes[i * 2], static_cast<uint16_t>(pcm[i]));
        }
        writing = output_write(wav, bytes.data(), bytes.size());
        if (has_positions) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "%ld %d %d\n", done, info.order, info.row);
            writing = output_write(positions, line, static_cast<size_t>(n)) && writing;
        }
        ++done;
        if (progress && done % 64 == 0) show_progress(done, limit, once_through);
    }
    if (progress) {
        show_progress(done, done, once_through);
        std::fputc('\n', stderr);
    }
    const bool capped = once_through && writing && done == limit && !length.returned;
    song_free(song);

    // The header with the real length. A pipe cannot go back; its reader gets the header
    // as first written.
    wav_header(header, static_cast<uint32_t>(done) * bytes_per_block);
    if (std::fseek(wav.file, 0, SEEK_SET) == 0)
        output_write(wav, header, sizeof header);
    else if (!wav.temp.empty() && wav.write_errno == 0)
        wav.write_errno = errno;
    // Both finished before either is put in place: a failure leaves neither.
    if (!output_finish(wav, error) || (has_positions && !output_finish(positions, error)))
        return fail_run(wav, positions, error);
    if (!output_commit(wav, error) || (has_positions && !output_commit(positions, error)))
        return fail_run(wav, positions, error);
    if (capped)
        std::fprintf(stderr,
                     "xmrender: %s: stopped at the 60-minute limit; the song had not come back to a row "
                     "it had played\n",
                     in_path.c_str());
    return 0;
}
