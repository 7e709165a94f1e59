// The image pack: fourteen one-bit pictures of 256 x 256 pixels, each a 62-byte header and
// 8192 bytes of pixel rows, turned into fourteen luminance textures at start-up.
#pragma once
#include <cstdint>
#include <string>
#include "module/pack_format.h"
#include "base/result.h"
#include "platform/display.h"

constexpr int pack_header_bytes = pack_record::pixels.offset;                    // 62
constexpr int pack_pixel_bytes = pack_record::pixels.size;                      // 8192
constexpr int pack_record_bytes = pack_record::size;
constexpr int texture_image_bytes = picture_size * picture_size;    // 65536
constexpr const char* image_pack_name = "wq.dat";

// Writes the 65536-byte texture image of one record's pixels, transposed: stored row i,
// byte k, bit j (0 least significant) becomes texture line 8k + 7 - j, texel i, 0xFF for
// a set bit and 0x00 for a clear one.
void expand_picture(const uint8_t* pixels, uint8_t* texture_image);

enum class ImagePackError : uint8_t {
    none,
    cannot_open,   // "cannot open: " and the file system's reason (or why it is no file)
};

// Generates the fourteen texture names and defines texture n from record n of the pack.
// Fails, with no GL call made, when the file cannot be opened. Records the file does not
// fully hold are completed with zero bytes (black). Needs the GL context current.
Result<ImagePackError> load_image_pack(const Display& display, uint32_t* picture_textures,
                                       const char* path = image_pack_name);
