// Writes the seeds of picture_fuzz (small valid BMP, PNG and JPEG pictures of several
// kinds) to the folder of argv[1], and those of image_pack_fuzz (a pack, a short one, one
// with bytes after it) to the folder of argv[2].
#include <cstdio>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "lib/art.h"
#include "lib/picture.h"
#include "lib/picture_file.h"

namespace {

void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Any failure to open, write every byte or close the file ends the program with status 1, so a
    // partly written seed does not pass unnoticed.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "picture_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Appends the low `bytes` bytes of v, least significant first; v = 40 with bytes = 4 gives 28 00
// 00 00.
void le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An uncompressed BMP of `bits` per pixel (1, 4, 8 with a grey table of `colours`
// entries; 24 or 32 without), `width` x `height`, pixels from a pattern.
std::vector<uint8_t> bmp(int width, int height, int bits, int colours, bool top_down = false) {
    // Each row is padded to a multiple of 4 bytes: 19 pixels at 1 bit give (19 + 31) / 32 * 4 = 4
    // bytes, and 7 pixels at 24 bits give (168 + 31) / 32 * 4 = 24 bytes, 21 of pixels and 3 of
    // padding.
    const uint32_t row = (uint32_t(width) * bits + 31) / 32 * 4;
    const uint32_t table = bits <= 8 ? uint32_t(colours) * 4 : 0;
    // 54 bytes of headers (14 for the file, 40 for the info block), then the colour table, then
    // the pixels.
    const uint32_t offset = 54 + table;
    std::vector<uint8_t> b = {'B', 'M'};
    le(b, offset + row * height, 4);
    le(b, 0, 4);
    le(b, offset, 4);
    le(b, 40, 4);
    le(b, width, 4);
    // A negative height, stored as its two's complement, asks for rows from the top down.
    le(b, uint32_t(top_down ? -height : height), 4);
    le(b, 1, 2);
    le(b, bits, 2);
    le(b, 0, 4);
    le(b, row * height, 4);
    le(b, 2835, 4);
    le(b, 2835, 4);
    // The count of table entries actually written; short_table.bmp gives 3 for an 8-bit picture,
    // fewer than its bits could index.
    le(b, bits <= 8 ? colours : 0, 4);
    le(b, 0, 4);
    for (int i = 0; i < (bits <= 8 ? colours : 0); ++i) {
        // Evenly spaced greys: 16 colours give 0, 17, 34 and so on to 255; the test on colours
        // keeps a one-entry table from dividing by zero.
        const uint8_t level = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
        b.insert(b.end(), {level, level, level, 0});
    }
    for (int y = 0; y < height; ++y)
        for (uint32_t x = 0; x < row; ++x) b.push_back(static_cast<uint8_t>((x * 37 + y * 11) ^ (x * y)));
    return b;
}

// Output callback for the stb writers: appends each chunk in the order it arrives, so `out` ends
// up holding the whole file.
void to_vector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> pixels(int width, int height, int channels) {
    std::vector<uint8_t> p(size_t(width) * height * channels);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 13);
    return p;
}

std::vector<uint8_t> png(int width, int height, int channels) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> p = pixels(width, height, channels);
    // The stride is width * channels, since the pixels are packed with no row padding.
    stbi_write_png_to_func(to_vector, &out, width, height, channels, p.data(), width * channels);
    return out;
}

std::vector<uint8_t> jpeg(int width, int height, int channels) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> p = pixels(width, height, channels);
    stbi_write_jpg_to_func(to_vector, &out, width, height, channels, p.data(), 80);
    return out;
}

