// mkpack [--force] OUT.dat PIC1 ... PIC14: builds an image pack from fourteen BMP or PNG
// pictures (mkpack --help tells more).
#include <cstdio>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/output_file.h"
#include "lib/picture_file.h"

namespace {

const CliProgram program{
    "mkpack",
    "mkpack [--force] OUT.dat PIC1 ... PIC14",
    "Builds the slideshow's image pack from fourteen pictures, BMP or PNG, in the order of the\n"
    "show's schedule. A 256 x 256 one-bit BMP goes in byte for byte; any other picture is\n"
    "scaled to 256 x 256 (stretched: the screen stretches it to its own shape again) and\n"
    "reduced to black and white with Floyd-Steinberg dithering. Pictures larger than 16384\n"
    "pixels on a side or 64 megapixels in all are refused before they are decoded.\n"
    "\n"
    "The pack's name comes first. It is never one of the pictures, and an existing file that\n"
    "is not an image pack is replaced only with --force; the pack is written under a\n"
    "temporary name and put in place when complete.\n"
    "\n"
    "Options:\n"
    "  --force      replace OUT.dat even when it is not an image pack\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a picture could not be read or the pack not written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  mkpack myshow/wq.dat title.png p01.png p02.png ... p13.png\n",
    {{"--force", nullptr}},
};

}  // namespace

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    CliArgs args;
    if (int status = cli_parse(argc, argv, program, args); status >= 0) return status;
    if (args.operands.size() != 1 + pack_picture_count) {
        const size_t pictures = args.operands.empty() ? 0 : args.operands.size() - 1;
        return cli_usage_error(program, "needs OUT.dat and exactly 14 pictures, got " + std::to_string(pictures) +
                                            (pictures == 1 ? " picture" : " pictures"));
    }
    const std::string out_path = args.operands[0];
    const std::vector<std::string> pictures(args.operands.begin() + 1, args.operands.end());

    std::string error;
    if (!output_allowed(out_path, pictures, OutputKind::image_pack, args.has("--force"), error)) {
        std::fprintf(stderr, "mkpack: %s\n", error.c_str());
        // The pack's name given last, after the pictures, is the likely slip.
        if (output_is_kind(out_path, OutputKind::png) || output_is_kind(out_path, OutputKind::bmp))
            std::fprintf(stderr, "mkpack: the pack's name comes first: mkpack OUT.dat PIC1 ... PIC14\n");
        return 1;
    }

    std::vector<uint8_t> pack;
    pack.reserve(static_cast<size_t>(pack_picture_count) * picture_record_bytes);
    for (int n = 0; n < pack_picture_count; ++n) {
        const std::string& path = pictures[n];
        if (output_is_kind(path, OutputKind::image_pack)) {
            std::fprintf(stderr, "mkpack: picture %d: %s: is an image pack, not a picture\n", n, path.c_str());
            return 1;
        }
        PackRecord record;
        if (!picture_file_read_record(path, record, error)) {
            std::fprintf(stderr, "mkpack: picture %d: %s\n", n, error.c_str());
            return 1;
        }
        pack.insert(pack.end(), record.bytes, record.bytes + picture_record_bytes);
    }
    output_remove_on_signal();
    OutputFile out;
    if (!output_open(out, out_path, error)) {
        std::fprintf(stderr, "mkpack: %s\n", error.c_str());
        return 1;
    }
    output_write(out, pack.data(), pack.size());
    if (!output_commit(out, error)) {
        std::fprintf(stderr, "mkpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
