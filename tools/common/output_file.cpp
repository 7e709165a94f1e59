#include "common/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "lib/picture.h"
#include "module/file_stream.h"
#include "module/xm_format.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// The temporary files a signal must remove: fixed storage, so the handler only reads.
constexpr int max_pending = 32;
fs::path::value_type pending[max_pending][4096];
std::atomic<bool> pending_used[max_pending];

void pending_add(const fs::path& temp) {
    const auto& native = temp.native();
    if (native.size() >= std::size(pending[0])) return;
    for (int i = 0; i < max_pending; ++i) {
        if (pending_used[i].load()) continue;
        std::memcpy(pending[i], native.c_str(), (native.size() + 1) * sizeof native[0]);
        pending_used[i].store(true);
        return;
    }
}

void pending_remove(const fs::path& temp) {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load() && temp.native() == pending[i]) pending_used[i].store(false);
}

void remove_native(const fs::path::value_type* name) {
#ifdef _WIN32
    _wremove(name);
#else
    unlink(name);
#endif
}

extern "C" void remove_pending_and_die(int signal_number) {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load()) remove_native(pending[i]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The first bytes of a file (fewer when it is shorter).
std::string file_head(const std::string& path, size_t count) {
    std::string head;
    if (file_stream_refusal(path.c_str())) return head;
    std::FILE* f = file_open(path.c_str(), "rb");
    if (!f) return head;
    head.resize(count);
    head.resize(std::fread(head.data(), 1, count, f));
    std::fclose(f);
    return head;
}

bool is_positions_text(const std::string& head) {
    // Whole lines of three numbers; the last line may be cut by the read.
    int numbers = 0;
    bool in_number = false;
    for (char c : head) {
        if (c >= '0' && c <= '9') {
            if (!in_number) ++numbers;
            in_number = true;
        } else if (c == ' ' && in_number && numbers % 3 != 0) {
            in_number = false;
        } else if (c == '\n' && in_number && numbers % 3 == 0) {
            in_number = false;
        } else {
            return false;
        }
    }
    return numbers >= 3;
}

bool is_image_pack(const std::string& path) {
    constexpr size_t record = picture_record_bytes, records = pack_picture_count;
    std::error_code ec;
    if (fs::file_size(file_path(path), ec) < record * records || ec) return false;
    std::string bytes = file_head(path, record * records);
    if (bytes.size() < record * records) return false;
    for (size_t n = 0; n < records; ++n)
        if (!picture_record_header_valid(reinterpret_cast<const uint8_t*>(bytes.data()) + n * record)) return false;
    return true;
}

}  // namespace

bool output_is_kind(const std::string& path, OutputKind kind) {
    switch (kind) {
    case OutputKind::wav: {
        const std::string h = file_head(path, 12);
        return h.size() == 12 && h.compare(0, 4, "RIFF") == 0 && h.compare(8, 4, "WAVE") == 0;
    }
    case OutputKind::flac: return file_head(path, 4) == "fLaC";
    case OutputKind::positions: return is_positions_text(file_head(path, 4096));
    case OutputKind::events: return file_head(path, 9) == "{\"frame\":";
    case OutputKind::image_pack: return is_image_pack(path);
    case OutputKind::png: return file_head(path, 8) == std::string("\x89PNG\r\n\x1a\n", 8);
    case OutputKind::bmp: return file_head(path, 2) == "BM";
    case OutputKind::xm:
        return file_head(path, xm_module_header::signature.size) == xm_module_header::signature_text;
    }
    return false;
}

