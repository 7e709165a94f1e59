// Files the tools write. Nothing a user owns is destroyed: an output is never one of the
// inputs, an existing file of another kind is replaced only with --force, and the new
// content goes to a temporary file beside the target that is flushed to the disk and
// renamed into place only when it is complete, so a failed or interrupted run leaves no
// half file under the user's name. A symbolic link is written through (its target is
// replaced, the link stays); a device or pipe, or a name under /dev or /proc (as
// /dev/stdout), is written directly; a replaced file keeps its permissions.
//
// Temporary files are named ".wq-XXXXXXXX.tmp" (eight hex digits), short enough beside
// any legal name, and held locked while written: a run that finds one in its output folder
// that nobody holds (left by a killed run) removes it. Under node, whose file locks always
// succeed, the digits carry the writer's process id, and a run removes the files of
// writers that are gone.
#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

// Why an output was refused or failed. The text names no file: whoever reports it puts the
// output's name in front ("TOOL: PATH: TEXT"), but for `terminal`, which has none.
enum class OutputFileError : uint8_t {
    none,
    is_input,       // the same file as an input (named in the text); never written over
    is_folder,
    other_kind,     // an existing file of another kind, without --force
    terminal,       // binary data to a terminal
    cannot_write,   // the open, a write, the flush or the close failed
    cannot_place,   // the finished file could not be renamed into place
};
using OutputFileResult = Result<OutputFileError>;

// What a tool may replace without --force: a file of the kind it writes.
enum class OutputKind {
    wav,         // RIFF/WAVE
    flac,        // fLaC
    positions,   // xmrender's "block order row" lines
    events,      // the song's events as JSON Lines ({"frame":...} a line)
    image_pack,  // fourteen one-bit 256 x 256 BMP records
    png,
    bmp,
    xm,
};

// Whether the file at `path` is of `kind`, by its first bytes.
bool output_is_kind(const std::string& path, OutputKind kind);

// Whether `path` may be written: a failure when it is one of the `inputs` (the same file,
// by device and inode, whatever the name), a folder, or an existing non-empty regular file
// that is not of `kind` while `force` is off. A missing file, an empty one, or a device or
// pipe (written directly) may be written.
OutputFileResult output_allowed(const std::string& path, const std::vector<std::string>& inputs, OutputKind kind,
                                bool force);

// Whether two outputs name the same file (existing or not).
bool output_same_target(const std::string& a, const std::string& b);

struct OutputFile {
    std::string path;     // where the content belongs, as the user named it
    std::string target;   // the file replaced: `path` with its symbolic links followed
    std::string temp;     // where it is written until it is complete; empty when direct
    std::FILE* file = nullptr;
    int write_errno = 0;   // why the first failed output_write failed
    bool finish_failed = false;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A file neither committed nor discarded is discarded as it goes: an early return
    // leaves no temporary file behind.
    ~OutputFile();
};

// Opens a temporary file in the target's folder (or a device or pipe itself) for writing
// in binary mode.
OutputFileResult output_open(OutputFile& out, const std::string& path);
// Standard output as the file ("-"), written directly in binary mode; refused when it is
// a terminal.
OutputFileResult output_open_stdout(OutputFile& out);
// Standard output for text, which a terminal may show: written directly, as
// output_open_stdout does, but never refused.
void output_open_stdout_text(OutputFile& out);
// Writes to the file, remembering why the first failed write failed.
bool output_write(OutputFile& out, const void* data, size_t size);
// Closes the file, checking that everything reached it; a failure when a write or the
// close failed (the temporary file stays until discarded).
OutputFileResult output_finish(OutputFile& out);
// Closes the file (unless output_finish did) and renames it into place; a failure when a
// write, the close or the rename failed, the temporary file then removed.
OutputFileResult output_commit(OutputFile& out);
// Closes and removes the temporary file; the target is left as it was.
void output_discard(OutputFile& out);

// Writes `bytes` to `path` through output_open and output_commit.
OutputFileResult output_write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// From now on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove every temporary file
// still open before the process ends by the signal as it would have without this.
void output_remove_on_signal();

// Removes every temporary file still open (for an exit on a fatal error).
void output_discard_all();

// Whether `name` (a file name without folder) is one of our temporary names.
bool output_is_temp_name(const std::string& name);
