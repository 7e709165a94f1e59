// The content tools as programs: mkpack and wq-unpack round trips, dithering of photo-like
// pictures, their error messages, and the show's own pictures and song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/player.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

constexpr int header_bytes = 62;
constexpr int pixel_bytes = 8192;
constexpr int record_bytes = header_bytes + pixel_bytes;

// The tools sit in bin/ beside the tests/ folder of this program, unless WQ_BIN_DIR says.
std::string bin(const std::string& tool) {
    if (const char* dir = std::getenv("WQ_BIN_DIR")) return std::string(dir) + "/" + tool;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "bin" / tool).string();
}

struct Outcome {
    int status;
    std::string output;   // stdout and stderr together
};

Outcome run(const std::string& command) {
    Outcome result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Content : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wq_content_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // mkpack over the given files, all in `dir`.
    Outcome mkpack(const std::vector<std::string>& inputs, const std::string& out = "out.dat") {
        std::string command = bin("mkpack") + " " + path(out);
        for (const std::string& name : inputs) command.append(" ").append(path(name));
        return run(command);
    }

    fs::path dir;
};

// A one-bit 256 x 256 BMP in the pack's layout, written here independently of the tools.
std::vector<uint8_t> one_bit_bmp(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b(header_bytes + pixels.size(), 0);
    auto le32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, record_bytes);
    le32(10, header_bytes);
    le32(14, 40);
    le32(18, 256);
    le32(22, 256);
    b[26] = 1;
    b[28] = 1;
    le32(34, pixel_bytes);
    b[58] = b[59] = b[60] = 0xFF;   // colour 1 white
    for (size_t i = 0; i < pixels.size(); ++i) b[header_bytes + i] = pixels[i];
    return b;
}

// Screen pixel (x, y from the top) of pack pixel bytes: stored row 0 is the bottom line.
int stored_pixel(const uint8_t* pixels, int x, int y) {
    return (pixels[(255 - y) * 32 + x / 8] >> (7 - x % 8)) & 1;
}

struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Gray load_gray(const std::string& file) {
    Gray g;
    int channels = 0;
    stbi_uc* data = stbi_load(file.c_str(), &g.width, &g.height, &channels, 1);
    if (data) {
        g.pixels.assign(data, data + g.width * g.height);
        stbi_image_free(data);
    }
    return g;
}

TEST_F(Content, OneBitPicturesGoThroughPackAndUnpackUnchanged) {
    std::mt19937 random(7);
    std::vector<std::string> names;
    std::vector<uint8_t> expected_pack;
    std::vector<std::vector<uint8_t>> pixels(14);
    for (int n = 0; n < 14; ++n) {
        pixels[n].resize(pixel_bytes);
        for (uint8_t& byte : pixels[n]) byte = static_cast<uint8_t>(random());
        // Corner markers make orientation mistakes visible: bottom-left set, top-left clear.
        pixels[n][0] |= 0x80;
        pixels[n][255 * 32] &= 0x7F;
        const std::vector<uint8_t> bmp = one_bit_bmp(pixels[n]);
        names.push_back(std::string("p").append(std::to_string(n)).append(".bmp"));
        write_file(dir / names.back(), bmp);
        expected_pack.insert(expected_pack.end(), bmp.begin(), bmp.end());
    }
    const Outcome packed = mkpack(names);
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_EQ(read_file(dir / "out.dat"), expected_pack);

    const Outcome unpacked = run(bin("wq-unpack") + " " + path("out.dat") + " " + path("png"));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    for (int n = 0; n < 14; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "png/picture%02d.png", n);
        const Gray g = load_gray(path(name));
        ASSERT_EQ(g.width, 256) << name;
        ASSERT_EQ(g.height, 256) << name;
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                wrong += (g.pixels[y * 256 + x] ? 1 : 0) != stored_pixel(pixels[n].data(), x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << name;
        EXPECT_EQ(g.pixels[255 * 256], 255) << "bottom-left corner of " << name;
        EXPECT_EQ(g.pixels[0], 0) << "top-left corner of " << name;
    }
}

TEST_F(Content, PhotoLikePicturesAreScaledAndDithered) {
    // A 320 x 200 RGB picture: a horizontal grey ramp with noise.
    const int w = 320, h = 200;
    std::vector<uint8_t> rgb(w * h * 3);
    std::mt19937 random(3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int level = std::clamp(x * 255 / (w - 1) + static_cast<int>(random() % 21) - 10, 0, 255);
            uint8_t* p = &rgb[(y * w + x) * 3];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(level);
        }
    }
    ASSERT_TRUE(stbi_write_png(path("photo.png").c_str(), w, h, 3, rgb.data(), w * 3));
    ASSERT_TRUE(stbi_write_bmp(path("photo.bmp").c_str(), w, h, 3, rgb.data()));
    std::vector<std::string> names(14, "photo.png");
    names[13] = "photo.bmp";
    const Outcome packed = mkpack(names);
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::vector<uint8_t> pack = read_file(dir / "out.dat");
    ASSERT_EQ(pack.size(), 14u * record_bytes);

    for (int n : {0, 13}) {
        const uint8_t* record = pack.data() + n * record_bytes;
        // Each record is a valid one-bit 256 x 256 BMP of its own.
        EXPECT_EQ(record[0], 'B');
        EXPECT_EQ(record[1], 'M');
        EXPECT_EQ(record[28], 1) << "bits per pixel";
        EXPECT_EQ(record[18] | record[19] << 8, 256);
        EXPECT_EQ(record[22] | record[23] << 8, 256);
        // Error diffusion keeps the local brightness: the share of white pixels in each
        // vertical band follows the ramp.
        for (int band = 0; band < 8; ++band) {
            int white = 0;
            for (int y = 0; y < 256; ++y) {
                for (int x = band * 32; x < band * 32 + 32; ++x) white += stored_pixel(record + header_bytes, x, y);
            }
            const double share = white / (256.0 * 32.0);
            const double expected = (band * 32 + 15.5) / 255.0;
            EXPECT_NEAR(share, expected, 0.06) << "picture " << n << " band " << band;
        }
    }
}

