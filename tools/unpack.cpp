// unpack [--force] PACK.dat OUTDIR: writes the fourteen pictures of a pack as PNG files, the
// way the slideshow shows them (unpack --help tells more).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/output_file.h"
#include "lib/picture_file.h"

namespace {

const CliProgram program{
    "unpack",
    "unpack [--force] PACK.dat OUTDIR",
    "Writes the fourteen pictures of an image pack as picture00.png to picture13.png in\n"
    "OUTDIR (made when missing), as the slideshow draws them before the screen stretches them\n"
    "to its shape: the pack's first stored line at the bottom, a set bit white. It warns when\n"
    "the file is not a pack of fourteen one-bit 256 x 256 records, and shows what the slideshow\n"
    "would show all the same. Existing files that are not PNG pictures are replaced only with\n"
    "--force; each picture is written under a temporary name and put in place when complete.\n"
    "\n"
    "Options:\n"
    "  --force      replace files in OUTDIR even when they are not PNG pictures\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the pack could not be read or a picture not written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  unpack myshow/wq.dat myshow/preview\n",
    {{"--force", nullptr}},
};

// What a pack should be, record by record, as warnings; the pictures come out regardless.
void warn_unless_pack(const std::string& path) {
    // If the file cannot be read a second time, no warnings are given; picture_file_read_pack has
    // already succeeded by then.
    std::vector<uint8_t> bytes;
    if (!picture_file_read_bytes(path, bytes)) return;
    // The full pack size is pack_picture_count records of picture_record_bytes each.
    const size_t size = static_cast<size_t>(pack_picture_count) * picture_record_bytes;
    // Extra bytes only bring a warning. A short file gets no size warning from this function.
    if (bytes.size() > size)
        std::fprintf(stderr, "unpack: %s: warning: %zu bytes after the 14 records are not part of the pack\n",
                     path.c_str(), bytes.size() - size);
    int odd = 0;
    // Only whole records are checked. In a file of three and a half records, the first three
    // headers are tested and the partial one is skipped.
    for (size_t n = 0; n < pack_picture_count && (n + 1) * picture_record_bytes <= bytes.size(); ++n)
        if (!picture_record_header_valid(bytes.data() + n * picture_record_bytes)) ++odd;
    // Odd records are counted, so one warning covers all of them.
    if (odd > 0)
        std::fprintf(stderr,
                     "unpack: %s: warning: %d of the 14 records do not start as a one-bit 256 x 256 "
                     "picture; this is probably not an image pack\n",
                     path.c_str(), odd);
}

}  // namespace

int main(int argc, char** argv) {
    CliArgs args;
    // A non-negative status from cli_parse ends the run at once, with that value as the exit
    // status.
    if (int status = cli_parse(argc, argv, program, args); status >= 0) return status;
    if (args.operands.size() != 2)
        return cli_usage_error(program, args.operands.size() < 2 ? "needs PACK.dat and OUTDIR" : "too many operands");
    const std::string pack_path = args.operands[0];
    const std::filesystem::path out_dir = args.operands[1];

    std::vector<MonoPicture> pictures;
    std::string error;
    // The pack is decoded first. warn_unless_pack reads the file again, and only after this read
    // has succeeded.
    if (!picture_file_read_pack(pack_path, pictures, error)) {
        std::fprintf(stderr, "unpack: %s\n", error.c_str());
        return 1;
    }
    warn_unless_pack(pack_path);

    std::vector<std::string> paths;
    // All fourteen names are checked before the folder is made. The pack is passed as the input,
    // so no name can be the pack itself.
    for (int n = 0; n < pack_picture_count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "picture%02d.png", n);
        paths.push_back((out_dir / name).string());
        if (!output_allowed(paths.back(), {pack_path}, OutputKind::png, args.has("--force"), error)) {
            std::fprintf(stderr, "unpack: %s\n", error.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // create_directories is quiet when OUTDIR already exists, and it runs only after every name
    // has passed.
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "unpack: %s: cannot make the folder: %s\n", out_dir.string().c_str(), ec.message().c_str());
        return 1;
    }
    output_remove_on_signal();
    for (int n = 0; n < pack_picture_count; ++n) {
        // The lambda writes picture n to whatever file name output_write_file gives it and reports
        // a failure through `why`.
        auto write = [&](const std::string& file, std::string& why) {
            return picture_file_write_png(file, pictures[n], why);
        };
        // The first picture that fails stops the run with status 1, and earlier pictures stay
        // written.
        if (!output_write_file(paths[n], write, error)) {
            std::fprintf(stderr, "unpack: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
