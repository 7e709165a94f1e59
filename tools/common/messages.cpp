/*
 * Formats the text the tools print and writes their failure and warning lines to stderr, each led
 * by the tool's name.
 */
#include "common/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string tool_printable(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string tool_escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            // Five bytes hold "\x", two hex digits and the NUL, which is enough for any byte
            // value.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string tool_time_text(int64_t ms) {
    char text[32];
    // For example, 125432 ms gives "2:05.432". The minutes have no upper limit.
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

void tool_report(const char* tool, const std::string& path, const char* text) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), text);
}

void tool_report_load_failure(const char* tool, const char* path, const Result<SongLoadError>& failure) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, path, failure.text);
}

void tool_warn_if_ended_early(const char* tool, const char* path, const SongFile& file) {
    if (file.ended_early)
        std::fprintf(stderr, "%s: %s: warning: the file ends early; what is missing plays as silence\n",
                     tool, path);
}

ToolError tool_stdout_error(const char* tool) {
    // errno is cleared first so that a failure which sets no errno is still reported, as "write
    // error".
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return ToolError::none;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", tool, errno ? std::strerror(errno) : "write error");
    return ToolError::output;
}