bool output_is_temp_name(const std::string& name) {
    // ".wq-" eight lower-case hex digits ".tmp"
    if (name.size() != 16 || name.compare(0, 4, ".wq-") != 0 || name.compare(12, 4, ".tmp") != 0) return false;
    for (size_t i = 4; i < 12; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

namespace {

const char* kind_name(OutputKind kind) {
    switch (kind) {
    case OutputKind::wav: return "a WAV file";
    case OutputKind::flac: return "a FLAC file";
    case OutputKind::positions: return "a positions file";
    case OutputKind::events: return "an events file";
    case OutputKind::image_pack: return "an image pack";
    case OutputKind::png: return "a PNG picture";
    case OutputKind::bmp: return "a BMP picture";
    case OutputKind::xm: return "an XM module";
    }
    return "";
}

// Names of open descriptors and devices: written as they are, never renamed over.
bool is_system_name(const fs::path& path) {
    const std::string text = file_path_text(path);
    return text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0;
}

// `path` with its symbolic links followed (the last one may point at nothing yet). Sets
// `direct` when a name on the way is a device's or a descriptor's.
fs::path follow_links(fs::path path, bool& direct) {
    direct = is_system_name(path);
    for (int hops = 0; hops < 40 && !direct; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
        direct = is_system_name(path);
    }
    return path;
}

#ifdef __EMSCRIPTEN__
// Under node, file locks always succeed, and a Ctrl-C during the render ends the process
// before any handler of ours runs. So a temporary name carries its writer's process id
// (low 24 bits; a counter above them): the next run removes the files of writers that are
// gone.
EM_JS(int, node_process_id, (), { return (typeof process !== 'undefined' && process.pid) || 0; });
EM_JS(int, node_process_alive, (int pid), {
    try {
        process.kill(pid, 0);
        return 1;
    } catch (e) {
        return e.code === 'EPERM' ? 1 : 0;
    }
});

uint32_t temp_name_number() {
    static uint32_t made = 0;
    return (++made & 0xFFu) << 24 | (static_cast<uint32_t>(node_process_id()) & 0xFFFFFFu);
}

// A temporary file of a writer that no longer runs. Another process's id only: this
// process's own are its pending files, or an earlier process's whose id came round again,
// which is left alone.
bool writer_gone(const std::string& name) {
    const auto pid = static_cast<int>(std::strtoul(name.substr(4, 8).c_str(), nullptr, 16) & 0xFFFFFFu);
    return pid != 0 && pid != node_process_id() && !node_process_alive(pid);
}
#endif

// Opens a new temporary file of ours in `folder`, locked while it is ours. Null with errno
// set when it cannot be made.
std::FILE* create_temp(const fs::path& folder, fs::path& temp) {
#ifndef __EMSCRIPTEN__
    static std::mt19937 random{std::random_device{}()};
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[24];
#ifdef __EMSCRIPTEN__
        std::snprintf(name, sizeof name, ".wq-%08x.tmp", static_cast<unsigned>(temp_name_number()));
#else
        std::snprintf(name, sizeof name, ".wq-%08x.tmp", static_cast<unsigned>(random()));
#endif
        temp = folder.empty() ? fs::path(name) : folder / name;
#ifdef _WIN32
        // Windows lets nobody remove a file that is open: the open is the lock.
        const int fd = _wopen(temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        if (std::FILE* file = _fdopen(fd, "wb")) return file;
        _close(fd);
        _wremove(temp.c_str());
        return nullptr;
#else
        const int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        // A cleaner that took the file between the open and the lock has removed it: the
        // file still has its name once we hold the lock, or we start again.
        struct stat st {};
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 || st.st_nlink == 0) {
            close(fd);
            continue;
        }
        if (std::FILE* file = fdopen(fd, "wb")) return file;
        const int saved = errno;
        close(fd);
        unlink(temp.c_str());
        errno = saved;
        return nullptr;
#endif
    }
    errno = EEXIST;
    return nullptr;
}

bool is_pending(const fs::path& temp) {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load() && temp.native() == pending[i]) return true;
    return false;
}

// Removes the temporary files of runs that ended before they could (SIGKILL, a crash, a
// power cut): ours by their name, and held by no running writer (under node: whose writer's
// process is gone).
void remove_stale_temps(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : entries) {
        if (!output_is_temp_name(file_path_text(entry.path().filename()))) continue;
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (is_pending(entry.path())) continue;   // this run's own (its lock is its own too)
#if defined(__EMSCRIPTEN__)
        if (writer_gone(file_path_text(entry.path().filename()))) unlink(entry.path().c_str());
#elif defined(_WIN32)
        _wremove(entry.path().c_str());   // fails while its writer has it open
#else
        const int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) unlink(entry.path().c_str());
        close(fd);
#endif
    }
}

// Flushes the file's data to the disk; errno when it cannot (a pipe or a terminal cannot,
// and needs not).
bool sync_file(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    if (fsync(fileno(file)) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP || errno == EROFS;
#endif
}

// The permissions (and, where we may, the owner) of the file replaced, given to the new one.
void keep_attributes(std::FILE* file, const fs::path& target) {
#ifdef _WIN32
    (void)file;
    (void)target;
#else
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (fchown(fileno(file), st.st_uid, st.st_gid) != 0) {
        // Only root may give a file away; the mode is kept all the same.
    }
    fchmod(fileno(file), st.st_mode & 07777);
#endif
}

bool rename_into_place(const fs::path& temp, const fs::path& target, std::string& reason) {
#ifdef _WIN32
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    reason = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    return false;
#else
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The new name reaches the disk with the folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
#endif
}

}  // namespace

bool output_same_target(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    if (fs::equivalent(file_path(a), file_path(b), ea)) return true;
    const fs::path ca = fs::weakly_canonical(file_path(a), ea), cb = fs::weakly_canonical(file_path(b), eb);
    return !ea && !eb && ca == cb;
}

OutputFileResult output_allowed(const std::string& path, const std::vector<std::string>& inputs, OutputKind kind,
                                bool force) {
    std::error_code ec;
    for (const std::string& input : inputs) {
        // The input's name goes in whole unless it is longer than the line holds.
        if (fs::equivalent(file_path(path), file_path(input), ec))
            return result_failed(OutputFileError::is_input,
                                 ((path == input ? "is the input" : "is the same file as the input " + input) +
                                  "; refusing to write over it")
                                     .c_str());
    }
    const fs::file_status status = fs::status(file_path(path), ec);
    if (!fs::exists(status)) return result_ok<OutputFileError>();
    if (fs::is_directory(status)) return result_failed(OutputFileError::is_folder, "is a folder");
    if (!fs::is_regular_file(status)) return result_ok<OutputFileError>();   // a device or a pipe
    if (force || fs::file_size(file_path(path), ec) == 0 || output_is_kind(path, kind))
        return result_ok<OutputFileError>();
    return result_failed(
        OutputFileError::other_kind,
        ("exists and is not " + std::string(kind_name(kind)) + "; refusing to replace it (--force replaces it)").c_str());
}