// A JPEG with an EXIF segment after its start, holding the Orientation tag in the byte
// order given ('I' little-endian, 'M' big-endian).
std::vector<uint8_t> jpeg_with_orientation(int width, int height, char order, int orientation) {
    // The base is a one-channel JPEG of the given size; the EXIF segment is built around it.
    std::vector<uint8_t> jpg = jpeg(width, height, 1);
    const bool big = order == 'M';
    // Writes 16 bits in the order picked by `order`: 0x0112 becomes 12 01 for 'I' and 01 12 for
    // 'M'.
    auto put16 = [&](std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(uint8_t(big ? v >> 8 : v));
        b.push_back(uint8_t(big ? v : v >> 8));
    };
    // A TIFF header: the two order bytes, then 42 in that order.
    std::vector<uint8_t> tiff = {uint8_t(order), uint8_t(order)};
    put16(tiff, 42);
    // The 32-bit offset as two halves in swapped order: 08 00 00 00 little-endian, 00 00 00 08
    // big-endian.
    put16(tiff, big ? 0 : 8), put16(tiff, big ? 8 : 0);   // the directory at 8
    put16(tiff, 1);                                       // one entry
    // One entry of tag 0x0112 of type 3 with a 32-bit count of 1; its value takes the first 16
    // bits of the 4-byte value field and is followed by zero.
    put16(tiff, 0x0112), put16(tiff, 3), put16(tiff, big ? 0 : 1), put16(tiff, big ? 1 : 0);
    put16(tiff, uint32_t(orientation)), put16(tiff, 0);
    tiff.insert(tiff.end(), 4, 0);                        // no next directory
    // The big-endian segment length counts its own two bytes and the six of "Exif\0\0", hence the
    // + 8.
    std::vector<uint8_t> app1 = {0xFF, 0xE1, uint8_t((tiff.size() + 8) >> 8), uint8_t(tiff.size() + 8),
                                 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // Inserted right after the two-byte start marker, before the encoder's own segments.
    jpg.insert(jpg.begin() + 2, app1.begin(), app1.end());
    return jpg;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_seeds PICTURE_SEEDS_DIR PACK_SEEDS_DIR\n");
        return 2;
    }
    const std::string pictures = argv[1], packs = argv[2];
    const std::vector<ArtPicture> art = art_default_pictures();
    put(pictures + "/pack_layout.bmp", picture_bmp_bytes(art[0].picture));
    put(pictures + "/mono.bmp", bmp(19, 7, 1, 2));
    put(pictures + "/nibble.bmp", bmp(9, 5, 4, 16));
    put(pictures + "/grey.bmp", bmp(13, 6, 8, 256));
    put(pictures + "/short_table.bmp", bmp(8, 4, 8, 3));
    put(pictures + "/rgb.bmp", bmp(7, 9, 24, 0, true));
    put(pictures + "/rgba.bmp", bmp(5, 3, 32, 0));
    std::vector<uint8_t> one_bit;
    picture_png_bytes(art[1].picture, one_bit);
    put(pictures + "/one_bit.png", one_bit);
    put(pictures + "/grey.png", png(11, 7, 1));
    put(pictures + "/grey_alpha.png", png(6, 6, 2));
    put(pictures + "/rgb.png", png(9, 4, 3));
    put(pictures + "/rgba.png", png(4, 9, 4));
    put(pictures + "/grey.jpg", jpeg(16, 8, 1));
    put(pictures + "/rgb.jpg", jpeg(8, 16, 3));
    // Both byte orders and two orientation values, on pictures whose width and height differ.
    put(pictures + "/exif_little.jpg", jpeg_with_orientation(16, 8, 'I', 6));
    put(pictures + "/exif_big.jpg", jpeg_with_orientation(8, 16, 'M', 7));

    std::vector<uint8_t> pack;
    // A full pack cycles through the default art, reusing pictures when there are fewer than
    // pack_picture_count.
    for (int n = 0; n < pack_picture_count; ++n) {
        const std::vector<uint8_t> record = picture_bmp_bytes(art[size_t(n) % art.size()].picture);
        pack.insert(pack.end(), record.begin(), record.end());
    }
    put(packs + "/pack.dat", pack);
    // Three whole records and 100 bytes of the fourth.
    put(packs + "/short.dat", std::vector<uint8_t>(pack.begin(), pack.begin() + picture_record_bytes * 3 + 100));
    std::vector<uint8_t> longer = pack;
    // 300 bytes after a complete pack.
    longer.insert(longer.end(), 300, 0xA5);
    put(packs + "/long.dat", longer);
    return 0;
}