// JPEG pictures, the three fits and the threshold with and without inversion. A 400 x 200
// picture (2:1), black in its left 100 columns and white elsewhere; the threshold makes
// every pixel exact.
TEST_F(Content, JpegPicturesWithEachFitThresholdAndInversion) {
    const int w = 400, h = 200;
    std::vector<uint8_t> gray(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gray[y * w + x] = x < 100 ? 0 : 255;
    ASSERT_TRUE(stbi_write_jpg(path("photo.jpg").c_str(), w, h, 1, gray.data(), 95));
    const std::vector<std::string> names(14, "photo.jpg");
    struct Case {
        const char* options;
        // Screen pixels (x, y from the top) and the bit each must have.
        std::vector<std::array<int, 3>> pixels;
    };
    const Case cases[] = {
        // The whole picture stretched square: black to a quarter of the width.
        {"--threshold 128", {{20, 128, 0}, {60, 10, 0}, {70, 128, 1}, {128, 0, 1}, {128, 255, 1}}},
        {"--threshold 128 --invert", {{20, 128, 1}, {60, 10, 1}, {70, 128, 0}, {128, 255, 0}}},
        // The middle 267 of 400 columns fill a 4:3 screen: black to an eighth of the width.
        {"--fit crop --threshold 128", {{20, 128, 0}, {40, 128, 1}, {128, 0, 1}, {128, 255, 1}}},
        // On a 2:1 screen the crop takes the whole picture.
        {"--fit crop --shape 2:1 --threshold 128", {{60, 128, 0}, {70, 128, 1}}},
        // Black bars above and below: the picture takes 171 of 256 rows on a 4:3 screen.
        {"--fit border --threshold 128", {{128, 40, 0}, {128, 44, 1}, {128, 211, 1}, {128, 215, 0}, {60, 128, 0}}},
        // On a 1:1 screen, 128 rows.
        {"--fit border --shape 1:1 --threshold 128", {{128, 62, 0}, {128, 66, 1}, {128, 189, 1}, {128, 193, 0}}},
        // Inverted, the picture turns and the bars stay black.
        {"--fit border --threshold 128 --invert",
         {{128, 10, 0}, {128, 40, 0}, {128, 44, 0}, {60, 128, 1}, {128, 211, 0}, {128, 245, 0}}},
    };
    for (const Case& c : cases) {
        std::string command = bin("mkpack") + " " + c.options + " " + path("out.dat");
        for (const std::string& name : names) command.append(" ").append(path(name));
        const Outcome packed = run(command);
        ASSERT_EQ(packed.status, 0) << c.options << ": " << packed.output;
        const std::vector<uint8_t> pack = read_file(dir / "out.dat");
        ASSERT_EQ(pack.size(), 14u * record_bytes);
        for (const auto& [x, y, bit] : c.pixels)
            EXPECT_EQ(stored_pixel(pack.data() + 13 * record_bytes + header_bytes, x, y), bit)
                << c.options << ": pixel " << x << ", " << y;
    }
    // Without a threshold the JPEG is dithered like any picture: black where it is black.
    ASSERT_EQ(mkpack(names).status, 0);
    const std::vector<uint8_t> pack = read_file(dir / "out.dat");
    EXPECT_EQ(stored_pixel(pack.data() + header_bytes, 20, 128), 0);
}

// Transparent pixels lie over white, as viewers show them; an opaque pixel keeps its level.
// Each case is a uniform 16 x 16 PNG, packed with a threshold that tells the level apart.
TEST_F(Content, TransparentPixelsAreOverWhite) {
    struct Case {
        const char* what;
        int channels;                   // 2 grey and alpha, 4 RGBA
        std::array<uint8_t, 4> pixel;   // grey and alpha in the first two when 2
        int threshold;
        int bit;                        // of every pixel of the picture
    };
    const Case cases[] = {
        {"transparent black", 4, {0, 0, 0, 0}, 255, 1},
        {"transparent black, grey and alpha", 2, {0, 0}, 255, 1},
        {"opaque black", 4, {0, 0, 0, 255}, 1, 0},
        {"opaque white", 4, {255, 255, 255, 255}, 255, 1},
        // Half black over white: level 127.
        {"half transparent black, just white", 4, {0, 0, 0, 128}, 127, 1},
        {"half transparent black, just black", 4, {0, 0, 0, 128}, 128, 0},
        {"half transparent white", 4, {255, 255, 255, 128}, 255, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.begin() + c.channels);
        ASSERT_TRUE(stbi_write_png(path("alpha.png").c_str(), 16, 16, c.channels, pixels.data(), 16 * c.channels));
        std::string command = bin("mkpack") + " --threshold " + std::to_string(c.threshold) + " " + path("out.dat");
        for (int n = 0; n < 14; ++n) command.append(" ").append(path("alpha.png"));
        const Outcome packed = run(command);
        ASSERT_EQ(packed.status, 0) << c.what << ": " << packed.output;
        const std::vector<uint8_t> pack = read_file(dir / "out.dat");
        ASSERT_EQ(pack.size(), 14u * record_bytes);
        int matching = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) matching += stored_pixel(pack.data() + header_bytes, x, y) == c.bit;
        EXPECT_EQ(matching, 256 * 256) << c.what;
    }
}

