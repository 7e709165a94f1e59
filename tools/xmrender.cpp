// xmrender [OPTIONS] IN.xm OUT.wav, or IN.xm... --output-dir DIR (xmrender --help tells
// the options). Renders a module offline, exactly as playback fills its ring, into a WAV
// (16-bit or float) or FLAC file at 44100 Hz stereo. Without a length the song plays once
// through: rendering ends after the block in which it first comes back to a row it has
// already played (at most an hour).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/renderer.h"
#include "audio/song_length.h"
#include "common/cli.h"
#include "common/audio_file.h"
#include "common/events_json.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/song_file.h"
#include "module/file_stream.h"
#include "platform/file.h"

namespace {

constexpr int frames_per_block = block_frames;

void show_progress(const std::string& label, long done, long total, bool once_through) {
    if (once_through) {
        const double seconds = static_cast<double>(done) * frames_per_block / 44100.0;
        std::fprintf(stderr, "\r%srendering %d:%04.1f", label.c_str(), static_cast<int>(seconds) / 60,
                     std::fmod(seconds, 60.0));
    } else {
        const int width = 40;
        const int filled = total > 0 ? static_cast<int>(done * width / total) : width;
        std::fprintf(stderr, "\r%s[%.*s%*s] %3d%%", label.c_str(), filled, "########################################",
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
    "xmrender [OPTIONS] IN.xm OUT.wav\n"
    "       xmrender [OPTIONS] IN.xm... --output-dir DIR",
    "Renders an XM module to a WAV file (44100 Hz, 16-bit stereo) through exactly the code that\n"
    "plays it live: the file holds what the player would send to the sound card. Without a\n"
    "length the song plays once through: rendering ends after the block in which the song first\n"
    "comes back to a row it has played (the end of the order list or a jump back), at most 60\n"
    "minutes. The output is written under a temporary name and put in place when complete; an\n"
    "input is never written over, nor an existing file of another kind without --force.\n"
    "A MOD file (31 samples, a tag such as M.K. at byte 1080) is read, by its content, as the\n"
    "player's XM conversion of it: not an Amiga emulation (every sample centred, the effects\n"
    "with their XM meaning).\n"
    "\n"
    "The output's name chooses its format: .wav or no extension a WAV file, .flac a FLAC file\n"
    "(where this build has libFLAC); any other extension is refused. OUT.wav \"-\" writes the\n"
    "WAV to standard output (never to a terminal), its header with the true length as in a\n"
    "file. With --output-dir, every input gets its own output in DIR, named after it (song.xm\n"
    "gives DIR/song.wav).\n"
    "\n"
    "Options:\n"
    "  --blocks N         render N blocks of 884 frames (20 ms each)\n"
    "  --seconds S        render at least S seconds (whole blocks)\n"
    "  --repeat N         play the song N more times after the first pass (each further pass\n"
    "                     ends where the song comes back to the row the last one ended on)\n"
    "  --start ORDER[:ROW]  start at the block in which that row is first played; the output\n"
    "                     is the tail of the render from the start, byte for byte\n"
    "  --start-time S     start at the block that holds second S, as exactly (refused past the\n"
    "                     end of the passes rendered)\n"
    "  --float            write 32-bit float WAV: the mix before its 16-bit conversion,\n"
    "                     divided by 32768\n"
    "  --format NAME      wav or flac, whatever the output's name\n"
    "  --output-dir DIR   render each input into DIR (made when missing; not the folders above)\n"
    "  --positions FILE   also write one line \"block order row\" per block: the position the\n"
    "                     player reports while that block is heard (one input only)\n"
    "  --events FILE      also write the song's rows, notes and the end of its first pass as\n"
    "                     JSON Lines, each at its frame from the song's start (one input only;\n"
    "                     \"-\" for standard output when the audio goes to a file)\n"
    "  --kernel NAME      mix with no loop wider than NAME: portable, avx2 or avx512 (default:\n"
    "                     the widest this processor runs); every one writes the same bytes\n"
    "  --force            replace an output even when it is not a file of that kind\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  xmrender song.xm song.wav --positions song.pos\n"
    "  xmrender song.xm song.wav --events song.jsonl\n"
    "  xmrender song.xm song.flac --start 4:16 --repeat 1\n"
    "  xmrender song.xm - | aplay\n"
    "  xmrender *.xm --output-dir renders\n",
    {{"--blocks", "N"}, {"--seconds", "S"}, {"--repeat", "N"}, {"--start", "ORDER[:ROW]"},
     {"--start-time", "S"}, {"--float", nullptr}, {"--format", "NAME"}, {"--output-dir", "DIR"},
     {"--positions", "FILE"}, {"--events", "FILE"}, {"--kernel", "NAME"}, {"--force", nullptr}},
};

// What every input's render is asked for.
struct RenderJob {
    long blocks = -1;         // -1: once through (times the passes)
    int32_t passes = 1;
    bool start_row = false;   // --start
    int start_order = 0, start_row_index = 0;
    bool start_time = false;  // --start-time
    double start_seconds = 0;
    bool has_format = false;  // --format
    AudioFormat format = AudioFormat::wav;
    bool is_float = false;
    MixerKernel kernel = MixerKernel::avx512;
    bool force = false;
    std::string positions_path;   // empty: none
    std::string events_path;      // empty: none; "-" standard output
    std::string label;            // before the progress: "song.xm: " with several inputs
};

// The command line read: the job, and the inputs with the output or the folder.
struct RenderOptions {
    RenderJob job;
    std::vector<std::string> operands;   // IN.xm OUT.wav, or the inputs with --output-dir
    bool to_dir = false;
    std::string dir;                     // --output-dir
};

// Reads the command line into `options`: nothing to go on, else the reason to stop (the
// message given).
CliStop parse_options(int argc, char** argv, RenderOptions& options) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return stop;
    const bool to_dir = args.has("--output-dir");
    if (to_dir ? args.operands.empty() : args.operands.size() != 2)
        return cli_usage_error(program, to_dir                       ? "needs IN.xm"
                                        : args.operands.size() < 2 ? "needs IN.xm and OUT.wav"
                                                                   : "too many files (several inputs need --output-dir)");
    RenderJob& job = options.job;
    if (args.has("--positions")) {
        job.positions_path = args.values["--positions"];
        if (to_dir) return cli_usage_error(program, "--positions goes with one input and OUT.wav");
    }
    if (args.has("--events")) {
        job.events_path = args.values["--events"];
        if (to_dir) return cli_usage_error(program, "--events goes with one input and OUT.wav");
        if (job.events_path.empty()) return cli_usage_error(program, "--events needs a file name or \"-\"");
        if (job.events_path == "-" && args.operands.size() == 2 && args.operands[1] == "-")
            return cli_usage_error(program, "the WAV and --events cannot both go to standard output");
    }
    job.force = args.has("--force");
    if (args.has("--blocks") && args.has("--seconds"))
        return cli_usage_error(program, "give --blocks or --seconds, not both");
    if (args.has("--blocks") && !parse_count(args.values["--blocks"].c_str(), &job.blocks))
        return cli_usage_error(program, "--blocks needs a whole number of blocks, not '" + args.values["--blocks"] + "'");
    if (args.has("--seconds")) {
        double s = 0;
        if (!cli_parse_seconds(args.values["--seconds"], s))
            return cli_usage_error(program, "--seconds needs a number of seconds, not '" + args.values["--seconds"] + "'");
        job.blocks = static_cast<long>(std::ceil(s * 44100.0 / frames_per_block));
    }
    if (args.has("--repeat")) {
        long repeat = 0;
        if (!parse_count(args.values["--repeat"].c_str(), &repeat) || repeat > 1000)
            return cli_usage_error(program, "--repeat needs a number of passes from 0 to 1000, not '" +
                                                args.values["--repeat"] + "'");
        if (job.blocks >= 0) return cli_usage_error(program, "--repeat goes without --blocks or --seconds");
        job.passes = static_cast<int32_t>(repeat) + 1;
    }
    if (args.has("--start") && args.has("--start-time"))
        return cli_usage_error(program, "give --start or --start-time, not both");
    if (args.has("--start")) {
        job.start_row = true;
        if (!cli_parse_position(args.values["--start"], job.start_order, job.start_row_index))
            return cli_usage_error(program, "--start needs ORDER or ORDER:ROW (0 to 255), not '" +
                                                args.values["--start"] + "'");
    }
    if (args.has("--start-time")) {
        job.start_time = true;
        if (!cli_parse_seconds(args.values["--start-time"], job.start_seconds))
            return cli_usage_error(program, "--start-time needs a number of seconds, not '" +
                                                args.values["--start-time"] + "'");
    }
    if (args.has("--format")) {
        job.has_format = true;
        if (!audio_format_by_name(args.values["--format"], job.format))
            return cli_usage_error(program, "--format needs wav or flac, not '" + args.values["--format"] + "'");
    }
    job.is_float = args.has("--float");
    if (args.has("--kernel")) {
        const std::string& name = args.values["--kernel"];
        if (name == "portable")
            job.kernel = MixerKernel::portable;
        else if (name == "avx2")
            job.kernel = MixerKernel::avx2;
        else if (name != "avx512")
            return cli_usage_error(program, "--kernel needs portable, avx2 or avx512, not '" + name + "'");
    }
    if (job.blocks > static_cast<long>((0xFFFFFFFFu - 58) / block_bytes)) {
        std::fprintf(stderr, "xmrender: too many blocks for a WAV file\n");
        return ToolError::output;
    }
    options.operands = args.operands;
    options.to_dir = to_dir;
    if (to_dir) options.dir = args.values["--output-dir"];
    return std::nullopt;
}

// The format of one output: --format, else its name; false (reported) when refused.
bool output_format(const RenderJob& job, const std::string& path, AudioFormat& format) {
    std::string extension;
    if (job.has_format)
        format = job.format;
    else if (path == "-")
        format = AudioFormat::wav;
    else if (!audio_format_by_path(path, format, extension)) {
        std::fprintf(stderr, "xmrender: %s: no output format for '%s'; the formats are %s\n", path.c_str(),
                     extension.c_str(), audio_format_list());
        return false;
    }
    if (!audio_format_built(format)) {
        std::fprintf(stderr, "xmrender: %s: FLAC is not built into this xmrender; the formats are %s\n",
                     path.c_str(), audio_format_list());
        return false;
    }
    if (job.is_float) {
        if (format == AudioFormat::flac) {
            std::fprintf(stderr, "xmrender: %s: --float writes WAV only\n", path.c_str());
            return false;
        }
        format = AudioFormat::wav_float;
    }
    return true;
}

// Before anything is loaded or written: nothing of the user's may be lost. The format of
// the output in `format`; false (reported) when the outputs are refused.
bool check_outputs(const RenderJob& job, const std::string& in_path, const std::string& out_path,
                   AudioFormat& format) {
    const bool has_positions = !job.positions_path.empty();
    const bool has_events = !job.events_path.empty() && job.events_path != "-";
    const bool to_stdout = out_path == "-";
    std::string extension;
    format = AudioFormat::wav;
    if (!job.has_format && !to_stdout) audio_format_by_path(out_path, format, extension);
    if (job.has_format) format = job.format;
    const OutputKind kind = format == AudioFormat::flac ? OutputKind::flac : OutputKind::wav;
    if (!to_stdout) {
        if (const OutputFileResult allowed = output_allowed(out_path, {in_path}, kind, job.force); !allowed.ok()) {
            tool_report("xmrender", out_path, allowed.text);
            return false;
        }
    }
    if (has_positions) {
        if (const OutputFileResult allowed =
                output_allowed(job.positions_path, {in_path}, OutputKind::positions, job.force);
            !allowed.ok()) {
            tool_report("xmrender", job.positions_path, allowed.text);
            return false;
        }
    }
    if (has_events) {
        if (const OutputFileResult allowed = output_allowed(job.events_path, {in_path}, OutputKind::events, job.force);
            !allowed.ok()) {
            tool_report("xmrender", job.events_path, allowed.text);
            return false;
        }
    }
    if (has_positions && !to_stdout && output_same_target(out_path, job.positions_path)) {
        std::fprintf(stderr, "xmrender: %s: named for both the audio and the positions\n", out_path.c_str());
        return false;
    }
    if (has_events && !to_stdout && output_same_target(out_path, job.events_path)) {
        std::fprintf(stderr, "xmrender: %s: named for both the audio and the events\n", out_path.c_str());
        return false;
    }
    if (has_events && has_positions && output_same_target(job.positions_path, job.events_path)) {
        std::fprintf(stderr, "xmrender: %s: named for both the positions and the events\n", job.events_path.c_str());
        return false;
    }
    return output_format(job, out_path, format);
}

// A loaded song with its renderer at the first block to write, and how many to write.
struct RenderPlan {
    SongFile song;
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
    bool once_through = false;
    SongLength length{};   // the passes, when once through or starting at a time
    long first = 0;        // the song's block the output starts with
    long limit = 0;        // blocks to write
};

// Loads the song and finds where the output begins and ends; false (reported) when the
// song does not load or the start or the length is refused.
bool plan_render(const RenderJob& job, const std::string& in_path, const std::string& out_path, AudioFormat format,
                 RenderPlan& plan) {
    if (const Result<SongLoadError> loaded = song_file_load(plan.song, in_path.c_str()); !loaded.ok()) {
        tool_report_load_failure("xmrender", in_path.c_str(), loaded);
        return false;
    }
    tool_warn_if_ended_early("xmrender", in_path.c_str(), plan.song);
    Renderer& renderer = *plan.renderer;
    const StartResult started = renderer_start(renderer, plan.song.song);
    if (!started.ok()) {
        std::fprintf(stderr, "xmrender: %s: cannot render: %s\n", in_path.c_str(), started.text);
        return false;
    }
    renderer.kernel = mixer_kernel_at_most(job.kernel);

    // Where the output ends, counted from the song's start, and where it begins.
    plan.once_through = job.blocks < 0;
    plan.length = plan.once_through || job.start_time ? song_length_passes(plan.song.song, job.passes) : SongLength{};
    if (job.start_row && !renderer_seek_row(renderer, job.start_order, job.start_row_index)) {
        std::fprintf(stderr, "xmrender: %s: the song never plays order %d row %d\n", in_path.c_str(),
                     job.start_order, job.start_row_index);
        return false;
    }
    // A start the song's passes never reach is refused, as an order they never play is.
    if (job.start_time &&
        job.start_seconds * mix_rate / frames_per_block >= static_cast<double>(plan.length.blocks)) {
        const std::string passes = job.passes == 1 ? "one pass ends" : std::to_string(job.passes) + " passes end";
        std::fprintf(stderr, "xmrender: %s: second %g is past the end: %s at %s\n", in_path.c_str(),
                     job.start_seconds, passes.c_str(),
                     tool_time_text(plan.length.blocks * frames_per_block * 1000 / mix_rate).c_str());
        return false;
    }
    if (job.start_time) renderer_seek_time(renderer, job.start_seconds);
    plan.first = static_cast<long>(renderer_position(renderer).block);
    plan.limit = plan.once_through ? static_cast<long>(plan.length.blocks) - plan.first : job.blocks;
    const long frame_bytes = audio_format_frame_bytes(format);
    if (frame_bytes > 0 && plan.limit > static_cast<long>((0xFFFFFFFFu - 58) / (frame_bytes * frames_per_block))) {
        std::fprintf(stderr, "xmrender: %s: too many blocks for a WAV file\n", out_path.c_str());
        return false;
    }
    return true;
}

// The files one render writes. Members go in reverse order: the encoder before the files,
// the files (closed or removed unless committed) before the buffer they wrote through.
struct RenderOutputs {
    std::vector<char> buffer;
    OutputFile out, positions, events;
    AudioSink sink;
};

// Says why the render failed, with the file it is about in front (none for standard output
// on a terminal); the outputs go with it, so no file stays behind.
template <typename Reason>
ToolError fail_run(const std::string& path, const Result<Reason>& failure) {
    if (path.empty())
        std::fprintf(stderr, "xmrender: %s\n", failure.text);
    else
        tool_report("xmrender", path, failure.text);
    return ToolError::output;
}

// Writes the lines of the events the renderer has for the frames rendered so far; false
// when a write failed.
bool write_events(Renderer& renderer, OutputFile& file) {
    SongEvent events[64];
    bool writing = true;
    int32_t n = 0;
    while ((n = renderer_read_events(renderer, events, 64)) > 0)
        for (int32_t i = 0; i < n; ++i) {
            char line[events_json_line_room];
            const size_t length = events_json_line(events[i], line, sizeof line);
            writing = output_write(file, line, length) && writing;
        }
    return writing;
}

// Writes the planned blocks, up to a failed write (the files keep its reason). True when
// the song reached the hour without coming back.
bool write_blocks(const RenderJob& job, RenderPlan& plan, AudioFormat format, RenderOutputs& files) {
    const bool has_positions = !job.positions_path.empty();
    const bool has_events = !job.events_path.empty();
    const bool progress = platform_is_terminal(stderr);
    std::vector<int16_t> pcm(frames_per_block * 2);
    std::vector<float> mix(frames_per_block * 2);
    float* const mix_out = format == AudioFormat::wav_float ? mix.data() : nullptr;
    long done = 0;
    bool writing = true;
    while (writing && done < plan.limit) {
        const BlockInfo info = renderer_next_block(*plan.renderer, pcm.data(), mix_out);
        writing = audio_write(files.sink, pcm.data(), mix.data(), frames_per_block);
        if (has_positions) {
            char line[48];
            const int n = std::snprintf(line, sizeof line, "%ld %d %d\n", plan.first + done, info.order, info.row);
            writing = output_write(files.positions, line, static_cast<size_t>(n)) && writing;
        }
        // After every block: the renderer keeps about ten blocks' worth.
        if (has_events) writing = write_events(*plan.renderer, files.events) && writing;
        ++done;
        if (progress && done % 64 == 0) show_progress(job.label, done, plan.limit, plan.once_through);
    }
    if (progress) {
        show_progress(job.label, done, done, plan.once_through);
        std::fputc('\n', stderr);
    }
    return plan.once_through && writing && done == plan.limit && !plan.length.returned;
}

// Renders one input into one output; why it failed, none when it did not.
ToolError render_one(const RenderJob& job, const std::string& in_path, const std::string& out_path) {
    AudioFormat format = AudioFormat::wav;
    if (!check_outputs(job, in_path, out_path, format)) return ToolError::output;
    RenderPlan plan;
    if (!plan_render(job, in_path, out_path, format, plan)) return ToolError::input;

    const bool has_positions = !job.positions_path.empty();
    const bool has_events = !job.events_path.empty();
    const bool to_stdout = out_path == "-";
    RenderOutputs files;
    if (const OutputFileResult opened = to_stdout ? output_open_stdout(files.out) : output_open(files.out, out_path);
        !opened.ok())
        return fail_run(opened.reason == OutputFileError::terminal ? std::string() : files.out.path, opened);
    if (has_positions) {
        if (const OutputFileResult opened = output_open(files.positions, job.positions_path); !opened.ok())
            return fail_run(files.positions.path, opened);
    }
    if (has_events) {
        if (job.events_path == "-") {
            output_open_stdout_text(files.events);
        } else if (const OutputFileResult opened = output_open(files.events, job.events_path); !opened.ok()) {
            return fail_run(files.events.path, opened);
        }
    }
    // Few large writes instead of one per 4 KiB: glibc ignores a size given without a buffer.
    files.buffer.resize(size_t{1} << 20);
    std::setvbuf(files.out.file, files.buffer.data(), _IOFBF, files.buffer.size());
    if (const AudioFileResult begun =
            audio_begin(files.sink, format, files.out, std::max(plan.limit, 0L) * frames_per_block);
        !begun.ok())
        return fail_run(files.out.path, begun);
    const bool capped = write_blocks(job, plan, format, files);

    const AudioFileResult ended = audio_end(files.sink);
    audio_abandon(files.sink);
    if (!ended.ok()) return fail_run(files.out.path, ended);
    // A cue sheet with holes is no cue sheet: the run fails as a failed write does.
    if (has_events && renderer_events_lost(*plan.renderer) > 0) {
        std::fprintf(stderr, "xmrender: %s: %lld events were lost: more than a block holds at this tempo\n",
                     in_path.c_str(), static_cast<long long>(renderer_events_lost(*plan.renderer)));
        return ToolError::output;
    }
    // All finished before any is put in place: a failure leaves none.
    std::vector<OutputFile*> outputs{&files.out};
    if (has_positions) outputs.push_back(&files.positions);
    if (has_events) outputs.push_back(&files.events);
    for (OutputFile* file : outputs)
        if (const OutputFileResult finished = output_finish(*file); !finished.ok()) return fail_run(file->path, finished);
    for (OutputFile* file : outputs)
        if (const OutputFileResult committed = output_commit(*file); !committed.ok())
            return fail_run(file->path, committed);
    if (capped)
        std::fprintf(stderr,
                     "xmrender: %s: stopped at the 60-minute limit; the song had not come back to a row "
                     "it had played\n",
                     in_path.c_str());
    return ToolError::none;
}

// DIR/NAME.EXT for an input: its file name without the folder and without ".xm".
std::string output_in_dir(const std::string& dir, const std::string& in_path, AudioFormat format) {
    const size_t slash = in_path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? in_path : in_path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string folder = dir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + name + audio_format_extension(format);
}

// Renders every input into the folder (made here when missing); the last input's failure,
// none when every one was rendered.
ToolError render_to_dir(RenderJob job, const std::vector<std::string>& inputs, const std::string& dir) {
    // The folder itself is made, not the folders above it: a mistyped path fails here.
    std::error_code ec;
    std::filesystem::create_directory(file_path(dir), ec);
    if (ec) {
        std::fprintf(stderr, "xmrender: %s: cannot make the folder: %s\n", dir.c_str(),
                     ec == std::errc::file_exists ? "a file of that name is in the way" : ec.message().c_str());
        return ToolError::output;
    }
    const AudioFormat dir_format = job.has_format ? job.format : AudioFormat::wav;
    ToolError failed = ToolError::none;
    for (const std::string& in_path : inputs) {
        job.label = in_path + ": ";
        if (const ToolError error = render_one(job, in_path, output_in_dir(dir, in_path, dir_format));
            error != ToolError::none)
            failed = error;
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    RenderOptions options;
    if (const CliStop stop = parse_options(argc, argv, options)) return tool_exit_status(*stop);
    output_remove_on_signal();
    if (!options.to_dir) return tool_exit_status(render_one(options.job, options.operands[0], options.operands[1]));
    return tool_exit_status(render_to_dir(options.job, options.operands, options.dir));
}
