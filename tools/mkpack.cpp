// mkpack [OPTIONS] OUT.dat PIC1 ... PIC14: builds an image pack from fourteen BMP, PNG or
// JPEG pictures, and on request a starting show file for a song (mkpack --help tells more).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/messages.h"
#include "common/song_file.h"
#include "common/output_file.h"
#include "lib/picture_file.h"
#include "module/file_stream.h"

namespace {

// Each option is paired with the name of its value, or with nullptr when it takes no value.
const CliProgram program{
    "mkpack",
    "mkpack [OPTIONS] OUT.dat PIC1 ... PIC14",
    "Builds the slideshow's image pack from fourteen pictures, BMP, PNG or JPEG, in the order\n"
    "of the show's schedule. A 256 x 256 one-bit BMP goes in byte for byte; any other picture\n"
    "is scaled to 256 x 256 and reduced to black and white with Floyd-Steinberg dithering (or\n"
    "a threshold). The screen stretches each picture to its own shape: by default the whole\n"
    "picture is stretched square and back; --fit crop or --fit border keep its proportions on\n"
    "a screen of --shape (4:3 unless given). Transparent parts are laid over white, as\n"
    "viewers show them, and a JPEG is turned upright as its EXIF orientation says.\n"
    "Pictures larger than 16384 pixels on a side or 64 megapixels in all (32 for a 16-bit\n"
    "PNG), and pictures above 4 megapixels whose file holds less than a byte for every 128\n"
    "pixels (a header with little behind it), are refused before they are decoded.\n"
    "\n"
    "The pack's name comes first. It is never one of the pictures, and an existing file that\n"
    "is not an image pack is replaced only with --force; the pack is written under a\n"
    "temporary name and put in place when complete. --show-for writes a starting show file\n"
    "beside the pack (its name with .show, which the slideshow reads): one pair of pictures\n"
    "in turn for each order of the song, and the end when the song ends; an existing show\n"
    "file is replaced only with --force.\n"
    "\n"
    "Options:\n"
    "  --fit HOW          stretch (the whole picture, stretched square), crop (the middle,\n"
    "                     as much as fills the screen) or border (the whole picture, black\n"
    "                     bars around it)\n"
    "  --shape W:H        the screen's shape that crop and border aim at (default 4:3)\n"
    "  --threshold LEVEL  white from grey level LEVEL (0 to 256) on, black below, instead of\n"
    "                     dithering\n"
    "  --invert           dark for light, before dithering or the threshold (the bars of\n"
    "                     --fit border stay black)\n"
    "  --show-for SONG    also write OUT.show, a starting show file for the song SONG\n"
    "  --force            replace OUT.dat even when it is not an image pack, and OUT.show\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a picture or the song could not be read or a file not written,\n"
    "2 a usage error.\n"
    "\n"
    "Example:\n"
    "  mkpack myshow/wq.dat title.png p01.png p02.png ... p13.png\n"
    "  mkpack --fit crop --show-for myshow/wq.xm myshow/wq.dat photo01.jpg ... photo14.jpg\n",
    {{"--force", nullptr},
     {"--fit", "HOW"},
     {"--shape", "W:H"},
     {"--threshold", "LEVEL"},
     {"--invert", nullptr},
     {"--show-for", "SONG"}},
};

// A whole decimal number from `low` to `high`.
bool read_int(const std::string& text, int low, int high, int& value) {
    // Empty text, any non-digit (a sign included) and more than five digits are refused, so
    // std::stoi sees at most 99999 and can neither throw nor overflow an int. Leading zeros pass:
    // "007" reads as 7.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    // The range test comes after the store, so on a false return `value` already holds the
    // out-of-range number. Callers treat false as a usage error and stop.
    return value >= low && value <= high;
}

// Nothing: go on; otherwise the usage error, reported.
CliStop read_picture_options(const CliArgs& args, PictureOptions& options) {
    // An option that is left out keeps whatever default PictureOptions gives that field.
    if (args.has("--fit")) {
        const std::string& fit = args.values.at("--fit");
        if (fit == "stretch") options.fit = PictureFit::stretch;
        else if (fit == "crop") options.fit = PictureFit::crop;
        else if (fit == "border") options.fit = PictureFit::border;
        else return cli_usage_error(program, "--fit takes stretch, crop or border, not '" + fit + "'");
    }
    if (args.has("--shape")) {
        const std::string& shape = args.values.at("--shape");
        // Only the first colon splits. "16:9" gives 16 and 9, but "16:9:1" leaves "9:1" for the
        // height, and read_int refuses it for its colon.
        const size_t colon = shape.find(':');
        if (colon == std::string::npos || !read_int(shape.substr(0, colon), 1, 1000, options.shape_width) ||
            !read_int(shape.substr(colon + 1), 1, 1000, options.shape_height))
            return cli_usage_error(program, "--shape takes W:H, each 1 to 1000 (as 16:9), not '" + shape + "'");
    }
    // Without --threshold, options.threshold keeps its default, which reaches
    // picture_file_read_record with the other options.
    if (args.has("--threshold") && !read_int(args.values.at("--threshold"), 0, 256, options.threshold))
        return cli_usage_error(program, "--threshold takes a grey level from 0 to 256, not '" +
                                            args.values.at("--threshold") + "'");
    // The flag is assigned rather than only set when present, so any earlier value in
    // options.invert is overwritten.
    options.invert = args.has("--invert");
    return std::nullopt;
}

// The slideshow's show file for a pack: the pack's name with .show (app/show_file.h).
std::string show_file_path_for_pack(const std::string& pack_path) {
    // replace_extension swaps the last extension, or adds one when there is none. "myshow/wq.dat"
    // gives "myshow/wq.show", and "show/pack" gives "show/pack.show".
    std::filesystem::path path = file_path(pack_path);
    path.replace_extension(".show");
    return file_path_text(path);
}

// The starting show file for a song: one pair of the pack's pictures in turn for each
// order, the pairs taken in the pack's order and round again after the seventh.
std::string starting_show(const std::string& song_path, int orders) {
    // The heading uses only the song's file name, without its folders, and says "1 order" rather
    // than "1 orders" for a one-order song.
    std::string text = "# A starting show for " + file_path_text(file_path(song_path).filename()) +
                       " (" + std::to_string(orders) + (orders == 1 ? " order" : " orders") +
                       "): one pair of pictures in turn\n# for each order, four rows each. See docs/show-files.md.\n";
    // With zero orders the loop writes nothing, and the text is just the heading and "end song".
    for (int order = 0; order < orders; ++order) {
        // Pairs step by two through the pack. With fourteen pictures, order 0 shows 0 1, order 6
        // shows 12 13, and order 8 wraps to 16 % 14 = 2 and shows 2 3. Every first number is even,
        // so first + 1 never passes picture 13.
        const int first = order * 2 % pack_picture_count;
        text += "order " + std::to_string(order) + " show " + std::to_string(first) + " " + std::to_string(first + 1) + "\n";
    }
    text += "end song\n";
    return text;
}

}  // namespace

