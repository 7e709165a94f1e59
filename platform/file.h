// File names as UTF-8 on every system. Windows hands programs their arguments and takes
// names in the ANSI code page through its narrow calls, which cannot hold most names; its
// backend takes the wide command line and opens files by the wide calls instead.
#pragma once
#include <cstdio>

// Replaces argc and argv by the command line in UTF-8 (unchanged where it already is), and
// has the console show UTF-8 output for the run. Call first thing in main.
void platform_utf8_command_line(int& argc, char**& argv);

// std::fopen by a UTF-8 name.
std::FILE* platform_open_file(const char* name, const char* mode);

// Whether a standard stream goes to a terminal (progress shown in place is for people).
bool platform_is_terminal(std::FILE* stream);
// Has stdout pass bytes unchanged (Windows would turn each 10 into 13 10).
void platform_binary_stdout();
