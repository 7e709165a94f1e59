#include "common/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "lib/picture.h"
#include "module/xm_format.h"

namespace fs = std::filesystem;

namespace {

// The temporary files a signal must remove: fixed storage, so the handler only reads.
constexpr int max_pending = 32;
char pending[max_pending][4096];
std::atomic<bool> pending_used[max_pending];

void pending_add(const std::string& temp) {
    if (temp.size() >= sizeof pending[0]) return;
    for (int i = 0; i < max_pending; ++i) {
        if (pending_used[i].load()) continue;
        std::memcpy(pending[i], temp.c_str(), temp.size() + 1);
        pending_used[i].store(true);
        return;
    }
}

void pending_remove(const std::string& temp) {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load() && temp == pending[i]) pending_used[i].store(false);
}

extern "C" void remove_pending_and_die(int signal_number) {
    for (int i = 0; i < max_pending; ++i)
        if (pending_used[i].load()) std::remove(pending[i]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The first bytes of a file (fewer when it is shorter).
std::string file_head(const std::string& path, size_t count) {
    std::string head;
    std::FILE* f = std::fopen(path.c_str(), "rb");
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
    if (fs::file_size(path, ec) < record * records || ec) return false;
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
    case OutputKind::positions: return is_positions_text(file_head(path, 4096));
    case OutputKind::image_pack: return is_image_pack(path);
    case OutputKind::png: return file_head(path, 8) == std::string("\x89PNG\r\n\x1a\n", 8);
    case OutputKind::bmp: return file_head(path, 2) == "BM";
    case OutputKind::xm:
        return file_head(path, xm_module_header::signature.size) == xm_module_header::signature_text;
    }
    return false;
}

namespace {

const char* kind_name(OutputKind kind) {
    switch (kind) {
    case OutputKind::wav: return "a WAV file";
    case OutputKind::positions: return "a positions file";
    case OutputKind::image_pack: return "an image pack";
    case OutputKind::png: return "a PNG picture";
    case OutputKind::bmp: return "a BMP picture";
    case OutputKind::xm: return "an XM module";
    }
    return "";
}

std::string temp_name_beside(const std::string& path) {
    const fs::path target(path);
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    for (;;) {
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string name = ".";
        name += target.filename().string();
        name += '.';
        name += suffix;
        name += ".tmp";
        const fs::path temp = target.parent_path() / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(temp, ec))) return temp.string();
    }
}

}  // namespace

bool output_same_target(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    if (fs::equivalent(a, b, ea)) return true;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

bool output_allowed(const std::string& path, const std::vector<std::string>& inputs, OutputKind kind, bool force,
                    std::string& error) {
    std::error_code ec;
    for (const std::string& input : inputs) {
        if (fs::equivalent(path, input, ec)) {
            error = path + (path == input ? ": is the input" : ": is the same file as the input " + input) +
                    "; refusing to write over it";
            return false;
        }
    }
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return true;
    if (fs::is_directory(status)) {
        error = path + ": is a folder";
        return false;
    }
    if (!fs::is_regular_file(status)) return true;   // a device or a pipe
    if (force || fs::file_size(path, ec) == 0 || output_is_kind(path, kind)) return true;
    error = path + ": exists and is not " + kind_name(kind) + "; refusing to replace it (--force replaces it)";
    return false;
}

bool output_open(OutputFile& out, const std::string& path, std::string& error) {
    out = OutputFile{};
    out.path = path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        out.file = std::fopen(path.c_str(), "wb");   // a device or a pipe
    } else {
        out.temp = temp_name_beside(path);
        pending_add(out.temp);
        out.file = std::fopen(out.temp.c_str(), "wb");
        if (!out.file) pending_remove(out.temp);
    }
    if (!out.file) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool output_write(OutputFile& out, const void* data, size_t size) {
    if (!out.file) return false;
    if (std::fwrite(data, 1, size, out.file) == size) return true;
    if (out.write_errno == 0) out.write_errno = errno;
    return false;
}

bool output_finish(OutputFile& out, std::string& error) {
    int reason = out.write_errno;
    bool ok = reason == 0;
    if (out.file) {
        if (std::ferror(out.file)) ok = false;
        if (std::fflush(out.file) != 0 && !reason) reason = errno;
        if (std::fclose(out.file) != 0 && !reason) reason = errno;
        out.file = nullptr;
        if (reason) ok = false;
    }
    out.write_errno = reason;
    if (!ok) error = out.path + ": write failed" + (reason ? std::string(": ") + std::strerror(reason) : std::string());
    out.finish_failed = !ok;
    return ok;
}

bool output_commit(OutputFile& out, std::string& error) {
    if ((out.file || out.finish_failed) && !output_finish(out, error)) {
        output_discard(out);
        return false;
    }
    if (out.temp.empty()) return true;
    std::error_code ec;
    std::filesystem::rename(out.temp, out.path, ec);
    if (ec) {
        error = out.path + ": cannot put the finished file in place: " + ec.message();
        output_discard(out);
        return false;
    }
    pending_remove(out.temp);
    out.temp.clear();
    return true;
}

void output_discard(OutputFile& out) {
    if (out.file) std::fclose(out.file);
    out.file = nullptr;
    if (!out.temp.empty()) {
        std::remove(out.temp.c_str());
        pending_remove(out.temp);
        out.temp.clear();
    }
}

void output_remove_on_signal() {
    std::signal(SIGINT, remove_pending_and_die);
    std::signal(SIGTERM, remove_pending_and_die);
#ifdef SIGHUP
    std::signal(SIGHUP, remove_pending_and_die);
#endif
}

bool output_write_file(const std::string& path,
                       const std::function<bool(const std::string& file, std::string& error)>& write_to,
                       std::string& error) {
    OutputFile out;
    if (!output_open(out, path, error)) return false;
    // The writer opens the file by its name itself.
    std::fclose(out.file);
    out.file = nullptr;
    if (!write_to(out.temp.empty() ? path : out.temp, error)) {
        // The user knows the file by its own name, not by the temporary one.
        for (size_t at; !out.temp.empty() && (at = error.find(out.temp)) != std::string::npos;)
            error.replace(at, out.temp.size(), path);
        output_discard(out);
        return false;
    }
    return output_commit(out, error);
}