// A JPEG's EXIF orientation turns it upright, in both byte orders. The stored picture is
// 48 x 32, white with a black block in its top left corner; packed with black bars on a
// square screen, a landscape picture has bars above and below, a portrait one at the
// sides, and the block is in the corner each orientation takes the top left to.
TEST_F(Content, JpegExifOrientationTurnsThePictureUpright) {
    const int w = 48, h = 32;
    std::vector<uint8_t> gray(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gray[y * w + x] = x < 16 && y < 12 ? 0 : 255;
    ASSERT_TRUE(stbi_write_jpg(path("plain.jpg").c_str(), w, h, 1, gray.data(), 95));
    const std::vector<uint8_t> plain = read_file(dir / "plain.jpg");
    // The EXIF segment (APP1) right after the start of the file: a TIFF header and one
    // directory holding a camera name and the orientation, a SHORT.
    auto with_exif = [&](bool big, int orientation) {
        std::vector<uint8_t> tiff;
        auto u16 = [&](uint32_t v) {
            tiff.push_back(uint8_t(big ? v >> 8 : v));
            tiff.push_back(uint8_t(big ? v : v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(big ? v >> 16 : v & 0xFFFF);
            u16(big ? v & 0xFFFF : v >> 16);
        };
        tiff.insert(tiff.end(), 2, big ? 'M' : 'I');
        u16(42);
        u32(8);   // the directory
        u16(2);
        u16(0x010F), u16(2), u32(4), tiff.insert(tiff.end(), {'w', 'q', 0, 0});
        u16(0x0112), u16(3), u32(1), u16(uint32_t(orientation)), u16(0);
        u32(0);   // no next directory
        std::vector<uint8_t> jpeg(plain.begin(), plain.begin() + 2);
        const size_t length = 2 + 6 + tiff.size();
        jpeg.insert(jpeg.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
        jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
        jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
        return jpeg;
    };
    enum Corner { top_left, top_right, bottom_left, bottom_right };
    struct Case {
        int orientation;
        bool portrait;
        Corner block;
    };
    const Case cases[] = {
        {1, false, top_left},  {2, false, top_right}, {3, false, bottom_right}, {4, false, bottom_left},
        {5, true, top_left},   {6, true, top_right},  {7, true, bottom_right},  {8, true, bottom_left},
    };
    // Inside the picture in either shape, within the block's corner in either shape.
    const std::array<std::array<int, 2>, 4> corners = {{{60, 60}, {196, 60}, {60, 196}, {196, 196}}};
    for (const bool big : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(big ? "big-endian" : "little-endian") + " orientation " +
                                     std::to_string(c.orientation);
            write_file(dir / "turned.jpg", with_exif(big, c.orientation));
            std::string command = bin("mkpack") + " --fit border --shape 1:1 --threshold 128 " + path("out.dat");
            for (int n = 0; n < 14; ++n) command.append(" ").append(path("turned.jpg"));
            const Outcome packed = run(command);
            ASSERT_EQ(packed.status, 0) << what << ": " << packed.output;
            const std::vector<uint8_t> pack = read_file(dir / "out.dat");
            ASSERT_EQ(pack.size(), 14u * record_bytes);
            const uint8_t* pixels = pack.data() + header_bytes;
            // Bars above and below a landscape picture, at the sides of a portrait one.
            EXPECT_EQ(stored_pixel(pixels, 128, 10), c.portrait ? 1 : 0) << what;
            EXPECT_EQ(stored_pixel(pixels, 10, 128), c.portrait ? 0 : 1) << what;
            for (int corner = top_left; corner <= bottom_right; ++corner)
                EXPECT_EQ(stored_pixel(pixels, corners[corner][0], corners[corner][1]), corner == c.block ? 0 : 1)
                    << what << ": corner " << corner;
        }
    }
}

TEST_F(Content, BadPictureOptionsAndJpegTablesTooLargeAreRefused) {
    ASSERT_EQ(run(bin("mksong") + " " + path("song.xm")).status, 0);
    write_file(dir / "good.bmp", one_bit_bmp(std::vector<uint8_t>(pixel_bytes, 0x0F)));
    // A Huffman table whose sixteen counts add up to 16 x 255 codes (a JPEG allows 256),
    // which would run over the decoder's tables.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 19, 0x00};
    jpeg.insert(jpeg.end(), 16, 255);
    jpeg.insert(jpeg.end(), 4080, 0);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    write_file(dir / "tables.jpg", jpeg);
    // The same after a comment and bytes that belong to no segment, which the decoder passes
    // over looking for the next marker.
    std::vector<uint8_t> padded = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0x01, 0x02};
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    write_file(dir / "padded.jpg", padded);
    struct Case {
        std::string options;
        const char* picture;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--fit square", "good.bmp", 2, "mkpack: --fit takes stretch, crop or border, not 'square'"},
        {"--shape 16x9", "good.bmp", 2, "mkpack: --shape takes W:H, each 1 to 1000 (as 16:9), not '16x9'"},
        {"--shape 0:1", "good.bmp", 2, "mkpack: --shape takes W:H, each 1 to 1000 (as 16:9), not '0:1'"},
        {"--threshold 257", "good.bmp", 2, "mkpack: --threshold takes a grey level from 0 to 256, not '257'"},
        {"--threshold -1", "good.bmp", 2, "mkpack: --threshold takes a grey level from 0 to 256, not '-1'"},
        {"", "tables.jpg", 1,
         "mkpack: picture 0: " + path("tables.jpg") + ": cannot decode picture (a Huffman table of more than 256 codes)"},
        {"", "padded.jpg", 1,
         "mkpack: picture 0: " + path("padded.jpg") + ": cannot decode picture (a Huffman table of more than 256 codes)"},
        {"--show-for " + path("none.xm"), "good.bmp", 1, "mkpack: " + path("none.xm") + ": "},
    };
    for (const Case& c : cases) {
        std::string command = bin("mkpack") + " " + c.options + " " + path("out.dat");
        for (int n = 0; n < 14; ++n) command.append(" ").append(path(c.picture));
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, c.status) << c.options << c.picture;
        EXPECT_EQ(outcome.output.substr(0, c.message.size()), c.message) << outcome.output;
        EXPECT_FALSE(fs::exists(dir / "out.dat")) << c.options;
    }
}

TEST_F(Content, ShowForWritesAStartingShowFileBesideThePack) {
    ASSERT_EQ(run(bin("mksong") + " " + path("song.xm")).status, 0);
    write_file(dir / "good.bmp", one_bit_bmp(std::vector<uint8_t>(pixel_bytes, 0x0F)));
    const std::vector<std::string> names(14, "good.bmp");
    std::string command = bin("mkpack") + " --show-for " + path("song.xm") + " " + path("pics.pack");
    for (const std::string& name : names) command.append(" ").append(path(name));
    Outcome outcome = run(command);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::vector<uint8_t> show = read_file(dir / "pics.show");
    EXPECT_EQ(std::string(show.begin(), show.end()),
              "# A starting show for song.xm (11 orders): one pair of pictures in turn\n"
              "# for each order, four rows each. See docs/show-files.md.\n"
              "order 0 show 0 1\norder 1 show 2 3\norder 2 show 4 5\norder 3 show 6 7\norder 4 show 8 9\n"
              "order 5 show 10 11\norder 6 show 12 13\norder 7 show 0 1\norder 8 show 2 3\norder 9 show 4 5\n"
              "order 10 show 6 7\nend song\n");
    // Written once; again only with --force, which replaces it with the same.
    outcome = run(command);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "mkpack: " + path("pics.show") + ": a show file is there already (--force replaces it)\n");
    outcome = run(command + " --force");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(read_file(dir / "pics.show"), show);
}

