// xmplay [OPTIONS] FILE.xm... (xmplay --help tells the options and keys)
// Plays modules one after the other on the default output through the player's operations,
// with a status line (and with --meters a line of channel levels) redrawn in place, and
// keys for pause, seeking, files and channel mutes. Without a terminal on stdin it plays
// until the end, a signal or, with --seconds, for S seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "audio/song_length.h"
#include "common/cli.h"
#include "common/events_json.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/song_file.h"
#include "platform/audio_output.h"
#include "platform/console.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double block_seconds(int64_t block) { return static_cast<double>(block) * block_frames / mix_rate; }

// m:ss of the start of block `block`.
std::string block_time(int64_t block) {
    const long seconds = static_cast<long>(block * block_frames / mix_rate);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

// Shown under the status while ? is on (above it, once, where the cursor cannot go up).
const char* const keys_help[] = {
    "keys: Space pause/resume, Left/Right previous/next order, Up/Down +10/-10 s,",
    "      Home restart, n/p next/previous file, 1-9 and 0 mute channels 1-10,",
    "      Shift with them (! @ # $ % ^ & * ( )) channels 11-20; the last channel",
    "      key chooses the channel (ch N), s plays it alone (again: all channels),",
    "      ? shows or hides these keys, q or Escape quits",
};

const CliProgram program{
    "xmplay",
    "xmplay [OPTIONS] FILE.xm...",
    "Plays XM modules one after another on the sound output, with a status line: order and\n"
    "orders, pattern, row and rows, speed, BPM, voices sounding, time and length, the song's\n"
    "name. A song ends where it first comes back to a row it has played (as xmrender ends);\n"
    "playing stops after the last file, after S seconds with --seconds, or when q, Escape or\n"
    "Ctrl-C is pressed; the terminal is restored, and the last position heard is printed.\n"
    "A MOD file plays as the player's XM conversion of it (read by its content, not its name).\n"
    "SDL chooses the output: --driver or SDL_AUDIODRIVER (pulseaudio, pipewire, alsa; dummy or\n"
    "disk where there is no sound card); the Windows build has one output.\n"
    "\n"
    "The time is the place in the song and, after the slash, the length of what plays (every\n"
    "pass with --repeat); with --loop the pass playing takes the length's place.\n"
    "\n"
    "Keys (on a terminal): Space pause/resume; Left/Right the previous/next order; Up/Down\n"
    "10 seconds on/back (exact); Home from the start; n/p the next/previous file; 1-9 and 0\n"
    "mute or unmute channels 1-10, and with Shift (! @ # $ % ^ & * ( ) on a US layout)\n"
    "channels 11-20; the last of these keys chooses its channel, shown as \"ch N\" in the\n"
    "status; s plays only the chosen channel (\"solo\"), and again all channels; ? shows or\n"
    "hides the keys under the status; q or Escape quits.\n"
    "\n"
    "Options:\n"
    "  --seconds S          stop after S seconds\n"
    "  --repeat N           play each song N more times (0 once, -1 for ever)\n"
    "  --loop               the same as --repeat -1, as the slideshow plays\n"
    "  --shuffle            play the files in a random order\n"
    "  --start ORDER[:ROW]  start each song at that row (where one pass first plays it)\n"
    "  --start-time S       start each song at second S (refused past the end of its passes)\n"
    "  --meters             a line of channel levels under the status\n"
    "  --driver NAME        the SDL output driver, as SDL_AUDIODRIVER\n"
    "  --events FILE        write the song's rows and notes as they are heard, as JSON Lines\n"
    "                       (the lines of xmrender --events); \"-\" for standard output, each\n"
    "                       line as it comes (the status then goes to standard error)\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 played, 1 a module could not be loaded or started, no sound output\n"
    "opened, or the events could not be written (or some were lost), 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  xmplay --meters --shuffle *.xm\n"
    "  xmplay song.xm --events - | my-light-show\n",
    {{"--seconds", "S"},
     {"--repeat", "N"},
     {"--loop", nullptr},
     {"--shuffle", nullptr},
     {"--start", "ORDER[:ROW]"},
     {"--start-time", "S"},
     {"--meters", nullptr},
     {"--driver", "NAME"},
     {"--events", "FILE"}},
};

struct Options {
    double limit = -1;     // --seconds; -1 none
    int repeat = 0;        // further passes; -1 for ever
    bool start_row = false;
    int start_order = 0, start_row_index = 0;
    bool start_time = false;
    double start_seconds = 0;
    bool meters = false;
    std::string events_path;   // empty: none; "-" standard output
};

// What ended a file's playing.
enum class Next { file, previous, quit, failed };

// The screen: a status line and, with meters, a line under it, and while ? is on the keys
// under them, redrawn in place.
struct Screen {
    std::FILE* out = stdout;   // the texts: standard error while the events take stdout
    bool live = false;      // stdout is a terminal
    bool ansi = false;      // the terminal takes ANSI cursor moves and erasures
    bool two_lines = false; // the meters have a line of their own (the cursor can go up)
    bool drawn = false;     // the lines are on the screen
    bool keys = false;      // the keys are shown
    int below = 0;          // lines drawn under the status
};

// Cut to the terminal's width (one column spare, so that the line never wraps).
std::string fit(std::string text) {
    const int columns = console_columns(stdout);
    if (columns > 1 && text.size() > static_cast<size_t>(columns - 1)) text.resize(static_cast<size_t>(columns - 1));
    return text;
}

// After the time: " / m:ss", the length of what plays, or "  pass N" when it plays for ever.
std::string status_text(const PlayerStatus& s, const Song* song, const std::string& length, const std::string& channel,
                        const std::string& name) {
    const int rows = s.pattern < song->pattern_slots ? song->patterns[s.pattern].row_count : 0;
    char text[256];
    std::snprintf(text, sizeof text, "order %3d/%d  pattern %3d  row %3d/%d  speed %2d  %3d BPM  voices %2d  %s%s%s%s",
                  s.order, song->song_length, s.pattern, s.row, rows, s.speed, s.bpm, s.voices,
                  block_time(s.song_block).c_str(), length.c_str(), s.paused ? "  paused" : "", channel.c_str());
    return std::string(text) + "  " + name;
}

// Where each pass ends (blocks from the song's start), found as playing gets there: the
// pass a block is in, for a song played for ever.
struct Passes {
    const Song* song = nullptr;
    std::vector<int64_t> ends;
};

int pass_of(Passes& passes, int64_t block) {
    for (size_t n = 0;; ++n) {
        if (n == passes.ends.size()) {
            const SongLength length = song_length_passes(passes.song, static_cast<int32_t>(n + 1));
            // A pass that does not come back lasts for ever.
            passes.ends.push_back(length.returned ? length.blocks : INT64_MAX);
        }
        if (block < passes.ends[n]) return static_cast<int>(n + 1);
    }
}

// One character a channel, four to a group: the peak in steps, m for a muted channel.
std::string meters_text(const PlayerStatus& s, int channels, uint32_t muted) {
    static const char steps[] = ".:-=+*#%@";
    std::string text = "levels ";
    for (int c = 0; c < channels && c < player_level_channels; ++c) {
        if (c % 4 == 0) text += ' ';
        text += (muted >> c & 1) ? 'm' : steps[s.levels[c] * 8 / 255];
    }
    return text;
}

void draw(Screen& screen, const std::string& status, const std::string& meters) {
    if (!screen.live) return;
    if (screen.two_lines || (screen.ansi && (screen.keys || screen.below > 0))) {
        // Lines under the status, then whatever an earlier, longer draw left erased, and
        // back up to the status.
        std::printf("\r%s\x1b[K", fit(status).c_str());
        int below = 0;
        if (screen.two_lines) {
            std::printf("\n%s\x1b[K", fit(meters).c_str());
            ++below;
        }
        if (screen.keys)
            for (const char* line : keys_help) {
                std::printf("\n%s\x1b[K", fit(line).c_str());
                ++below;
            }
        std::printf("\x1b[J");
        if (below == 1)
            std::printf("\x1b[A");
        else if (below > 1)
            std::printf("\x1b[%dA", below);
        std::printf("\r");
        screen.below = below;
    } else {
        std::string line = status;
        if (!meters.empty()) line += "  " + meters;
        line = fit(line);
        // Blanks over what a longer line left.
        if (screen.ansi)
            std::printf("\r%s\x1b[K", line.c_str());
        else
            std::printf("\r%s%*s", line.c_str(),
                        std::max(0, console_columns(stdout) - 1 - static_cast<int>(line.size())), "");
    }
    std::fflush(stdout);
    screen.drawn = true;
}

// Clears the lines drawn and leaves the cursor at the start of the first.
void clear_lines(const Screen& screen) {
    if (!screen.live || !screen.drawn) return;
    if (screen.ansi)
        std::printf(screen.below > 0 ? "\r\x1b[J" : "\r\x1b[K");
    else
        std::printf("\r%*s\r", std::max(0, console_columns(stdout) - 1), "");
}

// Text above the status: the lines drawn are cleared first and drawn again next time.
void say(Screen& screen, const char* text) {
    clear_lines(screen);
    std::fputs(text, screen.out);
    std::fflush(screen.out);
    screen.drawn = false;
}

// Channel keys: 1-9 and 0 are channels 0-9, their shifted characters channels 10-19.
int channel_of_key(char c) {
    if (c >= '1' && c <= '9') return c - '1';
    if (c == '0') return 9;
    static const char shifted[] = "!@#$%^&*()";
    const char* at = std::strchr(shifted, c);
    return c != 0 && at ? 10 + static_cast<int>(at - shifted) : -1;
}

// Writes the lines of the events heard since the last call, each flushed as it is written,
// so that a reader at the other end of a pipe has it at once.
void write_heard_events(Player& player, OutputFile* events) {
    if (events == nullptr) return;
    SongEvent heard[64];
    int32_t n = 0;
    while ((n = player_read_events(player, heard, 64)) > 0)
        for (int32_t i = 0; i < n; ++i) {
            char line[events_json_line_room];
            const size_t length = events_json_line(heard[i], line, sizeof line);
            if (output_write(*events, line, length)) std::fflush(events->file);
        }
}

// Where playing a song ends, in blocks from its start: after the passes asked for; 0 (never)
// with --repeat -1 or for a song that does not come back.
int64_t play_end(const Song* song, const Options& options) {
    if (options.repeat < 0) return 0;
    const SongLength passes = song_length_passes(song, options.repeat + 1);
    return passes.returned ? passes.blocks : 0;
}

// The status line's length: what plays in all, or the pass playing when a song that comes
// back plays for ever.
std::string length_text(Passes& passes, int64_t end, int64_t block, bool passes_for_ever) {
    if (end > 0) return " / " + block_time(end);
    return passes_for_ever ? "  pass " + std::to_string(pass_of(passes, block)) : "";
}

// Plays one loaded song until its end, a key or the time limit. `last` gets the status of
// the last block heard within the song, `last_length` its length text.
Next play_song(Player& player, const Song* song, int64_t end, const Options& options, Screen& screen,
               Clock::time_point start, const std::string& name, PlayerStatus& last, std::string& last_length,
               OutputFile* events) {
    Passes passes{song, {}};
    const bool passes_for_ever = options.repeat < 0 && song_length(song).returned;
    uint32_t muted = 0;
    int chosen = -1;   // the channel of the last channel key: what s plays alone
    bool soloing = false;
    bool paused = false;
    last = player_status(player);
    last_length = length_text(passes, end, last.song_block, passes_for_ever);
    const int channels = song->channel_count;
    while (!console_stop_requested()) {
        if (options.limit >= 0 && seconds_since(start) >= options.limit) return Next::quit;
        const PlayerStatus now = player_status(player);
        if (end > 0 && now.song_block >= end) return Next::file;
        last = now;
        last_length = length_text(passes, end, now.song_block, passes_for_ever);
        std::string channel;
        if (chosen >= 0) channel = "  ch " + std::to_string(chosen + 1) + (soloing ? " solo" : "");
        draw(screen, status_text(now, song, last_length, channel, name),
             options.meters ? meters_text(now, channels, muted) : "");
        write_heard_events(player, events);
        ConsoleKeyPress keys[16];
        const int n = console_read_keys(keys, 16, 20);
        // Where the keys read together lead: each seek goes on from the one before it.
        int32_t order_now = now.order;
        double at = block_seconds(now.song_block);
        for (int i = 0; i < n; ++i) {
            const ConsoleKeyPress k = keys[i];
            // A seek waits for the one before it to be taken up (a poll, about 5 ms), so
            // that a refusal means the row is not played, not that the player is busy.
            while (player_seek_pending(player) && !console_stop_requested()) platform_sleep_ms(1);
            switch (k.key) {
            case ConsoleKey::quit: return Next::quit;
            case ConsoleKey::left:
            case ConsoleKey::right: {
                // The nearest order in that direction that one pass plays.
                const int step = k.key == ConsoleKey::right ? 1 : -1;
                int order = order_now + step;
                while (order >= 0 && order < song->song_length && !player_seek_row(player, order, 0)) order += step;
                if (order >= song->song_length) return Next::file;
                if (order < 0) {
                    player_seek_time(player, 0);
                    order = 0;
                }
                order_now = order;
                break;
            }
            case ConsoleKey::up:
            case ConsoleKey::down:
            case ConsoleKey::home:
                at = k.key == ConsoleKey::home ? 0 : std::max(0.0, at + (k.key == ConsoleKey::up ? 10 : -10));
                player_seek_time(player, at);
                break;
            case ConsoleKey::text:
                if (k.text == ' ') {
                    paused = !paused;
                    player_set_paused(player, paused);
                } else if (k.text == 'n') {
                    return Next::file;
                } else if (k.text == 'p') {
                    return Next::previous;
                } else if (k.text == '?') {
                    screen.keys = !screen.keys;
                    // Where the cursor cannot go up the keys are printed once, above.
                    if (screen.keys && !screen.ansi) {
                        std::string text;
                        for (const char* line : keys_help) text += std::string(line) + "\n";
                        say(screen, text.c_str());
                    }
                } else if (k.text == 's' && chosen >= 0) {
                    // The chosen channel alone; again, every channel.
                    soloing = !soloing;
                    muted = soloing ? ~(uint32_t{1} << chosen) : 0;
                    player_set_muted_channels(player, muted);
                } else if (const int c = channel_of_key(k.text); c >= 0 && c < channels) {
                    muted ^= uint32_t{1} << c;
                    chosen = c;
                    soloing = false;
                    player_set_muted_channels(player, muted);
                }
                break;
            }
        }
    }
    return Next::quit;
}

// Reads the command line into `options` and `files`: nothing to go on, else the reason to
// stop (the message given).
CliStop parse_options(int argc, char** argv, Options& options, std::vector<std::string>& files) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return stop;
    if (args.operands.empty()) return cli_usage_error(program, "needs FILE.xm");
    if (args.has("--seconds") && !cli_parse_seconds(args.values["--seconds"], options.limit))
        return cli_usage_error(program, "--seconds needs a number of seconds, not '" + args.values["--seconds"] + "'");
    if (args.has("--repeat")) {
        const std::string& text = args.values["--repeat"];
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end || n < -1 || n > 1000)
            return cli_usage_error(program, "--repeat needs a number from -1 to 1000, not '" + text + "'");
        options.repeat = static_cast<int>(n);
    }
    if (args.has("--loop")) {
        if (args.has("--repeat") && options.repeat != -1)
            return cli_usage_error(program, "--loop is --repeat -1; give one of them");
        options.repeat = -1;
    }
    if (args.has("--start") && args.has("--start-time"))
        return cli_usage_error(program, "give --start or --start-time, not both");
    if (args.has("--start")) {
        options.start_row = true;
        if (!cli_parse_position(args.values["--start"], options.start_order, options.start_row_index))
            return cli_usage_error(program,
                                   "--start needs ORDER or ORDER:ROW (0 to 255), not '" + args.values["--start"] + "'");
    }
    if (args.has("--start-time")) {
        options.start_time = true;
        if (!cli_parse_seconds(args.values["--start-time"], options.start_seconds))
            return cli_usage_error(program,
                                   "--start-time needs a number of seconds, not '" + args.values["--start-time"] + "'");
    }
    options.meters = args.has("--meters");
    if (args.has("--events")) {
        options.events_path = args.values["--events"];
        if (options.events_path.empty()) return cli_usage_error(program, "--events needs a file name or \"-\"");
    }
    if (args.has("--driver") && !platform_audio_choose_driver(args.values["--driver"].c_str())) {
        std::fprintf(stderr, "xmplay: --driver: this build has one sound output and no drivers to choose\n");
        return ToolError::usage;
    }
    files = args.operands;
    if (args.has("--shuffle")) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device{}()));
    return std::nullopt;
}

