// Reading pictures for a pack and writing them back out as files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lib/picture.h"

// One pack record made from a picture file. A 256 x 256 one-bit BMP in the pack's own
// layout is taken byte for byte; any other BMP or PNG is scaled and dithered.
struct PackRecord {
    uint8_t bytes[picture_record_bytes];
    bool taken_unchanged;
};

// The largest picture read: beyond it the decoded pixels alone would take hundreds of
// megabytes, and nothing of that detail survives the scaling to 256 x 256.
constexpr int picture_max_side = 16384;
constexpr int64_t picture_max_pixels = 64000000;

// False with a message naming the file when it cannot be read, is not a usable BMP/PNG,
// or is larger than the limits above.
bool picture_file_read_record(const std::string& path, PackRecord& record, std::string& error);

// Grey image from a BMP or PNG file (colour is reduced to luminance).
bool picture_file_read_gray(const std::string& path, GrayImage& image, std::string& error);

bool picture_file_write_png(const std::string& path, const MonoPicture& picture, std::string& error);
bool picture_file_write_bmp(const std::string& path, const MonoPicture& picture, std::string& error);

// The pictures of a pack file: fails when the file cannot be read or holds fewer than
// 14 complete records (bytes after the fourteenth are ignored, as the slideshow does).
bool picture_file_read_pack(const std::string& path, std::vector<MonoPicture>& pictures,
                            std::string& error);

// The whole file; false, with the reason in `why` when given, when it cannot be read or is
// not a regular file (a FIFO would wait for a writer for good).
bool picture_file_read_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* why = nullptr);