TEST_F(Content, BadInputsAreReportedClearly) {
    write_file(dir / "good.bmp", one_bit_bmp(std::vector<uint8_t>(pixel_bytes, 0x0F)));
    write_file(dir / "text.bmp", {'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<uint8_t> broken_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0};
    write_file(dir / "broken.png", broken_png);
    write_file(dir / "short.dat", std::vector<uint8_t>(record_bytes * 13, 0));
    // Only the header of a 30000 x 30000 PNG: its size must be refused before any decoding.
    std::vector<uint8_t> huge_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 2, 0, 0, 0, 0, 0, 0, 0};
    write_file(dir / "huge.png", huge_png);

    struct Case {
        const char* what;
        std::string command;
        std::string message;
    };
    std::string fourteen_good;
    for (int n = 0; n < 14; ++n) fourteen_good.append(" ").append(path("good.bmp"));
    auto with = [&](const std::string& odd_one, int count = 14) {
        std::string command = bin("mkpack") + " " + path("out.dat");
        for (int n = 0; n < count; ++n) command.append(" ").append(path(n == 5 ? odd_one : "good.bmp"));
        return command;
    };
    const Case cases[] = {
        {"13 pictures", with("good.bmp", 13), "exactly 14 pictures, got 13"},
        {"15 pictures", with("good.bmp", 15), "exactly 14 pictures, got 15"},
        {"missing file", with("missing.png"), "picture 5: cannot read " + path("missing.png")},
        {"not a picture", with("text.bmp"), "text.bmp: not a BMP, PNG or JPEG picture"},
        {"corrupt PNG", with("broken.png"), "broken.png: cannot decode picture"},
        {"absurd size", with("huge.png"), "huge.png: 30000 x 30000 pixels is too large"},
        {"unwritable pack", bin("mkpack") + " " + path("no/such/dir/out.dat") + fourteen_good,
         "cannot write"},
        {"unpack usage", bin("wq-unpack") + " " + path("short.dat"), "usage: wq-unpack [--force] PACK.dat OUTDIR"},
        {"missing pack", bin("wq-unpack") + " " + path("none.dat") + " " + path("png"), "cannot read"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.command);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
    }
    EXPECT_FALSE(fs::exists(dir / "out.dat")) << "no pack is written after an error";
}

TEST_F(Content, UnpackWarnsAboutFilesThatAreNotPacks) {
    std::vector<uint8_t> pack;
    for (int n = 0; n < 14; ++n) {
        const std::vector<uint8_t> bmp = one_bit_bmp(std::vector<uint8_t>(pixel_bytes, uint8_t(n)));
        pack.insert(pack.end(), bmp.begin(), bmp.end());
    }
    std::vector<uint8_t> longer = pack;
    longer.resize(pack.size() + 100, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string warning;   // empty: none
    };
    std::vector<uint8_t> shorter(pack.begin(), pack.begin() + record_bytes * 13 + 100);
    const Case cases[] = {
        {"a pack", pack, ""},
        // Shown as the slideshow shows it, the missing part black (once refused).
        {"a short pack", shorter, "the file holds 107402 of the pack's 115556 bytes; what is missing is shown black"},
        {"zeros of a pack's size", std::vector<uint8_t>(pack.size(), 0), "14 of the 14 records do not start as"},
        {"a pack with bytes after it", longer, "100 bytes after the 14 records"},
    };
    for (const Case& c : cases) {
        write_file(dir / "in.dat", c.bytes);
        const Outcome r = run(bin("wq-unpack") + " --force " + path("in.dat") + " " + path("shown"));
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.output;
        if (c.warning.empty())
            EXPECT_EQ(r.output, "") << c.what;
        else
            EXPECT_NE(r.output.find("warning: " + c.warning), std::string::npos) << c.what << ": " << r.output;
        EXPECT_TRUE(fs::exists(dir / "shown" / "picture13.png")) << c.what;
    }
}

void put_le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP with a 40-byte header: `table` colour-table entries (grey levels from `levels`,
// black when it runs out) and `pixels` after them, whatever the sizes say.
std::vector<uint8_t> bmp_file(int32_t width, int32_t height, int bits, const std::vector<uint8_t>& levels,
                              size_t table, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b = {'B', 'M'};
    const uint32_t offset = 54 + static_cast<uint32_t>(table) * 4;
    put_le(b, offset + static_cast<uint32_t>(pixels.size()), 4);
    put_le(b, 0, 4);
    put_le(b, offset, 4);
    put_le(b, 40, 4);
    put_le(b, static_cast<uint32_t>(width), 4);
    put_le(b, static_cast<uint32_t>(height), 4);
    put_le(b, 1, 2);
    put_le(b, bits, 2);
    for (int i = 0; i < 6; ++i) put_le(b, 0, 4);
    for (size_t i = 0; i < table; ++i) {
        const uint8_t v = i < levels.size() ? levels[i] : 0;
        b.insert(b.end(), {v, v, v, 0});
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data,
               std::optional<uint32_t> length = std::nullopt) {
    const uint32_t n = length.value_or(static_cast<uint32_t>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = crc32(out.data() + start, out.size() - start);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
}

std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// PNG signature, then the chunks.
std::vector<uint8_t> png_file(const std::function<void(std::vector<uint8_t>&)>& chunks) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunks(out);
    return out;
}

std::vector<uint8_t> ihdr(uint32_t width, uint32_t height) {
    std::vector<uint8_t> d = be32(width);
    const std::vector<uint8_t> h = be32(height);
    d.insert(d.end(), h.begin(), h.end());
    d.insert(d.end(), {8, 6, 0, 0, 0});   // 8-bit RGBA
    return d;
}

// Pictures made to break the decoder or its limits: each is refused with a message that
// names the fault, and nothing crashes.
TEST_F(Content, HostilePicturesAreRefusedWithAReason) {
    const std::vector<uint8_t> no_pixels;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"a BMP 0 pixels wide", bmp_file(0, 16, 24, {}, 0, no_pixels), "0 x 16 pixels: the picture is empty"},
        {"a BMP 0 pixels high", bmp_file(16, 0, 24, {}, 0, no_pixels), "16 x 0 pixels: the picture is empty"},
        {"a BMP that declares more pixels than it holds", bmp_file(8000, 8000, 24, {}, 0, no_pixels),
         "the file is cut short: 54 bytes, its header declares 192000054"},
        // The decoder takes a negative compression as none (found by picture_fuzz).
        {"a BMP cut short whose compression field is negative",
         [] {
             std::vector<uint8_t> b = bmp_file(9984, 39, 1, {255}, 2, {});
             b[33] = 0x80;
             return b;
         }(),
         "the file is cut short: 62 bytes, its header declares 48734"},
        // The decoder reads missing header bytes as zeros (found by picture_fuzz: the size
        // check then read past the end of the file's bytes).
        {"a BMP header cut after the height",
         [] {
             std::vector<uint8_t> b = bmp_file(5, 3, 1, {}, 0, {});
             b.resize(28);
             return b;
         }(),
         "its header is cut short: 28 bytes"},
        {"a colour table that overlaps the header",
         [] {
             std::vector<uint8_t> b = bmp_file(4, 4, 8, {}, 0, std::vector<uint8_t>(16, 0));
             b[10] = 20;   // pixels at 20: a table of -(34/4) entries
             return b;
         }(),
         "its colour table overlaps its header"},
        // By less than one entry: the decoder shifts -2 bytes to -1 entries, not 0, and read
        // its whole table from memory it never set (found by picture_fuzz: two runs, two
        // pictures).
        {"a colour table that overlaps the header by 2 bytes",
         [] {
             std::vector<uint8_t> b = bmp_file(4, 4, 8, {}, 0, std::vector<uint8_t>(16, 0));
             b[10] = 52;
             return b;
         }(),
         "its colour table overlaps its header"},
        // Whose decoder failure has no reason: stb returns null from stbi_failure_reason().
        {"a PNG chunk 0xFFFFFFFF bytes long",
         png_file([](std::vector<uint8_t>& out) {
             png_chunk(out, "IHDR", ihdr(4, 4));
             png_chunk(out, "IDAT", std::vector<uint8_t>(16, 0), 0xFFFFFFFFu);
         }),
         "cannot decode picture (a chunk runs past the end of the file)"},
        // The decoder took half a gigabyte for it before finding the data missing.
        {"a PNG chunk that declares 512 MiB",
         png_file([](std::vector<uint8_t>& out) {
             png_chunk(out, "IHDR", ihdr(4, 4));
             png_chunk(out, "IDAT", std::vector<uint8_t>(16, 0), 512u << 20);
         }),
         "cannot decode picture (a chunk runs past the end of the file)"},
        // An iPhone chunk before the header once hid the size from the check, which read
        // the first chunk's data and CRC (not checked by the decoder) as 16 x 16.
        {"a 20000 x 20000 PNG behind a CgBI chunk",
         png_file([](std::vector<uint8_t>& out) {
             out.insert(out.end(), {0, 0, 0, 4, 'C', 'g', 'B', 'I', 0, 0, 0, 16, 0, 0, 0, 16});
             png_chunk(out, "IHDR", ihdr(20000, 20000));
             png_chunk(out, "IEND", {});
         }),
         "20000 x 20000 pixels is too large"},
        {"a 16385 x 1 PNG", png_file([](std::vector<uint8_t>& out) { png_chunk(out, "IHDR", ihdr(16385, 1)); }),
         "16385 x 1 pixels is too large"},
        // Decompression bombs: a header that claims a large picture with little or nothing
        // behind it. The JPEG once took 13 s and 347 MB, the PNG a gigabyte.
        {"a 30-byte JPEG that claims 16384 x 3906",
         {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0x0F, 0x42, 0x40, 0x00, 3,
          1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63},
         "16384 x 3906 pixels in a file of 30 bytes: too many for its size (above 4 megapixels a picture "
         "needs a byte of file for every 128 pixels; scale it down)"},
        {"a PNG that claims 3000 x 2000", png_file([](std::vector<uint8_t>& out) {
             png_chunk(out, "IHDR", ihdr(3000, 2000));
             png_chunk(out, "IDAT", {0x78, 0x01, 0x03, 0x00, 0, 0, 0, 1});
             png_chunk(out, "IEND", {});
         }),
         "3000 x 2000 pixels in a file of 65 bytes: too many for its size"},
        {"an 8000 x 8000 16-bit RGBA PNG", png_file([](std::vector<uint8_t>& out) {
             std::vector<uint8_t> header = ihdr(8000, 8000);
             header[8] = 16;
             png_chunk(out, "IHDR", header);
             png_chunk(out, "IDAT", std::vector<uint8_t>(500000, 0));
             png_chunk(out, "IEND", {});
         }),
         "8000 x 8000 pixels of 16 bits a channel is too large (at most 16384 on a side and 32 megapixels at 16 "
         "bits)"},
    };
    for (const Case& c : cases) {
        write_file(dir / "odd.pic", c.bytes);
        std::vector<std::string> names(14, "odd.pic");
        const Outcome r = mkpack(names);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find("picture 0: " + path("odd.pic") + ": "), std::string::npos) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.what << ": one line: " << r.output;
    }
}

