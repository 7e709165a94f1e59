// mkpictures [--force] OUTDIR: draws the show's fourteen default pictures as one-bit BMP
// files picture00.bmp .. picture13.bmp, ready for mkpack (mkpictures --help tells more).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "lib/art.h"
#include "lib/picture_file.h"
#include "module/file_stream.h"

namespace {

const CliProgram program{
    "mkpictures",
    "mkpictures [--force] OUTDIR",
    "Draws the default show's fourteen pictures as one-bit 256 x 256 BMP files\n"
    "picture00.bmp to picture13.bmp in OUTDIR (made when missing), ready for mkpack. The\n"
    "build uses it to make the default wq.dat. Existing files that are not BMP pictures are\n"
    "replaced only with --force.\n"
    "\n"
    "Options:\n"
    "  --force      replace files in OUTDIR even when they are not BMP pictures\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a picture could not be written, 2 a usage error.\n"
    "\n"
    "Example:\n"
    "  mkpictures pictures && mkpack wq.dat pictures/picture*.bmp\n",
    {{"--force", nullptr}},
};

}  // namespace

// The run after cli_start; why it stopped, none when all went well.
ToolError run(int argc, char** argv) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return *stop;
    if (args.operands.size() != 1)
        return cli_usage_error(program, args.operands.empty() ? "needs OUTDIR" : "too many operands");
    // The names are joined onto OUTDIR with /, after it has gone through file_path.
    const std::filesystem::path out_dir = file_path(args.operands[0]);

    const std::vector<ArtPicture> pictures = art_default_pictures();
    std::vector<std::string> paths;
    // Every name is checked before the folder is made or any file is written, so a refusal leaves
    // OUTDIR untouched. There is nothing to read, so the list of inputs is empty.
    for (size_t n = 0; n < pictures.size(); ++n) {
        char name[32];
        // %02zu numbers the files from 00 with two digits, picture00.bmp for the first picture;
        // size_t needs the z modifier.
        std::snprintf(name, sizeof name, "picture%02zu.bmp", n);
        paths.push_back(file_path_text(out_dir / name));
        if (const OutputFileResult allowed = output_allowed(paths.back(), {}, OutputKind::bmp, args.has("--force"));
            !allowed.ok()) {
            tool_report("mkpictures", paths.back(), allowed.text);
            return ToolError::output;
        }
    }
    std::error_code ec;
    // create_directories makes any missing parents and reports no error when the folder already
    // exists. Any other failure stops the run before a file is written.
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "mkpictures: %s: cannot make the folder: %s\n", args.operands[0].c_str(),
                     ec.message().c_str());
        return ToolError::output;
    }
    // output_remove_on_signal is called once, before the first picture is written.
    output_remove_on_signal();
    for (size_t n = 0; n < pictures.size(); ++n) {
        // Each picture becomes BMP bytes and is written on its own. The first failure stops the
        // run, and pictures already written stay in place.
        if (const OutputFileResult written = output_write_bytes(paths[n], picture_bmp_bytes(pictures[n].picture));
            !written.ok()) {
            tool_report("mkpictures", paths[n], written.text);
            return ToolError::output;
        }
    }
    return ToolError::none;
}

int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    return tool_exit_status(run(argc, argv));
}
