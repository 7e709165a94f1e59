// The slideshow program. Without arguments it shows wq.dat and wq.xm of the working
// directory over the whole screen, as it always did; a folder and --window are for people
// previewing a show of their own.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "app/slideshow.h"
#include "module/file_stream.h"
#include "platform/file.h"
#include "platform/program.h"

#ifndef WQ_VERSION
#error "WQ_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

const char* const usage = "wq [--window] [FOLDER]";

const char* const help =
    "Shows fourteen pictures from FOLDER/wq.dat, changing them in step with the song\n"
    "FOLDER/wq.xm, which it plays. FOLDER is the working directory when none is given; when\n"
    "that holds neither file, the default show installed with the program plays (share/wq\n"
    "beside its bin folder, as /usr/share/wq for /usr/bin/wq). The show covers the\n"
    "screen and ends by itself when the song reaches order 10, row 31 (about 80 seconds for\n"
    "the default show), or when Escape is pressed, Ctrl-C is typed in its terminal or it gets\n"
    "SIGTERM. It needs a display (X11: DISPLAY) and a sound output (SDL picks one; set\n"
    "SDL_AUDIODRIVER to choose). A missing or unreadable file shows an ERROR box and says\n"
    "which file and why on stderr.\n"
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
    "  wq --window myshow\n";

// The default show installed with the program: share/wq beside the bin folder it runs from,
// where `cmake --install` and the Debian package put it. Empty when there is none.
std::string installed_show_folder() {
    const std::string program = platform_program_path();
    if (program.empty()) return {};
    const std::filesystem::path folder = file_path(program).parent_path().parent_path() / "share" / "wq";
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / "wq.dat", error) ||
        !std::filesystem::is_regular_file(folder / "wq.xm", error))
        return {};
    return file_path_text(folder);
}

// No show here: neither file in the working directory (one alone means the user means this
// folder, and its missing partner gets the usual ERROR box).
bool working_directory_has_no_show() {
    std::error_code error;
    return !std::filesystem::exists("wq.dat", error) && !std::filesystem::exists("wq.xm", error);
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "wq: %s\nusage: %s\nTry 'wq --help' for more.\n", message.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Names in UTF-8 from here on, opened by the wide calls where the system needs them.
    platform_utf8_command_line(argc, argv);
    file_stream_set_opener(platform_open_file);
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
            std::printf("wq (wq) %s\n", WQ_VERSION);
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
        if (!std::filesystem::is_directory(file_path(options.folder), error)) {
            std::fprintf(stderr, "wq: %s: not a folder\n", options.folder);
            return 1;
        }
    }
    std::string installed;
    if (!options.folder && working_directory_has_no_show()) {
        installed = installed_show_folder();
        if (!installed.empty()) options.folder = installed.c_str();
    }
    slideshow_stop_on_signals();
    return slideshow_run(platform_display(), slideshow_player_ops(), options);
}
