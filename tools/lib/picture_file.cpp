#include "lib/picture_file.h"
#include "module/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <stb_image.h>

// stb's deflate coder (lib/stb_code.cpp); its header declares it only in the code part.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len,
                                             int quality);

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

bool picture_file_read_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* why) {
    if (const char* refusal = file_stream_refusal(path.c_str())) {
        if (why) *why = refusal;
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get()) == 0) return true;
    if (why) *why = std::strerror(errno);
    return false;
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
    std::string why;
    if (!picture_file_read_bytes(path, bytes, &why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    return gray_from_bytes(path, bytes, image, error);
}

bool picture_file_read_record(const std::string& path, PackRecord& record, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!picture_file_read_bytes(path, bytes, &why)) {
        error = "cannot read " + path + ": " + why;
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

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The CRC-32 of a PNG chunk (polynomial 0xEDB88320), over its type and data.
uint32_t png_crc(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    put_be32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put_be32(out, png_crc(out.data() + start, out.size() - start));
}

}  // namespace

// A one-bit greyscale PNG, 0 black and 1 white, written with stb's deflate rather than
// libpng: one code path on every platform, and nothing to link beside the program.
bool picture_file_write_png(const std::string& path, const MonoPicture& picture, std::string& error) {
    // The packed rows are the screen lines, each after its filter byte (0: none).
    constexpr int row_bytes = picture_size / 8 + 1;
    std::vector<uint8_t> rows(static_cast<size_t>(picture_size) * row_bytes, 0);
    for (int y = 0; y < picture_size; ++y) {
        for (int x = 0; x < picture_size; ++x) {
            if (picture.pixels[y * picture_size + x]) {
                rows[y * row_bytes + 1 + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    int packed_size = 0;
    uint8_t* packed = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packed_size, 8);
    if (!packed) {
        error = "out of memory writing " + path;
        return false;
    }
    // 256 x 256, 1 bit, greyscale, deflate, adaptive filtering, no interlace.
    const uint8_t ihdr[13] = {0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png_chunk(png, "IHDR", ihdr, sizeof ihdr);
    png_chunk(png, "IDAT", packed, static_cast<size_t>(packed_size));
    png_chunk(png, "IEND", nullptr, 0);
    std::free(packed);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    const bool written = file && std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
    if (!written || std::fclose(file.release()) != 0) {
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
    std::string why;
    if (!picture_file_read_bytes(path, bytes, &why)) {
        error = "cannot read " + path + ": " + why;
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
