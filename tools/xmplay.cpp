// xmplay [--seconds S] [--loop] FILE.xm
// Plays a module on the default output through the player's operations, with one status
// line, until the end of the song (unless --loop). q, Escape or Ctrl-C stop it; without a
// terminal on stdin it plays until the end, a signal or, with --seconds, for S seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/player.h"
#include "audio/song_length.h"
#include "common/cli.h"
#include "common/messages.h"
#include "module/file_stream.h"
#include "platform/console.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The song's time at the start of block `block`.
std::string block_time(long block) {
    const long seconds = block * block_frames / mix_rate;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

void print_status(FILE* to, const PlayerPosition& at, long song_blocks, const std::string& name, bool live,
                  char end) {
    std::string time = block_time(static_cast<long>(at.block));
    if (song_blocks > 0) time += " / " + block_time(song_blocks);
    std::fprintf(to, "%sorder %3d  row %3d  %s  %s%c", live ? "\r" : "", at.order, at.row, time.c_str(),
                 name.c_str(), end);
    std::fflush(to);
}

const CliProgram program{
    "xmplay",
    "xmplay [--seconds S] [--loop] FILE.xm",
    "Plays an XM module on the default sound output, with one status line: order, row, time\n"
    "and length, and the song's name. It stops at the end of the song (where it first comes\n"
    "back to a row it has played, as xmrender ends), after S seconds with --seconds, or when\n"
    "q, Escape or Ctrl-C is pressed; the terminal is restored. SDL chooses the output: set\n"
    "SDL_AUDIODRIVER (pulseaudio, pipewire, alsa; dummy or disk where there is no sound card).\n"
    "\n"
    "Options:\n"
    "  --seconds S   stop after S seconds\n"
    "  --loop        play on past the end of the song, as the slideshow does\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 played, 1 the module could not be loaded or no sound output opened,\n"
    "2 a usage error.\n"
    "\n"
    "Example:\n"
    "  xmplay song.xm\n",
    {{"--seconds", "S"}, {"--loop", nullptr}},
};

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    CliArgs args;
    if (int status = cli_parse(argc, argv, program, args); status >= 0) return status;
    if (args.operands.size() != 1)
        return cli_usage_error(program, args.operands.empty() ? "needs FILE.xm" : "plays one file at a time");
    const char* path = args.operands[0].c_str();
    double limit = -1;
    if (args.has("--seconds")) {
        const std::string& text = args.values["--seconds"];
        char* end = nullptr;
        limit = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end || !(limit >= 0))
            return cli_usage_error(program, "--seconds needs a number of seconds, not '" + text + "'");
    }
    const bool loop = args.has("--loop");

    // Handlers first: a Ctrl-C while the ring is being filled must still stop cleanly.
    console_catch_stop_requests();
    file_stream_install();
    Song* song = song_load(path, nullptr);
    if (!song) {
        tool_report_load_failure("xmplay", path);
        return 1;
    }
    tool_warn_if_ended_early("xmplay", path);
    // The length of one pass, found without mixing (0: it does not come back within the hour).
    const SongLength length = song_length(song);
    const long song_blocks = loop || !length.returned ? 0 : static_cast<long>(length.blocks);
    Player* player = player_create();
    const StartResult started = player ? player_start(*player, song) : start_failed(StartError::out_of_memory);
    if (!started.ok()) {
        std::fprintf(stderr, "xmplay: cannot play: %s\n", started.text);
        player_destroy(player);
        song_free(song);
        return 1;
    }

    console_keys_begin();
    const bool status_live = console_is_terminal(stdout);
    const std::string name = tool_printable(song->name);
    const Clock::time_point start = Clock::now();

    while (!console_stop_requested()) {
        const double elapsed = seconds_since(start);
        if (limit >= 0 && elapsed >= limit) break;
        const PlayerPosition at = player_position(*player);
        if (song_blocks > 0 && at.block >= song_blocks) break;
        if (status_live) print_status(stdout, at, song_blocks, name, true, ' ');
        if (console_quit_key(20)) break;
    }
    // The terminal before the last line: stdout may be a pipe that is gone (SIGPIPE).
    console_keys_end();
    print_status(stdout, player_position(*player), song_blocks, name, status_live, '\n');
    player_destroy(player);
    song_free(song);
    return 0;
}
