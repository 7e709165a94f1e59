/*
 * Gives the programs UTF-8 at the Windows edges: the command line is read again in UTF-16 and
 * turned into a UTF-8 argv kept in statics, console output is switched to the UTF-8 code page
 * until exit, and names are widened for opening files. The two helpers convert between the
 * encodings, each returning an empty string when the system reports no length.
 */
#include "platform/file.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace {

std::wstring wide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    // The length counts the terminator that the -1 input length includes; for "ab" it is 3, so the
    // text is sized 3 and cut back to 2.
    text.resize(static_cast<size_t>(length) - 1);
    return text;
}

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length) - 1);
    return out;
}

UINT console_output_code_page = 0;

void restore_console_code_page() {
    if (console_output_code_page != 0) SetConsoleOutputCP(console_output_code_page);
}

}  // namespace

void platform_utf8_command_line(int& argc, char**& argv) {
    int count = 0;
    LPWSTR* wide_argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_argv) {
        // Kept for the whole run, as the system's argv is.
        static std::vector<std::string> arguments;
        static std::vector<char*> pointers;
        arguments.clear();
        for (int i = 0; i < count; ++i) arguments.push_back(utf8(wide_argv[i]));
        LocalFree(wide_argv);
        pointers.clear();
        // The pointers are taken only after every argument is in place, since a later push_back
        // could move the strings and leave earlier pointers dangling.
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }
    // The console's code page belongs to the console, not to us: given back at exit.
    const UINT current = GetConsoleOutputCP();
    // The old page is saved and restored at exit only when the switch to UTF-8 succeeded.
    if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        console_output_code_page = current;
        std::atexit(restore_console_code_page);
    }
}

std::FILE* platform_open_file(const char* name, const char* mode) {
    return _wfopen(wide(name).c_str(), wide(mode).c_str());
}

bool platform_is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void platform_binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }
