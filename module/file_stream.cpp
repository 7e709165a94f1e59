#include "module/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include "module/stream.h"

namespace {
FileOpener file_opener = std::fopen;
}  // namespace

void file_stream_set_opener(FileOpener opener) { file_opener = opener ? opener : std::fopen; }

std::FILE* file_open(const char* name, const char* mode) { return file_opener(name, mode); }

std::filesystem::path file_path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string file_path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

const char* file_stream_refusal(const char* name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file_path(name), error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return nullptr;
    return std::filesystem::is_directory(status) ? "is a folder" : "not a regular file";
}

void* host_open(const char* name) {
    if (const char* refusal = file_stream_refusal(name)) {
        stream_set_open_failure(refusal);
        return nullptr;
    }
    std::FILE* file = file_open(name, "rb");
    if (!file) stream_set_open_failure(std::strerror(errno));
    return file;
}

int host_close(void* host_file) { return std::fclose(static_cast<std::FILE*>(host_file)); }

int32_t host_read(void* buffer, int32_t count, void* host_file) {
    if (count <= 0) return 0;   // a negative count would become a huge size_t
    return static_cast<int32_t>(
        std::fread(buffer, 1, static_cast<size_t>(count), static_cast<std::FILE*>(host_file)));
}

int host_seek(void* host_file, int32_t offset, int8_t origin) {
    return std::fseek(static_cast<std::FILE*>(host_file), offset, static_cast<int>(origin));
}

int32_t host_tell(void* host_file) {
    return static_cast<int32_t>(std::ftell(static_cast<std::FILE*>(host_file)));
}

void file_stream_install() {
    stream_set_callbacks(host_open, host_close, host_read, host_seek, host_tell);
}