// The run after cli_start; why it stopped, none when all went well.
ToolError run(int argc, char** argv) {
    CliArgs args;
    if (const CliStop stop = cli_parse(argc, argv, program, args)) return *stop;
    PictureOptions picture_options;
    if (const CliStop stop = read_picture_options(args, picture_options)) return *stop;
    // A pack needs exactly OUT.dat plus pack_picture_count pictures. The message counts only the
    // pictures: OUT.dat with 13 pictures reads "got 13 pictures", and no operands at all reads
    // "got 0 pictures".
    if (args.operands.size() != 1 + pack_picture_count) {
        const size_t pictures = args.operands.empty() ? 0 : args.operands.size() - 1;
        return cli_usage_error(program, "needs OUT.dat and exactly 14 pictures, got " + std::to_string(pictures) +
                                            (pictures == 1 ? " picture" : " pictures"));
    }
    const std::string out_path = args.operands[0];
    // The pictures keep their command-line order, which becomes their order in the pack.
    const std::vector<std::string> pictures(args.operands.begin() + 1, args.operands.end());
    const bool force = args.has("--force");

    // The pictures are passed as inputs, so the pack's name cannot be one of them. Without
    // --force, an existing file that is not an image pack stops the run before any picture is
    // read.
    if (const OutputFileResult allowed = output_allowed(out_path, pictures, OutputKind::image_pack, force);
        !allowed.ok()) {
        tool_report("mkpack", out_path, allowed.text);
        // The pack's name given last, after the pictures, is the likely slip.
        if (output_is_kind(out_path, OutputKind::png) || output_is_kind(out_path, OutputKind::bmp))
            std::fprintf(stderr, "mkpack: the pack's name comes first: mkpack OUT.dat PIC1 ... PIC14\n");
        return ToolError::output;
    }

    // The song first: a show file that cannot be written is known before any picture is read.
    std::string show_path, show_text;
    if (args.has("--show-for")) {
        const std::string& song_path = args.values.at("--show-for");
        show_path = show_file_path_for_pack(out_path);
        std::error_code exists_error;
        // The error_code form of exists returns false when the check itself fails, so a path that
        // cannot be examined is not refused here.
        if (!force && std::filesystem::exists(file_path(show_path), exists_error)) {
            std::fprintf(stderr, "mkpack: %s: a show file is there already (--force replaces it)\n", show_path.c_str());
            return ToolError::output;
        }
        // The show path is checked against the pictures, the song and the pack. For example,
        // --show-for myshow/wq.show with the pack myshow/wq.dat is refused, because the show file
        // would replace the song.
        std::vector<std::string> inputs = pictures;
        inputs.push_back(song_path);
        inputs.push_back(out_path);
        // Any kind: the check that matters is that it is none of the inputs.
        if (const OutputFileResult allowed = output_allowed(show_path, inputs, OutputKind::positions, true);
            !allowed.ok()) {
            tool_report("mkpack", show_path, allowed.text);
            return ToolError::output;
        }
        // From the loaded song, only its order count, song_length, is used.
        SongFile song;
        if (const Result<SongLoadError> loaded = song_file_load(song, song_path.c_str()); !loaded.ok()) {
            tool_report_load_failure("mkpack", song_path.c_str(), loaded);
            return ToolError::input;
        }
        // show_text stays in memory until the pack is written, so a picture that fails to load
        // leaves no show file behind.
        show_text = starting_show(song_path, song->song_length);
    }

    std::vector<uint8_t> pack;
    // Reserving the whole pack up front means the fourteen inserts below never reallocate.
    pack.reserve(static_cast<size_t>(pack_picture_count) * picture_record_bytes);
    for (int n = 0; n < pack_picture_count; ++n) {
        const std::string& path = pictures[n];
        // Picture numbers in messages count from 0, matching names such as picture00.
        if (output_is_kind(path, OutputKind::image_pack)) {
            std::fprintf(stderr, "mkpack: picture %d: %s: is an image pack, not a picture\n", n, path.c_str());
            return ToolError::input;
        }
        PackRecord record;
        // The first picture that cannot be read or converted ends the run before anything is
        // written.
        if (const PictureResult read = picture_file_read_record(path, record, picture_options); !read.ok()) {
            std::fprintf(stderr, "mkpack: picture %d: %s\n", n, picture_failure_line(path, read).c_str());
            return ToolError::input;
        }
        // Each record adds exactly picture_record_bytes, so the pack is the records laid end to
        // end with nothing between them.
        pack.insert(pack.end(), record.bytes, record.bytes + picture_record_bytes);
    }
    // output_remove_on_signal is called only now, once every input has been read and just before
    // the pack is opened.
    output_remove_on_signal();
    OutputFile out;
    OutputFileResult written = output_open(out, out_path);
    // Writing and committing happen only after a successful open. A failed open skips both, and
    // its text is reported below.
    if (written.ok()) {
        output_write(out, pack.data(), pack.size());
        written = output_commit(out);
    }
    if (!written.ok()) {
        tool_report("mkpack", out_path, written.text);
        return ToolError::output;
    }
    // The show file is written last, after the pack is in place, so a failure here returns
    // ToolError::output with the new pack already written.
    if (!show_path.empty()) {
        // The show text is copied into a byte vector for output_write_bytes.
        written = output_write_bytes(show_path, std::vector<uint8_t>(show_text.begin(), show_text.end()));
        if (!written.ok()) {
            tool_report("mkpack", show_path, written.text);
            return ToolError::output;
        }
    }
    return ToolError::none;
}

// cli_start runs before run, and tool_exit_status turns run's ToolError into the process's exit
// status.
int main(int argc, char** argv) {
    cli_start(argc, argv, program.name);
    return tool_exit_status(run(argc, argv));
}
