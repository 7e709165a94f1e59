// Reading pictures for a pack and writing them back out as files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "lib/picture.h"

// Why a picture file gave no picture. The text names no file: whoever reports it puts the
// file's name in (picture_failure_line).
enum class PictureError : uint8_t {
    none,
    cannot_read,     // not opened or read: missing, unreadable, not a regular file, or
                     // larger than picture_max_file_bytes (refused before reading)
    not_a_picture,   // neither BMP nor PNG nor JPEG
    too_large,       // beyond the limits below, in pixels or in bytes
    empty,           // no pixels: 0 wide or 0 high
    malformed,       // a header, table or chunk the decoder cannot or must not be given
};
using PictureResult = Result<PictureError>;

// One pack record made from a picture file. A 256 x 256 one-bit BMP in the pack's own
// layout is taken byte for byte (unless it is to be inverted or fitted otherwise than
// stretched); any other BMP, PNG or JPEG is scaled and dithered.
struct PackRecord {
    uint8_t bytes[picture_record_bytes];
    bool taken_unchanged;
};

// How a picture becomes a record. The screen stretches the square record to its own
// shape; the fits other than stretch aim at a screen of shape_width:shape_height, so that
// the picture keeps its proportions there.
enum class PictureFit : uint8_t {
    stretch,   // the whole picture, stretched square
    crop,      // the middle of the picture, as much as fills the screen's shape
    border,    // the whole picture, black bars filling the rest of the screen's shape
};

struct PictureOptions {
    PictureFit fit = PictureFit::stretch;
    int shape_width = 4;
    int shape_height = 3;
    bool invert = false;   // dark for light, before the reduction to black and white
    int threshold = -1;    // 0..256: white from this grey level on, instead of dithering
};

// The largest picture read: beyond it the decoded pixels alone would take hundreds of
// megabytes, and nothing of that detail survives the scaling to 256 x 256. 64 megapixels
// takes every phone's and nearly every camera's photo (the largest full-frame ones have
// 61). A 16-bit PNG decodes at twice the bytes a pixel, so half as many. The size is
// taken from the header as the decoder itself reads it, before any pixel is decoded.
constexpr int picture_max_side = 16384;
constexpr int64_t picture_max_pixels = 64000000;
constexpr int64_t picture_max_pixels_16_bit = picture_max_pixels / 2;
// A file that claims many pixels from few bytes (a header with nothing behind it, or a
// picture of one flat colour) costs the decoder as much as a real photo of that size.
// Beyond 2048 x 2048 a picture needs a byte of file for every 128 pixels: a photo's JPEG
// takes a byte for 2 to 16 of them, and even a JPEG of one flat grey, with the standard
// tables, one for 85 (six bits an 8 x 8 block). Only a PNG of large flat areas can be
// denser; scaled down first it goes in.
constexpr int64_t picture_free_pixels = 2048 * 2048;
constexpr int64_t picture_max_pixels_per_byte = 128;
// The largest picture file read into memory (a 64-megapixel picture at 8 bytes a pixel),
// checked before the read; and what the decoder may hold at once, which a file that
// declares a small picture and then expands beyond it runs into.
constexpr uint64_t picture_max_file_bytes = 512ull << 20;
constexpr size_t picture_decode_memory_cap = size_t{1} << (sizeof(size_t) >= 8 ? 31 : 30);

// A failure when the file cannot be read, is not a usable BMP, PNG or JPEG, or is larger
// than the limits above.
PictureResult picture_file_read_record(const std::string& path, PackRecord& record,
                                       const PictureOptions& options = {});

// Grey image from a BMP, PNG or JPEG file: colour is reduced to luminance, transparent
// pixels are laid over white (as viewers show them), and a JPEG is turned upright as its
// EXIF orientation says.
PictureResult picture_file_read_gray(const std::string& path, GrayImage& image);

// The record from bytes already read.
PictureResult picture_record_from_bytes(const std::vector<uint8_t>& bytes, PackRecord& record,
                                        const PictureOptions& options = {});

// A failure with the file at `path` as a line tells it: "cannot read PATH: TEXT" when the
// file could not be read, "PATH: TEXT" otherwise.
std::string picture_failure_line(const std::string& path, const PictureResult& failure);

// The one-bit picture for a grey image of any size, as `options` say.
MonoPicture picture_from_gray(const GrayImage& image, const PictureOptions& options);

// Why a JPEG must not go to the decoder, null when it may: a Huffman table of more than
// 256 codes (the JPEG limit) would overrun the decoder's tables.
const char* picture_jpeg_refusal(const std::vector<uint8_t>& bytes);

// The EXIF orientation of a JPEG (1 to 8; 1, as stored, when it has none or the tag makes
// no sense): how the stored picture is turned and mirrored to stand upright.
int picture_jpeg_orientation(const std::vector<uint8_t>& bytes);

// The image turned and mirrored as EXIF orientation `orientation` (1 to 8) says.
GrayImage picture_oriented(const GrayImage& image, int orientation);

// A picture as the bytes of a one-bit PNG or BMP file; false only when memory runs out.
bool picture_png_bytes(const MonoPicture& picture, std::vector<uint8_t>& png);
std::vector<uint8_t> picture_bmp_bytes(const MonoPicture& picture);

// What a pack file holds, read as the slideshow reads it: its first 14 records, a record
// the file does not fully hold completed with zero bytes (black). `file_bytes` is the
// file's size. A failure (cannot_read) when the file cannot be read.
PictureResult picture_file_read_pack(const std::string& path, std::vector<MonoPicture>& pictures,
                                     std::vector<uint8_t>& records, uint64_t& file_bytes);

// The whole file; a failure (cannot_read) when it cannot be read, is not a regular file (a
// FIFO would wait for a writer for good) or is larger than `max_bytes` (checked before
// anything is read).
PictureResult picture_file_read_bytes(const std::string& path, std::vector<uint8_t>& bytes,
                                      uint64_t max_bytes = picture_max_file_bytes);