// A BMP whose colour table is shorter than its pixels' indices: the entries it lacks are
// black, the same on every run (they were read from memory the decoder never set).
TEST_F(Content, ColourTablesMissingEntriesAreBlack) {
    // 16 x 16, 8 bits: indices 0..255 across the picture; a table of 2 entries, white and
    // light grey, against the same table completed with black to 256 entries.
    std::vector<uint8_t> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    write_file(dir / "short_table.bmp", bmp_file(16, 16, 8, {255, 200}, 2, pixels));
    write_file(dir / "full_table.bmp", bmp_file(16, 16, 8, {255, 200}, 256, pixels));
    // 4 bits and a table of 3 entries.
    std::vector<uint8_t> nibbles(8 * 8 / 2);
    for (size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = static_cast<uint8_t>(i * 0x13);
    write_file(dir / "short_table4.bmp", bmp_file(8, 8, 4, {255, 128, 64}, 3, nibbles));
    write_file(dir / "full_table4.bmp", bmp_file(8, 8, 4, {255, 128, 64}, 16, nibbles));
    std::vector<std::string> shorts, fulls;
    for (int n = 0; n < 7; ++n) {
        shorts.insert(shorts.end(), {"short_table.bmp", "short_table4.bmp"});
        fulls.insert(fulls.end(), {"full_table.bmp", "full_table4.bmp"});
    }
    ASSERT_EQ(mkpack(fulls, "full.dat").status, 0);
    const std::vector<uint8_t> expected = read_file(dir / "full.dat");
    for (int run = 0; run < 3; ++run) {
        const Outcome r = mkpack(shorts, "short.dat");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read_file(dir / "short.dat"), expected) << "run " << run;
    }
}

