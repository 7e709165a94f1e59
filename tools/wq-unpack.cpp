// wq-unpack [--force] PACK.dat OUTDIR: writes the fourteen pictures of a pack as PNG files, the
// way the slideshow shows them (unpack --help tells more).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "lib/picture_file.h"
#include "module/file_stream.h"

namespace {

const CliProgram program{
    "wq-unpack",
    "wq-unpack [--force] PACK.dat OUTDIR",
    "Writes the fourteen pictures of an image pack as picture00.png to picture13.png in\n"
    "OUTDIR (made when missing), as the slideshow draws them before the screen stretches them\n"
    "to its shape: the pack's first stored line at the bottom, a set bit white. It warns when\n"
    "the file is not a pack of fourteen one-bit 256 x 256 records, and shows what the slideshow\n"
    "would show all the same (a short file's missing part black). Existing files that are not\n"
    "PNG pictures are replaced only with --force; each picture is written under a temporary\n"
    "name and put in place when complete.\n"
    "\n"
    "Options:\n"
    "  --force      replace files in OUTDIR even when they are not PNG pictures\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the pack could not be read or a picture not written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  wq-unpack myshow/wq.dat myshow/preview\n",
    {{"--force", nullptr}},
};

// What a pack should be, record by record, as warnings; the pictures come out regardless.
void warn_unless_pack(const std::string& path, const std::vector<uint8_t>& records, uint64_t file_bytes) {
    // The size is computed in 64 bits, like file_bytes, so the comparisons below do not depend on
    // the width of size_t.
    const uint64_t size = static_cast<uint64_t>(pack_picture_count) * picture_record_bytes;
    // Long files and short files get separate warnings. Neither stops the pictures from being
    // written.
    if (file_bytes > size)
        std::fprintf(stderr, "wq-unpack: %s: warning: %llu bytes after the 14 records are not part of the pack\n",
                     path.c_str(), static_cast<unsigned long long>(file_bytes - size));
    if (file_bytes < size)
        std::fprintf(stderr,
                     "wq-unpack: %s: warning: the file holds %llu of the pack's %llu bytes; what is missing is "
                     "shown black\n",
                     path.c_str(), static_cast<unsigned long long>(file_bytes), static_cast<unsigned long long>(size));
    int odd = 0;
    // The bound uses file_bytes, so only records wholly inside the file are tested. In a file of
    // 3.5 records, the first three headers are checked.
    for (size_t n = 0; n < pack_picture_count && (n + 1) * picture_record_bytes <= file_bytes; ++n)
        if (!picture_record_header_valid(records.data() + n * picture_record_bytes)) ++odd;
    if (odd > 0)
        std::fprintf(stderr,
                     "wq-unpack: %s: warning: %d of the 14 records do not start as a one-bit 256 x 256 "
                     "picture; this is probably not an image pack\n",
                     path.c_str(), odd);
}

}  // namespace

// The run after cli_start; why it stopped, none when all went well.
ToolError run(int argc, char** argv) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return *stop;
    if (args.operands.size() != 2)
        return cli_usage_error(program, args.operands.size() < 2 ? "needs PACK.dat and OUTDIR" : "too many operands");
    const std::string pack_path = args.operands[0];
    const std::filesystem::path out_dir = file_path(args.operands[1]);

    std::vector<MonoPicture> pictures;
    std::vector<uint8_t> records;
    uint64_t file_bytes = 0;
    // The read returns the decoded pictures, the raw record bytes and the file's real size. The
    // warnings below need the last two.
    if (const PictureResult read = picture_file_read_pack(pack_path, pictures, records, file_bytes); !read.ok()) {
        std::fprintf(stderr, "wq-unpack: %s\n", picture_failure_line(pack_path, read).c_str());
        return ToolError::input;
    }
    // Warnings come only after a successful read, and they never stop the run.
    warn_unless_pack(pack_path, records, file_bytes);

    std::vector<std::string> paths;
    // Every name is built and checked before the folder is made. The pack is passed as the input,
    // so no name can be the pack.
    for (int n = 0; n < pack_picture_count; ++n) {
        char name[32];
        // %02d gives two-digit numbers from 00, so the files run from picture00.png to
        // picture13.png.
        std::snprintf(name, sizeof name, "picture%02d.png", n);
        paths.push_back(file_path_text(out_dir / name));
        if (const OutputFileResult allowed =
                output_allowed(paths.back(), {pack_path}, OutputKind::png, args.has("--force"));
            !allowed.ok()) {
            tool_report("wq-unpack", paths.back(), allowed.text);
            return ToolError::output;
        }
    }
    std::error_code ec;
    // create_directories is quiet when OUTDIR is already there. Any failure ends the run before a
    // file is written.
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "wq-unpack: %s: cannot make the folder: %s\n", args.operands[1].c_str(), ec.message().c_str());
        return ToolError::output;
    }
    // output_remove_on_signal is called once, just before the first picture is written.
    output_remove_on_signal();
    for (int n = 0; n < pack_picture_count; ++n) {
        std::vector<uint8_t> png;
        // Each PNG is made in memory first. A failure there returns ToolError::out_of_memory, kept
        // apart from a failure to write.
        if (!picture_png_bytes(pictures[n], png)) {
            std::fprintf(stderr, "wq-unpack: %s: out of memory\n", paths[n].c_str());
            return ToolError::out_of_memory;
        }
        // Each PNG is written on its own. The first failure stops the run, and earlier pictures
        // stay in place.
        if (const OutputFileResult written = output_write_bytes(paths[n], png); !written.ok()) {
            tool_report("wq-unpack", paths[n], written.text);
            return ToolError::output;
        }
    }
    return ToolError::none;
}

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    return tool_exit_status(run(argc, argv));
}
