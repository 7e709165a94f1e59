/*
 * Gives the module loader a table of stream callbacks over C standard I/O, plus the shared way
 * programs open a file by UTF-8 name. Every open goes through the replaceable opener, after
 * file_stream_refusal has turned away folders and other non-regular files. The FileStreamHost
 * passed as context records why the latest open failed, so the loader can report it.
 */
#include "module/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include "module/stream.h"

namespace {
// Starts as std::fopen; file_stream_set_opener replaces it, and passing null restores std::fopen.
FileOpener file_opener = std::fopen;
}  // namespace

void file_stream_set_opener(FileOpener opener) { file_opener = opener ? opener : std::fopen; }

std::FILE* file_open(const char* name, const char* mode) { return file_opener(name, mode); }

std::filesystem::path file_path(const std::string& name) {
    // The bytes are copied unchanged into a char8_t string, so the path reads them as UTF-8 and
    // not as the narrow code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string file_path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

const char* file_stream_refusal(const char* name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file_path(name), error);
    // A failed status call or a missing name gives null, leaving the open itself to report the
    // reason.
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return nullptr;
    return std::filesystem::is_directory(status) ? "is a folder" : "not a regular file";
}

namespace {

void* file_host_open(void* context, const char* name) {
    FileStreamHost& host = *static_cast<FileStreamHost*>(context);
    const char* why = file_stream_refusal(name);
    std::FILE* file = why ? nullptr : file_open(name, "rb");
    // errno is read only when the open itself failed, not when a refusal stopped it.
    if (!file && !why) why = std::strerror(errno);
    // Clears the message to "" after a successful open; a longer reason is cut to fit 128 bytes.
    std::snprintf(host.open_failure, sizeof host.open_failure, "%s", file ? "" : why);
    return file;
}

int file_host_close(void*, void* host_file) { return std::fclose(static_cast<std::FILE*>(host_file)); }

int32_t file_host_read(void*, void* buffer, int32_t count, void* host_file) {
    if (count <= 0) return 0;   // a negative count would become a huge size_t
    return static_cast<int32_t>(
        std::fread(buffer, 1, static_cast<size_t>(count), static_cast<std::FILE*>(host_file)));
}

int file_host_seek(void*, void* host_file, int32_t offset, int8_t origin) {
    return std::fseek(static_cast<std::FILE*>(host_file), offset, static_cast<int>(origin));
}

int32_t file_host_tell(void*, void* host_file) {
    return static_cast<int32_t>(std::ftell(static_cast<std::FILE*>(host_file)));
}

const char* file_host_open_failure(void* context) { return static_cast<FileStreamHost*>(context)->open_failure; }

}  // namespace

StreamCallbacks file_stream_callbacks(FileStreamHost& host) {
    return StreamCallbacks{&host,          file_host_open, file_host_close, file_host_read,
                           file_host_seek, file_host_tell, file_host_open_failure};
}

SongLoad song_load_file(const char* name, SampleLoadCallback sample_load_callback) {
    // The host lives for the whole load on this frame, so it outlives the table's use.
    FileStreamHost host{};
    return song_load_with(file_stream_callbacks(host), name, sample_load_callback);
}