// How starting a file went.
enum class Started { playing, skipped, no_output };

// Loads `path`, finds where to start and starts it on the player; on success the song
// goes to `playing` (releasing the one before, which the start stopped) and `end` is where
// playing it ends. Failures are reported.
Started start_file(Player& player, const char* path, const Options& options, Screen& screen, SongFile& playing,
                   int64_t& end) {
    SongFile next;
    if (const Result<SongLoadError> loaded = song_file_load(next, path); !loaded.ok()) {
        say(screen, "");
        tool_report_load_failure("xmplay", path, loaded);
        return Started::skipped;
    }
    tool_warn_if_ended_early("xmplay", path, next);
    // Where to start: a renderer finds the state without mixing.
    auto from = std::make_unique<Renderer>();
    StartResult started = renderer_start(*from, next.song);
    if (started.ok() && options.start_row &&
        !renderer_seek_row(*from, options.start_order, options.start_row_index)) {
        std::fprintf(stderr, "xmplay: %s: the song never plays order %d row %d\n", path, options.start_order,
                     options.start_row_index);
        return Started::skipped;
    }
    // A start past the end of the passes to play is refused, as a row they never play is.
    end = started.ok() ? play_end(next.song, options) : 0;
    if (started.ok() && options.start_time && end > 0 &&
        options.start_seconds * mix_rate / block_frames >= static_cast<double>(end)) {
        say(screen, "");
        const std::string passes =
            options.repeat == 0 ? "one pass ends" : std::to_string(options.repeat + 1) + " passes end";
        std::fprintf(stderr, "xmplay: %s: second %g is past the end: %s at %s\n", path, options.start_seconds,
                     passes.c_str(), tool_time_text(end * block_frames * 1000 / mix_rate).c_str());
        return Started::skipped;
    }
    if (started.ok() && options.start_time) renderer_seek_time(*from, options.start_seconds);
    if (started.ok()) started = player_start_from(player, *from);
    if (!started.ok()) {
        say(screen, "");
        std::fprintf(stderr, "xmplay: %s: cannot play: %s\n", path, started.text);
        // Without an output no other file plays either.
        return started.reason == StartError::no_output_device ? Started::no_output : Started::skipped;
    }
    song_file_take(playing, next);
    return Started::playing;
}

