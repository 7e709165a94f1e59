// Files the tools write. Nothing a user owns is destroyed: an output is never one of the
// inputs, an existing file of another kind is replaced only with --force, and the new
// content goes to a temporary file beside the target that is renamed into place only when
// it is complete, so a failed or interrupted run leaves no half file under the user's name.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What a tool may replace without --force: a file of the kind it writes.
enum class OutputKind {
    wav,         // RIFF/WAVE
    positions,   // xmrender's "block order row" lines
    image_pack,  // fourteen one-bit 256 x 256 BMP records
    png,
    bmp,
    xm,
};

// Whether the file at `path` is of `kind`, by its first bytes.
bool output_is_kind(const std::string& path, OutputKind kind);

// Whether `path` may be written: false, with the reason in `error`, when it is one of the
// `inputs` (the same file, by device and inode, whatever the name), a folder, or an
// existing non-empty regular file that is not of `kind` while `force` is off. A missing
// file, an empty one, or a device or pipe (written directly) may be written.
bool output_allowed(const std::string& path, const std::vector<std::string>& inputs, OutputKind kind, bool force,
                    std::string& error);

// Whether two outputs name the same file (existing or not).
bool output_same_target(const std::string& a, const std::string& b);

struct OutputFile {
    std::string path;   // where the content belongs
    std::string temp;   // where it is written until it is complete; empty when direct
    std::FILE* file = nullptr;
    int write_errno = 0;   // why the first failed output_write failed
    bool finish_failed = false;
};

// Opens a temporary file in the target's folder (or a device or pipe itself) for writing
// in binary mode. False with the reason in `error`.
bool output_open(OutputFile& out, const std::string& path, std::string& error);
// Writes to the file, remembering why the first failed write failed.
bool output_write(OutputFile& out, const void* data, size_t size);
// Closes the file, checking that everything reached it. False with `error` naming the
// file when a write or the close failed (the temporary file stays until discarded).
bool output_finish(OutputFile& out, std::string& error);
// Closes the file (unless output_finish did) and renames it into place. False, with `error` naming the file, when a
// write, the close or the rename failed; the temporary file is then removed.
bool output_commit(OutputFile& out, std::string& error);
// Closes and removes the temporary file; the target is left as it was.
void output_discard(OutputFile& out);

// Writes `path` through a temporary file that `write_to(file, error)` fills by name (for
// writers that open the file themselves), renamed into place when it succeeds.
bool output_write_file(const std::string& path,
                       const std::function<bool(const std::string& file, std::string& error)>& write_to,
                       std::string& error);

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file still open before the
// process ends by the signal as it would have without this.
void output_remove_on_signal();
