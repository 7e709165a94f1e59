#include "platform/file.h"

#include <emscripten.h>

// Node hands the programs UTF-8 arguments and takes UTF-8 names already.
void platform_utf8_command_line(int&, char**&) {}

std::FILE* platform_open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

// Emscripten's own streams always claim a terminal; under node the real descriptor is asked.
EM_JS(int, web_descriptor_is_terminal, (int fd), {
    if (typeof process === 'undefined' || typeof require === 'undefined') return 0;
    try {
        return require('tty').isatty(fd) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

bool platform_is_terminal(std::FILE* stream) {
    const int fd = stream == stdout ? 1 : stream == stderr ? 2 : stream == stdin ? 0 : -1;
    return fd >= 0 && web_descriptor_is_terminal(fd) != 0;
}

void platform_binary_stdout() {}
