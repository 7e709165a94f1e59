// The picture decoders' failures: the reason each kind of bad file gives, a text that names
// no file, and the line the tools print with the file's name put in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/picture_file.h"

namespace {

void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit BMP header (54 bytes) with no pixels behind it.
std::vector<uint8_t> bmp_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B', b[1] = 'M';
    put_le32(b, 2, 54);
    put_le32(b, 10, 54);
    put_le32(b, 14, 40);
    put_le32(b, 18, width);
    put_le32(b, 22, height);
    b[26] = 1;    // planes
    b[28] = 24;   // bits a pixel
    return b;
}

// A PNG signature and an IHDR chunk (8-bit grey; the decoder does not check the CRC).
std::vector<uint8_t> png_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
    b.insert(b.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes)
        : path((std::filesystem::temp_directory_path() / ("picture_file_test." + std::to_string(getpid()))).string()) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TempFile() { std::filesystem::remove(path); }
};

}  // namespace

TEST(PictureFile, EachKindOfBadPictureGivesItsReason) {
    std::vector<uint8_t> huffman = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    huffman.insert(huffman.end(), 16, 17);   // 272 codes
    std::vector<uint8_t> cut_bmp = bmp_header(5, 3);
    cut_bmp.resize(28);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PictureError reason;
        const char* text;
    };
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}, PictureError::not_a_picture, "not a BMP, PNG or JPEG picture"},
        {"nothing", {}, PictureError::not_a_picture, "not a BMP, PNG or JPEG picture"},
        {"a BMP 0 pixels wide", bmp_header(0, 16), PictureError::empty, "0 x 16 pixels: the picture is empty"},
        {"a PNG too wide", png_header(16385, 1), PictureError::too_large,
         "16385 x 1 pixels is too large (at most 16384 on a side and 64 megapixels)"},
        {"a BMP that declares more than it holds", bmp_header(3000, 2000), PictureError::malformed,
         "cannot decode picture (the file is cut short: 54 bytes, its header declares 18000054)"},
        {"a BMP header cut short", cut_bmp, PictureError::malformed,
         "cannot decode picture (its header is cut short: 28 bytes)"},
        {"a JPEG Huffman table of 272 codes", huffman, PictureError::malformed,
         "cannot decode picture (a Huffman table of more than 256 codes)"},
    };
    for (const Case& c : cases) {
        PackRecord record{};
        const PictureResult result = picture_record_from_bytes(c.bytes, record);
        EXPECT_EQ(result.reason, c.reason) << c.what << ": " << result.text;
        EXPECT_STREQ(result.text, c.text) << c.what;
    }
    PackRecord record{};
    EXPECT_TRUE(picture_record_from_bytes(picture_bmp_bytes(MonoPicture{}), record).ok());
    EXPECT_TRUE(record.taken_unchanged);
}

// A file that cannot be read is told as "cannot read PATH: WHY", a bad picture as
// "PATH: WHY", as mkpack and wq-unpack print them.
TEST(PictureFile, FailuresReadAsTheToolsPrintThem) {
    const std::string missing = "/nonexistent/picture.png";
    PackRecord record{};
    const PictureResult unread = picture_file_read_record(missing, record);
    EXPECT_EQ(unread.reason, PictureError::cannot_read);
    EXPECT_EQ(picture_failure_line(missing, unread), "cannot read " + missing + ": No such file or directory");

    std::vector<MonoPicture> pictures;
    std::vector<uint8_t> records;
    uint64_t file_bytes = 0;
    const PictureResult no_pack = picture_file_read_pack(missing, pictures, records, file_bytes);
    EXPECT_EQ(picture_failure_line(missing, no_pack), "cannot read " + missing + ": No such file or directory");

    const TempFile text({'h', 'e', 'l', 'l', 'o'});
    const PictureResult not_picture = picture_file_read_record(text.path, record);
    EXPECT_EQ(not_picture.reason, PictureError::not_a_picture);
    EXPECT_EQ(picture_failure_line(text.path, not_picture), text.path + ": not a BMP, PNG or JPEG picture");

    // Larger than asked for: refused before it is read, as a file that cannot be read.
    std::vector<uint8_t> bytes;
    const PictureResult large = picture_file_read_bytes(text.path, bytes, 4);
    EXPECT_EQ(large.reason, PictureError::cannot_read);
    EXPECT_STREQ(large.text, "the file is too large (5 bytes, at most 4)");
}