OutputFile::~OutputFile() { output_discard(*this); }

namespace {

// A fresh record for `path`, whatever the last use left.
void output_reset(OutputFile& out, const std::string& path) {
    output_discard(out);
    out.path = path;
    out.target.clear();
    out.write_errno = 0;
    out.finish_failed = false;
}

}  // namespace

OutputFileResult output_open(OutputFile& out, const std::string& path) {
    output_reset(out, path);
    bool direct = false;
    const fs::path target = follow_links(file_path(path), direct);
    out.target = file_path_text(target);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (direct || (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))) {
        out.file = file_open(path.c_str(), "wb");   // a device, a pipe, a descriptor's name
    } else {
        const fs::path folder = target.parent_path();
        remove_stale_temps(folder);
        fs::path temp;
        out.file = create_temp(folder, temp);
        if (out.file) {
            out.temp = file_path_text(temp);
            pending_add(temp);
            keep_attributes(out.file, target);
        }
    }
    if (!out.file) return result_failed(OutputFileError::cannot_write, "cannot write", std::strerror(errno));
    return result_ok<OutputFileError>();
}

OutputFileResult output_open_stdout(OutputFile& out) {
    output_reset(out, std::string());
    // By count and character: GCC 12 warns wrongly (-Wrestrict) of a literal assigned here.
    out.path.assign(1, '-');
    out.target.assign(1, '-');
    if (platform_is_terminal(stdout))
        return result_failed(OutputFileError::terminal,
                             "will not write binary data to a terminal; redirect standard output or name a file");
    platform_binary_stdout();
    out.file = stdout;
    return result_ok<OutputFileError>();
}

void output_open_stdout_text(OutputFile& out) {
    output_reset(out, std::string());
    out.path.assign(1, '-');
    out.target.assign(1, '-');
    // Binary on Windows too: the same bytes as a file gets.
    platform_binary_stdout();
    out.file = stdout;
}

bool output_write(OutputFile& out, const void* data, size_t size) {
    if (!out.file) return false;
    if (std::fwrite(data, 1, size, out.file) == size) return true;
    if (out.write_errno == 0) out.write_errno = errno ? errno : EIO;
    return false;
}

OutputFileResult output_finish(OutputFile& out) {
    int reason = out.write_errno;
    bool ok = reason == 0;
    if (out.file) {
        if (std::ferror(out.file)) ok = false;
        if (std::fflush(out.file) != 0 && !reason) reason = errno;
        // The data on the disk before the name: a crash after the rename must not leave
        // the new name on empty blocks.
        if (!out.temp.empty() && reason == 0 && !sync_file(out.file)) reason = errno;
        if (std::fclose(out.file) != 0 && !reason) reason = errno;
        out.file = nullptr;
        if (reason) ok = false;
    }
    out.write_errno = reason;
    out.finish_failed = !ok;
    if (!ok) return result_failed(OutputFileError::cannot_write, "write failed", reason ? std::strerror(reason) : "");
    return result_ok<OutputFileError>();
}

OutputFileResult output_commit(OutputFile& out) {
    if (out.file || out.finish_failed) {
        if (OutputFileResult finished = output_finish(out); !finished.ok()) {
            output_discard(out);
            return finished;
        }
    }
    if (out.temp.empty()) return result_ok<OutputFileError>();
    std::string reason;
    if (!rename_into_place(file_path(out.temp), file_path(out.target), reason)) {
        output_discard(out);
        return result_failed(OutputFileError::cannot_place, "cannot put the finished file in place", reason.c_str());
    }
    pending_remove(file_path(out.temp));
    out.temp.clear();
    return result_ok<OutputFileError>();
}

void output_discard(OutputFile& out) {
    if (out.file) std::fclose(out.file);
    out.file = nullptr;
    if (!out.temp.empty()) {
        const fs::path temp = file_path(out.temp);
        remove_native(temp.c_str());
        pending_remove(temp);
        out.temp.clear();
    }
}

void output_discard_all() {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load()) remove_native(pending[i]);
}

void output_remove_on_signal() {
    std::signal(SIGINT, remove_pending_and_die);
    std::signal(SIGTERM, remove_pending_and_die);
#ifdef SIGHUP
    std::signal(SIGHUP, remove_pending_and_die);
#endif
#ifdef SIGQUIT
    std::signal(SIGQUIT, remove_pending_and_die);
#endif
#ifdef SIGPIPE
    std::signal(SIGPIPE, remove_pending_and_die);
#endif
}

OutputFileResult output_write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile out;
    if (OutputFileResult opened = output_open(out, path); !opened.ok()) return opened;
    output_write(out, bytes.data(), bytes.size());
    return output_commit(out);
}