struct PlayerDeleter {
    void operator()(Player* player) const { player_destroy(player); }
};
using PlayerHolder = std::unique_ptr<Player, PlayerDeleter>;

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    Options options;
    std::vector<std::string> files;
    if (const CliStop stop = parse_options(argc, argv, options, files)) return tool_exit_status(*stop);

    // Handlers first: a Ctrl-C while the ring is being filled must still stop cleanly.
    console_catch_stop_requests();
    // The events file first: a refused one plays nothing.
    OutputFile events;
    OutputFile* const events_out = options.events_path.empty() ? nullptr : &events;
    if (options.events_path == "-") {
        output_open_stdout_text(events);
    } else if (events_out) {
        OutputFileResult opened = output_allowed(options.events_path, files, OutputKind::events, false);
        if (opened.ok()) opened = output_open(events, options.events_path);
        if (!opened.ok()) {
            tool_report("xmplay", options.events_path, opened.text);
            return tool_exit_status(ToolError::output);
        }
    }
    SongFile playing;   // declared before the player, so that it outlives the playback
    PlayerHolder player(player_create());
    if (!player) {
        std::fprintf(stderr, "xmplay: cannot play: %s\n", start_failed(StartError::out_of_memory).text);
        return tool_exit_status(ToolError::out_of_memory);
    }
    player_set_levels(*player, options.meters);
    console_keys_begin();
    Screen screen;
    // Events on stdout: the status is not drawn, and the texts go to stderr.
    if (options.events_path == "-") screen.out = stderr;
    screen.live = screen.out == stdout && console_is_terminal(stdout);
    screen.ansi = screen.live && console_cursor_moves(stdout);
    screen.two_lines = screen.ansi && options.meters;
    const Clock::time_point start = Clock::now();

    ToolError failed = ToolError::none;   // the last file's failure
    size_t index = 0;
    PlayerStatus last{};
    std::string last_length;
    std::string last_name;
    bool quit = false;
    while (!quit && index < files.size() && !console_stop_requested()) {
        const char* path = files[index].c_str();
        int64_t end = 0;
        const Started started = start_file(*player, path, options, screen, playing, end);
        if (started != Started::playing) {
            failed = started == Started::no_output ? ToolError::device : ToolError::input;
            if (started == Started::no_output) break;
            ++index;
            continue;
        }
        last_name = tool_printable(playing->name);
        if (files.size() > 1) {
            char line[64];
            std::snprintf(line, sizeof line, "[%zu/%zu] ", index + 1, files.size());
            say(screen, (std::string(line) + path + "\n").c_str());
        }
        const Next next =
            play_song(*player, playing.song, end, options, screen, start, last_name, last, last_length, events_out);
        // What was heard up to the end, before the next start forgets it.
        write_heard_events(*player, events_out);
        if (events_out && player_events_lost(*player) > 0) {
            say(screen, "");
            std::fprintf(stderr, "xmplay: %s: %lld events were lost\n", path,
                         static_cast<long long>(player_events_lost(*player)));
            failed = ToolError::output;
        }
        switch (next) {
        case Next::quit: quit = true; break;
        case Next::previous: index = index > 0 ? index - 1 : 0; break;
        default: ++index;
        }
    }
    // The terminal before the last line: stdout may be a pipe that is gone (SIGPIPE).
    console_keys_end();
    if (playing.song) {
        const std::string text = status_text(last, playing.song, last_length, "", last_name);
        clear_lines(screen);
        std::fprintf(screen.out, "%s\n", (screen.live ? fit(text) : text).c_str());
        std::fflush(screen.out);
    }
    if (events_out) {
        if (const OutputFileResult committed = output_commit(events); !committed.ok()) {
            tool_report("xmplay", events.path, committed.text);
            failed = ToolError::output;
        }
    }
    return tool_exit_status(failed);
}
