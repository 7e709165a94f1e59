// The slideshow program. Without arguments it shows wq.dat and wq.xm of the working
// directory over the whole screen, as it always did; a folder and --window are for people
// previewing a show of their own.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "app/slideshow.h"

#ifndef WQ_VERSION
#error "WQ_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

const char* const usage = "slideshow [--window] [FOLDER]";

const char* const help =
    "Shows fourteen pictures from FOLDER/wq.dat, changing them in step with the song\n"
    "FOLDER/wq.xm, which it plays. FOLDER is the working directory when none is given. The\n"
    "show covers the screen and ends by itself when the song reaches order 10, row 31 (about\n"
    "80 seconds for the default show), or when Escape is pressed, Ctrl-C is typed in its\n"
    "terminal or it gets SIGTERM. It needs a display (X11: DISPLAY) and a sound output (SDL\n"
    "picks one; set SDL_AUDIODRIVER to choose). A missing or unreadable file shows an ERROR\n"
    "box and says which file and why on stderr.\n"
    "\n"
    "Options:\n"
    "  --window     show it in a window instead of over the whole screen\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 after the show (also after an ERROR box), 1 FOLDER is not a folder,\n"
    "2 a usage error.\n"
    "\n"
    "Example:\n"
    "  slideshow --window myshow\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "slideshow: %s\nusage: %s\nTry 'slideshow --help' for more.\n", message.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SlideshowOptions options;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (!options_ended && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::printf("usage: %s\n\n%s", usage, help);
            return 0;
        } else if (!options_ended && std::strcmp(arg, "--version") == 0) {
            std::printf("slideshow (wq) %s\n", WQ_VERSION);
            return 0;
        } else if (!options_ended && std::strcmp(arg, "--window") == 0) {
            options.window = true;
        } else if (!options_ended && arg[0] == '-' && arg[1] != '\0') {
            return usage_error(std::string("unknown option '") + arg + "'");
        } else if (!options.folder) {
            options.folder = arg;
        } else {
            return usage_error("shows one folder at a time");
        }
    }
    if (options.folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(options.folder, error)) {
            std::fprintf(stderr, "slideshow: %s: not a folder\n", options.folder);
            return 1;
        }
    }
    slideshow_stop_on_signals();
    return slideshow_run(platform_display(), slideshow_player_ops(), options);
}
