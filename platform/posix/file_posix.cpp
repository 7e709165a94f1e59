/*
 * On POSIX the arguments and file names pass through as bytes, so nothing is converted.
 */
#include "platform/file.h"

#include <unistd.h>

void platform_utf8_command_line(int&, char**&) {}

std::FILE* platform_open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

bool platform_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void platform_binary_stdout() {}
