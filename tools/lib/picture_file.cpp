#include "lib/picture_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>
#include <stb_image.h>

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

bool is_png(const std::vector<uint8_t>& b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

bool is_bmp(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

int brightness(const uint8_t* bgr) { return bgr[0] * 114 + bgr[1] * 587 + bgr[2] * 299; }

// The pack's own record layout: 62-byte header, 256 x 256 bottom-up one-bit pixels, and a
// colour table whose colour 1 is the lighter one, so the picture looks the same on screen.
bool is_pack_layout_bmp(const std::vector<uint8_t>& b) {
    if (b.size() < static_cast<size_t>(picture_record_bytes) || !is_bmp(b)) return false;
    const uint8_t* p = b.data();
    return le32(p + 10) == picture_header_bytes && le32(p + 14) == 40 &&
           le32(p + 18) == picture_size && le32(p + 22) == picture_size && le16(p + 26) == 1 &&
           le16(p + 28) == 1 && le32(p + 30) == 0 && brightness(p + 58) >= brightness(p + 54);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool picture_file_read_bytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return std::ferror(file.get()) == 0;
}

// Width and height as the file's header declares them (a BMP's height may be negative:
// top-down rows). False when the header is too short to hold them.
static bool declared_size(const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
    if (is_png(b)) {   // the IHDR chunk comes first: width and height at 16 and 20, big-endian
        if (b.size() < 24) return false;
        auto be32 = [&](size_t at) {
            return int64_t{b[at]} << 24 | int64_t{b[at + 1]} << 16 | int64_t{b[at + 2]} << 8 | int64_t{b[at + 3]};
        };
        width = be32(16);
        height = be32(20);
        return true;
    }
    if (b.size() < 26) return false;
    if (le32(b.data() + 14) == 12) {   // the old OS/2 header: 16-bit sizes
        width = le16(b.data() + 18);
        height = le16(b.data() + 20);
    } else {
        width = static_cast<int32_t>(le32(b.data() + 18));
        height = static_cast<int32_t>(le32(b.data() + 22));
    }
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    return true;
}

static bool gray_from_bytes(const std::string& path, const std::vector<uint8_t>& bytes,
                            GrayImage& image, std::string& error) {
    if (!is_bmp(bytes) && !is_png(bytes)) {
        error = path + ": not a BMP or PNG picture";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The size first, from the header: a decoded picture takes four bytes a pixel, and a
    // picture ends up as 256 x 256 anyway.
    int64_t declared_width = 0, declared_height = 0;
    if (!declared_size(bytes, declared_width, declared_height)) {
        error = path + ": cannot decode picture (its header is cut short)";
        return false;
    }
    if (declared_width > picture_max_side || declared_height > picture_max_side ||
        declared_width * declared_height > picture_max_pixels) {
        error = path + ": " + std::to_string(declared_width) + " x " + std::to_string(declared_height) +
                " pixels is too large (at most " + std::to_string(picture_max_side) + " on a side and " +
                std::to_string(picture_max_pixels / 1000000) + " megapixels)";
        return false;
    }
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                          &height, &channels, 4);
    if (!rgba) {
        error = path + ": cannot decode picture (" + stbi_failure_reason() + ")";
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const stbi_uc* px = rgba + i * 4;
        // Luminance, then transparency over the black of the screen.
        const uint32_t luma = (px[0] * 299 + px[1] * 587 + px[2] * 114 + 500) / 1000;
        image.pixels[i] = static_cast<uint8_t>((luma * px[3] + 127) / 255);
    }
    stbi_image_free(rgba);
    return true;
}

bool picture_file_read_gray(const std::string& path, GrayImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!picture_file_read_bytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    return gray_from_bytes(path, bytes, image, error);
}

bool picture_file_read_record(const std::string& path, PackRecord& record, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!picture_file_read_bytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    if (is_pack_layout_bmp(bytes)) {
        std::memcpy(record.bytes, bytes.data(), picture_record_bytes);
        record.taken_unchanged = true;
        return true;
    }
    GrayImage image;
    if (!gray_from_bytes(path, bytes, image, error)) return false;
    picture_to_record(picture_dither(image), record.bytes);
    record.taken_unchanged = false;
    return true;
}

// The libpng calls. libpng reports an error by longjmp back to the setjmp here, so nothing
// in this function has a destructor that the jump would skip.
static bool png_write_one_bit(FILE* file, const uint8_t* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture_size, picture_size, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < picture_size; ++y) png_write_row(png, rows + y * (picture_size / 8));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool picture_file_write_png(const std::string& path, const MonoPicture& picture, std::string& error) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    // One bit per pixel, 0 black and 1 white: the packed rows are the screen lines.
    std::vector<uint8_t> rows(picture_size * picture_size / 8, 0);
    for (int y = 0; y < picture_size; ++y) {
        for (int x = 0; x < picture_size; ++x) {
            if (picture.pixels[y * picture_size + x]) {
                rows[y * (picture_size / 8) + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    if (!png_write_one_bit(file.get(), rows.data())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool picture_file_write_bmp(const std::string& path, const MonoPicture& picture, std::string& error) {
    uint8_t record[picture_record_bytes];
    picture_to_record(picture, record);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(record, 1, sizeof record, file.get()) != sizeof record) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool picture_file_read_pack(const std::string& path, std::vector<MonoPicture>& pictures,
                            std::string& error) {
    std::vector<uint8_t> bytes;
    if (!picture_file_read_bytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    const size_t needed = static_cast<size_t>(pack_picture_count) * picture_record_bytes;
    if (bytes.size() < needed) {
        error = path + ": too short for an image pack (" + std::to_string(bytes.size()) +
                " bytes, 14 pictures need " + std::to_string(needed) + ")";
        return false;
    }
    pictures.assign(pack_picture_count, MonoPicture{});
    for (int n = 0; n < pack_picture_count; ++n) {
        picture_from_pixel_bytes(bytes.data() + n * picture_record_bytes + picture_header_bytes,
                                 pictures[n]);
    }
    return true;
}
