// xmplay IN.xm [--seconds S]
// Plays a module on the default output through the player's six operations, with one
// status line. q, Escape or Ctrl-C stop it; without a terminal on stdin it plays until a
// signal arrives or, with --seconds, for S seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/player.h"
#include "module/file_stream.h"
#include "platform/console.h"

namespace {

using Clock = std::chrono::steady_clock;

// The module's name: 20 bytes after the 17-byte signature, trailing spaces dropped.
std::string module_name(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return "";
    char header[37] = {};
    const size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    if (got < sizeof header) return "";
    std::string name;
    for (int i = 17; i < 37 && header[i]; ++i)
        name += (header[i] >= 32 && header[i] < 127) ? header[i] : '?';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_status(FILE* to, Song* song, double elapsed, const std::string& name, bool live, char end) {
    const int seconds = static_cast<int>(elapsed);
    std::fprintf(to, "%sorder %3d  row %3d  %2d:%02d  %s%c", live ? "\r" : "", player_get_order(song),
                 player_get_row(song),
                 seconds / 60, seconds % 60, name.c_str(), end);
    std::fflush(to);
}

int usage() {
    std::fprintf(stderr, "usage: xmplay IN.xm [--seconds S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    double limit = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            limit = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(limit >= 0)) return usage();
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    // Handlers first: a Ctrl-C while the ring is being filled must still stop cleanly.
    console_catch_stop_requests();
    file_stream_install();
    Song* song = song_load(path, nullptr);
    if (!song) {
        std::fprintf(stderr, "xmplay: %s: cannot load the module\n", path);
        return 1;
    }
    if (!player_start(song)) {
        std::fprintf(stderr, "xmplay: cannot open the audio output\n");
        song_free(song);
        return 1;
    }

    console_keys_begin();
    const bool status_live = console_is_terminal(stdout);
    const std::string name = module_name(path);
    const Clock::time_point start = Clock::now();

    while (!console_stop_requested()) {
        const double elapsed = seconds_since(start);
        if (limit >= 0 && elapsed >= limit) break;
        if (status_live) print_status(stdout, song, elapsed, name, true, ' ');
        if (console_quit_key(50)) break;
    }
    print_status(stdout, song, seconds_since(start), name, status_live, '\n');
    song_free(song);
    console_keys_end();
    return 0;
}
