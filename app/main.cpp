// The slideshow program. Without arguments it shows wq.dat and wq.xm of the working
// directory over the whole screen, as it always did; a folder, --pack, --song, --show and
// --window are for people previewing a show of their own, --no-dialog for scripts.
#include <cstdio>
#include <cstdlib>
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

const char* const usage = "wq [--window] [--no-dialog] [--pack FILE] [--song FILE] [--show FILE] [FOLDER]";

// Printed with the usage line by --help and -h.
const char* const help =
    "Shows fourteen pictures from FOLDER/wq.dat, changing them in step with the song\n"
    "FOLDER/wq.xm, which it plays. FOLDER is the working directory when none is given; when\n"
    "that holds neither file, the default show installed with the program plays (share/wq\n"
    "beside its bin folder, as /usr/share/wq for /usr/bin/wq). --pack and --song name the\n"
    "two files instead. A show file beside the pack (wq.show beside wq.dat: the pack's name\n"
    "with .show; never the pack itself), or the one --show names, gives the show its own\n"
    "schedule of pictures and its end; without one the show ends by itself when the song\n"
    "reaches order 10, row 31 (about 80 seconds for the default show). The show covers the\n"
    "screen; Escape, Ctrl-C in its terminal or SIGTERM end it early. It needs a display\n"
    "(X11: DISPLAY); sound goes to the output SDL picks (set SDL_AUDIODRIVER to choose), and\n"
    "when none opens the show says why on stderr and runs silently in real time. A missing\n"
    "or unreadable file shows an ERROR box that waits for OK, and says which file and why\n"
    "in the box and on stderr; --no-dialog, or WQ_NO_DIALOG=1 in the environment, leaves\n"
    "the box out and exits at once (for scripts and kiosks).\n"
    "\n"
    "Options:\n"
    "  --pack FILE  the pictures (a pack made by mkpack) instead of FOLDER/wq.dat\n"
    "  --song FILE  the song (an XM module) instead of FOLDER/wq.xm\n"
    "  --show FILE  the show file instead of the one beside the pack\n"
    "  --window     show it in a window instead of over the whole screen\n"
    "  --no-dialog  a start-up failure only on stderr, with no ERROR box to wait for\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 after the show (its end, Escape, a closed window, SIGINT or SIGTERM),\n"
    "1 a start-up failure (the display, the pack, the show file, the song; FOLDER is not a\n"
    "folder), 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  wq --window myshow\n"
    "  wq --pack holiday.dat --song tune.xm\n"
    "  timeout 120 wq --no-dialog myshow || echo \"the show did not start\"\n";

// The default show installed with the program: share/wq beside the bin folder it runs from,
// where `cmake --install` and the Debian package put it. Empty when there is none.
std::string installed_show_folder() {
    // An empty program path means no installed show is looked for.
    const std::string program = platform_program_path();
    if (program.empty()) return {};
    // Two levels up from the program, for example /usr/bin/wq gives /usr/share/wq.
    const std::filesystem::path folder = file_path(program).parent_path().parent_path() / "share" / "wq";
    // The error_code overloads never throw. A failed check counts as "no file", so the result is
    // empty.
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
    // Only when both files are missing. One file alone keeps the working directory as the show.
    return !std::filesystem::exists("wq.dat", error) && !std::filesystem::exists("wq.xm", error);
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "wq: %s\nusage: %s\nTry 'wq --help' for more.\n", message.c_str(), usage);
    // Usage errors exit with 2, apart from start-up failures, which exit with 1.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Names in UTF-8 from here on, opened by the wide calls where the system needs them.
    platform_utf8_command_line(argc, argv);
    // Set before anything opens a file, so every stream below goes through the platform's opener.
    file_stream_set_opener(platform_open_file);
    SlideshowOptions options;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--", every argument is taken as the folder, even one starting with '-'.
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
        } else if (!options_ended && std::strcmp(arg, "--no-dialog") == 0) {
            options.no_dialog = true;
        } else if (!options_ended && (std::strcmp(arg, "--pack") == 0 || std::strcmp(arg, "--song") == 0 ||
                                      std::strcmp(arg, "--show") == 0)) {
            // A reference to the matching option, so the checks below and the assignment work on
            // that one field.
            const char*& file = std::strcmp(arg, "--pack") == 0   ? options.pack
                                : std::strcmp(arg, "--song") == 0 ? options.song
                                                                  : options.show;
            // Checked before the duplicate test, so a trailing flag says it needs a file.
            if (i + 1 == argc) return usage_error(std::string(arg) + " needs a file");
            // Relies on the options starting null. A second use of the same flag is a usage error,
            // not an override.
            if (file) return usage_error(std::string(arg) + " is given twice");
            file = argv[++i];
        } else if (!options_ended && arg[0] == '-' && arg[1] != '\0') {
            return usage_error(std::string("unknown option '") + arg + "'");
        } else if (!options.folder) {
            options.folder = arg;
        } else {
            return usage_error("shows one folder at a time");
        }
    }
    // Read after the arguments, so the environment can add --no-dialog but never take it away.
    if (slideshow_no_dialog_wanted(std::getenv(no_dialog_variable))) options.no_dialog = true;
    if (options.folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(file_path(options.folder), error)) {
            std::fprintf(stderr, "wq: %s: not a folder\n", options.folder);
            return 1;
        }
    }
    // Declared here so its buffer outlives options.folder, which points into it, until
    // slideshow_run returns.
    std::string installed;
    // The installed show is used only when nothing was named and the working directory holds
    // neither file.
    if (!options.folder && !options.pack && !options.song && working_directory_has_no_show()) {
        installed = installed_show_folder();
        if (!installed.empty()) options.folder = installed.c_str();
    }
    // Set up before the run, so a signal during start-up already ends the show.
    slideshow_stop_on_signals();
    return slideshow_run(platform_display(), slideshow_player_ops(), options);
}