// An empty IDAT chunk before the picture's data holds nothing: the picture is the same
// (the decoder once copied its zero bytes to a buffer it had not made, a null pointer that
// the sanitizer builds refuse).
TEST_F(Content, EmptyPngDataChunksChangeNothing) {
    std::vector<uint8_t> rgb(40 * 30 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(stbi_write_png(path("plain.png").c_str(), 40, 30, 3, rgb.data(), 40 * 3));
    std::vector<uint8_t> png = read_file(dir / "plain.png");
    const size_t after_header = 8 + 12 + 13;   // the signature and IHDR come first
    std::vector<uint8_t> empty;
    png_chunk(empty, "IDAT", {});
    png.insert(png.begin() + after_header, empty.begin(), empty.end());
    write_file(dir / "empty_idat.png", png);
    ASSERT_EQ(mkpack(std::vector<std::string>(14, "plain.png"), "plain.dat").status, 0);
    const Outcome r = mkpack(std::vector<std::string>(14, "empty_idat.png"), "empty_idat.dat");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(dir / "empty_idat.dat"), read_file(dir / "plain.dat"));
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    void bit(int b) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        bytes.back() |= static_cast<uint8_t>(b << used++);
    }
    void value(uint32_t v, int count) {   // a plain field: low bit first
        for (int i = 0; i < count; ++i) bit((v >> i) & 1);
    }
    void code(uint32_t v, int count) {    // a Huffman code: high bit first
        for (int i = count - 1; i >= 0; --i) bit((v >> i) & 1);
    }
};

