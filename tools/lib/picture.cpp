/*
 * Converts between screen-oriented one-bit pictures and the pack's BMP records, and makes one-bit
 * pictures from grey images. A record is the fixed header from picture_bmp_header followed by
 * pixel bytes stored bottom line first, eight pixels a byte with the leftmost in the top bit;
 * picture_from_pixel_bytes undoes picture_to_pixel_bytes exactly. picture_dither scales a grey
 * image to 256 x 256 when needed, then reduces it to black and white by serpentine error
 * diffusion.
 */
#include "lib/picture.h"

#include <algorithm>
#include <cstring>

#include <stb_image_resize.h>


void picture_bmp_header(uint8_t h[picture_header_bytes]) {
    using namespace pack_record;
    // Zeroing also sets colour 0 to black and leaves the compression field at none.
    std::memset(h, 0, picture_header_bytes);
    h[0] = signature_text[0];
    h[1] = signature_text[1];
    xm_put_u32<file_size>(h, size);
    xm_put_u32<pixel_offset>(h, pixels.offset);   // right after the colour table
    xm_put_u32<info_size>(h, info_size_value);
    xm_put_u32<width>(h, picture_size);
    xm_put_u32<height>(h, picture_size);          // positive: bottom line stored first
    xm_put_u16<planes>(h, 1);
    xm_put_u16<bits_per_pixel>(h, 1);
    xm_put_u32<image_size>(h, pixels.size);
    xm_put_u32<x_pixels_per_metre>(h, 2835);       // 72 dpi
    xm_put_u32<y_pixels_per_metre>(h, 2835);
    xm_put_u32<colours_used>(h, 2);
    xm_put_u32<colours_important>(h, 2);
    // Colour 0 black (already zero), colour 1 white: a set bit is white, as on screen.
    xm_put_u32<colour1>(h, 0x00FFFFFF);
}

void picture_to_pixel_bytes(const MonoPicture& picture, uint8_t bytes[picture_pixel_bytes]) {
    std::memset(bytes, 0, picture_pixel_bytes);
    for (int stored = 0; stored < picture_size; ++stored) {
        const uint8_t* line = picture.pixels + (picture_size - 1 - stored) * picture_size;
        // 256 / 8 = 32 bytes a line, already a multiple of four, so no BMP row padding is needed.
        uint8_t* out = bytes + stored * (picture_size / 8);
        for (int x = 0; x < picture_size; ++x) {
            // For example, x = 10 sets bit 0x20 of byte 1.
            if (line[x]) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
}

void picture_from_pixel_bytes(const uint8_t bytes[picture_pixel_bytes], MonoPicture& picture) {
    for (int stored = 0; stored < picture_size; ++stored) {
        uint8_t* line = picture.pixels + (picture_size - 1 - stored) * picture_size;
        const uint8_t* in = bytes + stored * (picture_size / 8);
        for (int x = 0; x < picture_size; ++x) line[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

void picture_to_record(const MonoPicture& picture, uint8_t record[picture_record_bytes]) {
    picture_bmp_header(record);
    picture_to_pixel_bytes(picture, record + picture_header_bytes);
}

MonoPicture picture_dither(const GrayImage& image) {
    std::vector<uint8_t> scaled;
    const uint8_t* gray = image.pixels.data();
    if (image.width != picture_size || image.height != picture_size) {
        scaled.resize(picture_size * picture_size);
        // A stride of 0 means tightly packed lines; the last argument is one channel.
        stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, scaled.data(),
                           picture_size, picture_size, 0, 1);
        gray = scaled.data();
    }
    // Errors in 1/16 grey steps; two lines are enough since the error only flows down one.
    std::vector<int> current(picture_size + 2, 0), next(picture_size + 2, 0);
    for (int i = 0; i < picture_size; ++i) current[i + 1] = gray[i] * 16;
    MonoPicture out{};
    for (int y = 0; y < picture_size; ++y) {
        std::fill(next.begin(), next.end(), 0);
        if (y + 1 < picture_size) {
            for (int i = 0; i < picture_size; ++i) next[i + 1] = gray[(y + 1) * picture_size + i] * 16;
        }
        // Serpentine scan: alternating direction avoids the diagonal worms of plain scans.
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int k = 0; k < picture_size; ++k) {
            const int x = forward ? k : picture_size - 1 - k;
            const int level = current[x + 1];
            // The threshold is middle grey, 128 times 16.
            const int white = level >= 128 * 16 ? 1 : 0;
            out.pixels[y * picture_size + x] = static_cast<uint8_t>(white);
            // For example, level 1600 (grey 100) goes black and leaves error 100; the next pixel
            // gains 700, that is 7/16 of it in the scaled units.
            const int error = (level - white * 255 * 16) / 16;
            // In backward lines step is -1, so the 7/16 share goes left, the way the scan moves.
            current[x + 1 + step] += error * 7;
            next[x + 1 - step] += error * 3;
            next[x + 1] += error * 5;
            next[x + 1 + step] += error * 1;
        }
        // The filled next line becomes current, and the old one is cleared at the top of the loop.
        std::swap(current, next);
    }
    return out;
}

GrayImage picture_gray_from_levels(const std::vector<float>& levels) {
    GrayImage image;
    image.width = picture_size;
    image.height = picture_size;
    image.pixels.resize(picture_size * picture_size);
    for (int i = 0; i < picture_size * picture_size; ++i) {
        // levels must hold at least 65536 values; the + 0.5 rounds, so 0.5 gives 128.
        const float v = std::clamp(levels[i], 0.0f, 1.0f);
        image.pixels[i] = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
    return image;
}

int picture_difference(const MonoPicture& a, const MonoPicture& b) {
    int count = 0;
    for (int i = 0; i < picture_size * picture_size; ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}