// A PNG whose deflate stream copies with distance code 30, which deflate does not define
// and the decoder takes as distance 0: it copies bytes it never wrote. Those are zeros now
// (the decoder's memory comes zero-filled), so the picture is black, the same every run.
TEST_F(Content, UndefinedDeflateDistancesReadZeros) {
    BitWriter w;
    w.value(1, 1);   // the last block
    w.value(1, 2);   // fixed Huffman codes
    for (int row = 0; row < 4; ++row) {
        w.code(0x30, 8);     // literal 0: the row's filter byte, none
        w.code(0x02, 7);     // length 4 (code 258)
        w.code(30, 5);       // distance code 30
    }
    w.code(0, 7);            // end of block
    std::vector<uint8_t> zlib = {0x78, 0x01};
    zlib.insert(zlib.end(), w.bytes.begin(), w.bytes.end());
    zlib.insert(zlib.end(), {0, 0, 0, 0});   // the checksum, which the decoder does not check
    const std::vector<uint8_t> odd = png_file([&](std::vector<uint8_t>& out) {
        png_chunk(out, "IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 8, 0, 0, 0, 0});   // 4 x 4, 8-bit grey
        png_chunk(out, "IDAT", zlib);
        png_chunk(out, "IEND", {});
    });
    write_file(dir / "odd.png", odd);
    const std::vector<uint8_t> black(4 * 4, 0);
    ASSERT_TRUE(stbi_write_png(path("black.png").c_str(), 4, 4, 1, black.data(), 4));
    ASSERT_EQ(mkpack(std::vector<std::string>(14, "black.png"), "black.dat").status, 0);
    // Fourteen decodes in one run: the later ones get memory the earlier ones wrote.
    const Outcome r = mkpack(std::vector<std::string>(14, "odd.png"), "odd.dat");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(dir / "odd.dat"), read_file(dir / "black.dat"));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizer_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitizer_build = true;
#else
constexpr bool sanitizer_build = false;
#endif
#else
constexpr bool sanitizer_build = false;
#endif

// Sizes are checked before anything is read: a huge picture or pack costs no memory. Under
// a 4 GB memory limit a 3 GiB picture once ended mkpack with an uncaught std::bad_alloc,
// and an 8 GiB pack kept wq-unpack reading for minutes.
TEST_F(Content, HugeFilesAreNotReadWhole) {
    {
        std::ofstream(dir / "huge.bmp", std::ios::binary) << "BM";
        std::ofstream(dir / "huge.dat", std::ios::binary) << "";
    }
    fs::resize_file(dir / "huge.bmp", 3ull << 30);   // sparse: no disk space taken
    std::vector<uint8_t> pack;
    for (int n = 0; n < 14; ++n) {
        const std::vector<uint8_t> bmp = one_bit_bmp(std::vector<uint8_t>(pixel_bytes, uint8_t(n * 9)));
        pack.insert(pack.end(), bmp.begin(), bmp.end());
    }
    write_file(dir / "huge.dat", pack);
    fs::resize_file(dir / "huge.dat", 8ull << 30);
    // A sanitizer's shadow memory needs more address space than any limit.
    const std::string limit = sanitizer_build ? "" : "ulimit -v 4000000; ";
    std::vector<std::string> names(14, "huge.bmp");
    std::string command = limit + bin("mkpack") + " " + path("out.dat");
    // Appended in two steps: GCC 12 at -O3 sees a bogus overlap in " " + std::string&&.
    for (const std::string& name : names) command.append(" ").append(path(name));
    const Outcome packed = run(command);
    EXPECT_EQ(packed.status, 1) << packed.output;
    EXPECT_NE(packed.output.find("the file is too large (3221225472 bytes, at most 536870912)"), std::string::npos)
        << packed.output;

    const Outcome unpacked = run(limit + bin("wq-unpack") + " " + path("huge.dat") + " " + path("shown"));
    EXPECT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_NE(unpacked.output.find("warning: 8589819036 bytes after the 14 records"), std::string::npos)
        << unpacked.output;
    EXPECT_TRUE(fs::exists(dir / "shown" / "picture13.png"));
}

TEST_F(Content, DefaultPicturesAreFourteenDistinctPictures) {
    const Outcome drawn = run(bin("mkpictures") + " " + path("pictures"));
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    std::vector<std::string> names;
    for (int n = 0; n < 14; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "pictures/picture%02d.bmp", n);
        names.push_back(name);
    }
    const Outcome packed = mkpack(names);
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::vector<uint8_t> pack = read_file(dir / "out.dat");
    ASSERT_EQ(pack.size(), 14u * record_bytes);
    for (int a = 0; a < 14; ++a) {
        const uint8_t* pa = pack.data() + a * record_bytes + header_bytes;
        // Neither blank nor nearly so: a full-screen picture needs both colours.
        int white = 0;
        for (int i = 0; i < pixel_bytes; ++i) white += __builtin_popcount(pa[i]);
        EXPECT_GT(white, 65536 / 10) << "picture " << a;
        EXPECT_LT(white, 65536 * 9 / 10) << "picture " << a;
        for (int b = a + 1; b < 14; ++b) {
            const uint8_t* pb = pack.data() + b * record_bytes + header_bytes;
            int differing = 0;
            for (int i = 0; i < pixel_bytes; ++i) differing += __builtin_popcount(pa[i] ^ pb[i]);
            EXPECT_GT(differing, 65536 / 10) << "pictures " << a << " and " << b;
        }
    }
    // The copies shown in the README must be the pictures the build makes.
    const char* source = std::getenv("WQ_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "WQ_SOURCE_DIR not set";
    for (int n = 0; n < 14; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "/docs/pictures/picture%02d.png", n);
        const Gray g = load_gray(source + std::string(name));
        ASSERT_EQ(g.pixels.size(), 65536u) << name;
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                wrong += (g.pixels[y * 256 + x] ? 1 : 0) !=
                         stored_pixel(pack.data() + n * record_bytes + header_bytes, x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << name << " is out of date: run wq-unpack on the default wq.dat";
    }
}

TEST_F(Content, DefaultSongPlaysThroughTheWholeSchedule) {
    const Outcome composed = run(bin("mksong") + " " + path("wq.xm"));
    ASSERT_EQ(composed.status, 0) << composed.output;
    const Outcome rendered = run(bin("xmrender") + " " + path("wq.xm") + " " + path("wq.wav") +
                             " --positions " + path("positions.txt"));
    ASSERT_EQ(rendered.status, 0) << rendered.output;

    const std::vector<uint8_t> wav = read_file(dir / "wq.wav");
    ASSERT_GT(wav.size(), 44u);
    const size_t frames = (wav.size() - 44) / 4;
    const double seconds = frames / 44100.0;
    EXPECT_GT(seconds, 60.0);
    EXPECT_LT(seconds, 120.0);
    auto sample = [&](size_t i) {
        return static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    };

    // Loudness of every order, and the first block that reaches order 10, row 31.
    std::map<int, std::pair<double, size_t>> energy;   // order -> (sum of squares, samples)
    int peak = 0;
    long long end_block = -1;
    std::vector<int> order_sequence;
    std::ifstream positions(path("positions.txt"));
    size_t block;
    int order, row;
    while (positions >> block >> order >> row) {
        if (order == 10 && row == 31 && end_block < 0) end_block = static_cast<long long>(block);
        if (end_block >= 0 && static_cast<long long>(block) > end_block) break;   // the show is over
        if (order_sequence.empty() || order_sequence.back() != order) order_sequence.push_back(order);
        for (size_t i = block * block_frames * 2; i < (block + 1) * block_frames * 2 && i < frames * 2; ++i) {
            const int v = sample(i);
            energy[order].first += double(v) * v;
            energy[order].second += 1;
            peak = std::max(peak, std::abs(v));
        }
    }
    EXPECT_GE(end_block, 0) << "the song never reaches order 10, row 31";
    EXPECT_EQ(order_sequence, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (int o = 0; o <= 10; ++o) {
        const double rms = std::sqrt(energy[o].first / std::max<size_t>(1, energy[o].second));
        EXPECT_GT(rms, 1000.0) << "order " << o << " is (nearly) silent";
    }
    EXPECT_LT(peak, 32767) << "the mix clips";
}

}  // namespace
