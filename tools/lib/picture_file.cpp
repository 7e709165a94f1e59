#include "lib/picture_file.h"
#include "module/file_stream.h"
#include "module/little_endian.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include <stb_image.h>
#include <stb_image_resize.h>

// stb's deflate coder (lib/stb_code.cpp); its header declares it only in the code part.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len,
                                             int quality);

namespace {


bool is_png(const std::vector<uint8_t>& b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

bool is_bmp(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

bool is_jpeg(const std::vector<uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

int brightness(const uint8_t* bgr) { return bgr[0] * 114 + bgr[1] * 587 + bgr[2] * 299; }

// The pack's own record layout: 62-byte header, 256 x 256 bottom-up one-bit pixels, and a
// colour table whose colour 1 is the lighter one, so the picture looks the same on screen.
bool is_pack_layout_bmp(const std::vector<uint8_t>& b) {
    if (b.size() < static_cast<size_t>(picture_record_bytes) || !is_bmp(b)) return false;
    const uint8_t* p = b.data();
    return pack_record_header_valid(p) && brightness(p + pack_record::colour1.offset) >= brightness(p + pack_record::colour0.offset);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

PictureResult picture_file_read_bytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t max_bytes) {
    if (const char* refusal = file_stream_refusal(path.c_str())) return result_failed(PictureError::cannot_read, refusal);
    std::unique_ptr<FILE, FileCloser> file(file_open(path.c_str(), "rb"));
    if (!file) return result_failed(PictureError::cannot_read, std::strerror(errno));
    // The size first: nothing is read from a file too large to be what it should be.
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file_path(path), ec);
    if (!ec && size > max_bytes) {
        const std::string why =
            "the file is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(max_bytes) + ")";
        return result_failed(PictureError::cannot_read, why.c_str());
    }
    bytes.clear();
    if (!ec) bytes.reserve(static_cast<size_t>(size));
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes.size() + got > max_bytes) {   // grew while read
            const std::string why = "the file is too large (more than " + std::to_string(max_bytes) + " bytes)";
            return result_failed(PictureError::cannot_read, why.c_str());
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get()) == 0) return result_ok<PictureError>();
    return result_failed(PictureError::cannot_read, std::strerror(errno));
}

namespace {

// The decoder's own words, or a plain phrase where it gives none.
std::string decoder_reason() {
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "corrupt data; the decoder gives no reason";
}

// "cannot decode picture (WHY)": a picture of a format we read that must not or cannot be
// decoded.
PictureResult cannot_decode(const char* why) {
    const std::string text = std::string("cannot decode picture (") + why + ")";
    return result_failed(PictureError::malformed, text.c_str());
}

PictureResult failed(PictureError reason, const std::string& text) { return result_failed(reason, text.c_str()); }

// A BMP whose colour table holds fewer entries than its pixels can name: the decoder would
// take the missing ones from memory it never set, a different picture on every run. They
// are made black, as a file's missing bytes are, by inserting the entries the table lacks
// into a copy (the decoder counts the table from the pixel offset, which moves with them).
// False when the table's size cannot be made sense of; `completed` is left empty when the
// file needs no change.
bool complete_bmp_palette(const std::vector<uint8_t>& b, std::vector<uint8_t>& completed) {
    completed.clear();
    if (b.size() < 30) return true;   // the decoder refuses it
    const uint32_t header_size = le32(b.data() + 14);
    const bool os2 = header_size == 12;
    const uint32_t bits = le16(b.data() + (os2 ? 24 : 28));
    if (bits != 1 && bits != 4 && bits != 8) return true;
    const int64_t offset = le32(b.data() + 10);
    const int64_t entry = os2 ? 3 : 4;
    // The count as the decoder computes it, in its integer arithmetic: a division by 3, but a
    // shift by 2, which rounds a negative count down (-2 bytes give -1 entries, not 0: a
    // table that overlaps the header by 2 bytes, which the decoder would fill from nowhere).
    const int64_t entries = os2 ? (offset - 14 - 24) / 3 : (offset - 14 - int64_t{header_size}) >> 2;
    if (entries < 0) return false;
    const int64_t needed = int64_t{1} << bits;
    if (entries == 0 || entries >= needed || offset > INT32_MAX) return true;
    const int64_t missing = (needed - entries) * entry;
    const size_t at = static_cast<size_t>(std::min<int64_t>(14 + header_size + entries * entry, int64_t(b.size())));
    completed = b;
    completed.insert(completed.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(missing), uint8_t{0});
    const uint32_t moved = static_cast<uint32_t>(offset + missing);
    for (int i = 0; i < 4; ++i) completed[10 + i] = static_cast<uint8_t>(moved >> (8 * i));
    return true;
}

// A PNG without its empty IDAT chunks, which hold nothing of the picture: when the first
// IDAT is empty the decoder copies its zero bytes to a buffer it has not made yet (a null
// pointer to memcpy, undefined even for no bytes). `cleaned` is left empty when the file
// has none.
// False when a chunk runs past the end of the file: the decoder would make room for the
// length it declares (up to 2^31 bytes) before finding the data missing.
bool drop_empty_png_data_chunks(const std::vector<uint8_t>& b, std::vector<uint8_t>& cleaned) {
    cleaned.clear();
    if (!is_png(b)) return true;
    std::vector<std::pair<size_t, size_t>> keep;   // byte ranges to keep
    size_t at = 8, kept_from = 0;
    bool dropped = false;
    while (at + 12 <= b.size()) {
        const uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
        if (length == 0 && std::memcmp(&b[at + 4], "IDAT", 4) == 0) {
            keep.emplace_back(kept_from, at);
            kept_from = at + 12;
            dropped = true;
        }
        if (length > b.size() - at - 12) return false;
        at += 12 + length;
    }
    if (!dropped) return true;
    keep.emplace_back(kept_from, b.size());
    for (const auto& [from, to] : keep) cleaned.insert(cleaned.end(), b.begin() + from, b.begin() + to);
    return true;
}

// A PNG's size from its IHDR chunk, wherever among the first chunks it is.
bool png_declared_size(const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
    if (!is_png(b)) return false;
    auto be32 = [&](size_t at) {
        return int64_t{b[at]} << 24 | int64_t{b[at + 1]} << 16 | int64_t{b[at + 2]} << 8 | int64_t{b[at + 3]};
    };
    size_t at = 8;
    for (int chunk = 0; chunk < 4 && at + 16 <= b.size(); ++chunk) {
        const int64_t length = be32(at);
        if (std::memcmp(&b[at + 4], "IHDR", 4) == 0 && at + 16 <= b.size()) {
            width = be32(at + 8);
            height = be32(at + 12);
            return true;
        }
        if (length > int64_t(b.size())) return false;
        at += 12 + static_cast<size_t>(length);
    }
    return false;
}

// Whether an uncompressed BMP holds the pixel rows its header declares (the last row's
// padding may be missing). The decoder would take the missing rows as zeros: a file of a
// few bytes must not make it fill a picture of millions of pixels.
PictureResult bmp_holds_its_pixels(const std::vector<uint8_t>& b, int width, int height) {
    // The decoder reads bytes past the end as zeros; a header cut short is refused here.
    const bool os2 = b.size() >= 18 && le32(b.data() + 14) == 12;
    if (b.size() < (os2 ? 26u : 34u)) {
        const std::string why = "its header is cut short: " + std::to_string(b.size()) + " bytes";
        return cannot_decode(why.c_str());
    }
    const uint64_t bits = le16(b.data() + (os2 ? 24 : 28));
    // The decoder reads the compression as a signed number and takes a negative one as none.
    const int32_t compression = os2 ? 0 : static_cast<int32_t>(le32(b.data() + 30));
    if (compression == 1 || compression == 2 || compression >= 4 || bits == 0 || bits > 32)
        return result_ok<PictureError>();   // refused there
    const uint64_t row = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t needed = le32(b.data() + 10) + row * uint64_t(height - 1) + (uint64_t(width) * bits + 7) / 8;
    if (b.size() >= needed) return result_ok<PictureError>();
    const std::string why = "the file is cut short: " + std::to_string(b.size()) + " bytes, its header declares " +
                            std::to_string(needed);
    return cannot_decode(why.c_str());
}

PictureResult gray_from_bytes(const std::vector<uint8_t>& file_bytes, GrayImage& image) {
    if (!is_bmp(file_bytes) && !is_png(file_bytes) && !is_jpeg(file_bytes))
        return result_failed(PictureError::not_a_picture, "not a BMP, PNG or JPEG picture");
    if (const char* refusal = is_jpeg(file_bytes) ? picture_jpeg_refusal(file_bytes) : nullptr)
        return cannot_decode(refusal);
    if (file_bytes.size() > picture_max_file_bytes) return result_failed(PictureError::too_large, "the file is too large");
    std::vector<uint8_t> completed;
    if (is_bmp(file_bytes) && !complete_bmp_palette(file_bytes, completed))
        return cannot_decode("its colour table overlaps its header");
    if (is_png(file_bytes) && !drop_empty_png_data_chunks(file_bytes, completed))
        return cannot_decode("a chunk runs past the end of the file");
    const std::vector<uint8_t>& bytes = completed.empty() ? file_bytes : completed;
    // Read before decoding: a phone's photo is stored as its sensor saw it, and turned
    // upright by this tag, which the decoder does not read.
    const int orientation = is_jpeg(bytes) ? picture_jpeg_orientation(bytes) : 1;
    // The size first, as the decoder reads it from the real header (whatever chunks come
    // before it): a decoded picture takes four bytes a pixel, and ends up as 256 x 256.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) {
        // The decoder refuses a header it finds too large in words of its own; ours say
        // what the limits are.
        int64_t declared_width = 0, declared_height = 0;
        if (png_declared_size(bytes, declared_width, declared_height) &&
            (declared_width > picture_max_side || declared_height > picture_max_side)) {
            return failed(PictureError::too_large,
                          std::to_string(declared_width) + " x " + std::to_string(declared_height) +
                              " pixels is too large (at most " + std::to_string(picture_max_side) + " on a side and " +
                              std::to_string(picture_max_pixels / 1000000) + " megapixels)");
        }
        return cannot_decode("its header is not one the decoder reads");
    }
    if (width < 1 || height < 1)
        return failed(PictureError::empty,
                      std::to_string(width) + " x " + std::to_string(height) + " pixels: the picture is empty");
    const int64_t pixels = int64_t{width} * height;
    const bool deep = stbi_is_16_bit_from_memory(bytes.data(), static_cast<int>(bytes.size())) != 0;
    const int64_t max_pixels = deep ? picture_max_pixels_16_bit : picture_max_pixels;
    if (width > picture_max_side || height > picture_max_side || pixels > max_pixels) {
        return failed(PictureError::too_large,
                      std::to_string(width) + " x " + std::to_string(height) + " pixels" +
                          (deep ? " of 16 bits a channel" : "") + " is too large (at most " +
                          std::to_string(picture_max_side) + " on a side and " + std::to_string(max_pixels / 1000000) +
                          " megapixels" + (deep ? " at 16 bits" : "") + ")");
    }
    if (is_bmp(bytes)) {
        if (const PictureResult held = bmp_holds_its_pixels(bytes, width, height); !held.ok()) return held;
    }
    if (pixels > picture_free_pixels && pixels > int64_t(file_bytes.size()) * picture_max_pixels_per_byte) {
        return failed(PictureError::too_large,
                      std::to_string(width) + " x " + std::to_string(height) + " pixels in a file of " +
                          std::to_string(file_bytes.size()) + " bytes: too many for its size (above " +
                          std::to_string(picture_free_pixels / 1000000) +
                          " megapixels a picture needs a byte of file for every " +
                          std::to_string(picture_max_pixels_per_byte) + " pixels; scale it down)");
    }
    int decoded_width = 0, decoded_height = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &decoded_width,
                                          &decoded_height, &channels, 4);
    if (!rgba) return cannot_decode(decoder_reason().c_str());
    if (decoded_width != width || decoded_height != height) {
        stbi_image_free(rgba);
        return cannot_decode("its size changed while it was decoded");
    }
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const stbi_uc* px = rgba + i * 4;
        // Luminance, then transparency over white, as viewers and drawing programs show it
        // (an opaque pixel keeps its luminance exactly).
        const uint32_t luma = (px[0] * 299 + px[1] * 587 + px[2] * 114 + 500) / 1000;
        image.pixels[i] = static_cast<uint8_t>((luma * px[3] + 255 * (255 - px[3]) + 127) / 255);
    }
    stbi_image_free(rgba);
    if (orientation != 1) image = picture_oriented(image, orientation);
    return result_ok<PictureError>();
}

}  // namespace

PictureResult picture_file_read_gray(const std::string& path, GrayImage& image) {
    std::vector<uint8_t> bytes;
    if (const PictureResult read = picture_file_read_bytes(path, bytes); !read.ok()) return read;
    return gray_from_bytes(bytes, image);
}

PictureResult picture_record_from_bytes(const std::vector<uint8_t>& bytes, PackRecord& record,
                                        const PictureOptions& options) {
    // A threshold leaves a one-bit picture as it is; a fit or an inversion changes it.
    if (is_pack_layout_bmp(bytes) && options.fit == PictureFit::stretch && !options.invert) {
        std::memcpy(record.bytes, bytes.data(), picture_record_bytes);
        record.taken_unchanged = true;
        return result_ok<PictureError>();
    }
    GrayImage image;
    if (const PictureResult decoded = gray_from_bytes(bytes, image); !decoded.ok()) return decoded;
    picture_to_record(picture_from_gray(image, options), record.bytes);
    record.taken_unchanged = false;
    return result_ok<PictureError>();
}

PictureResult picture_file_read_record(const std::string& path, PackRecord& record, const PictureOptions& options) {
    std::vector<uint8_t> bytes;
    if (const PictureResult read = picture_file_read_bytes(path, bytes); !read.ok()) return read;
    return picture_record_from_bytes(bytes, record, options);
}

std::string picture_failure_line(const std::string& path, const PictureResult& failure) {
    if (failure.reason == PictureError::cannot_read) return "cannot read " + path + ": " + failure.text;
    return path + ": " + failure.text;
}

namespace {

// The picture's proportions on the screen, and the part of it that shows, as a 256 x 256
// grey image (stretch: the image as it is, scaled by the dither).
GrayImage fitted(const GrayImage& image, const PictureOptions& options) {
    if (options.fit == PictureFit::stretch) return image;
    // The bars are black on screen: white here when the inversion comes after.
    const uint8_t bar_level = options.invert ? 255 : 0;
    // Shapes as doubles: a source side is at most 16384 and a shape side small.
    const double picture_shape = double(image.width) / image.height;
    const double screen_shape = double(options.shape_width) / options.shape_height;
    GrayImage out;
    out.width = picture_size;
    out.height = picture_size;
    out.pixels.assign(size_t(picture_size) * picture_size, bar_level);
    if (options.fit == PictureFit::crop) {
        int x = 0, y = 0, w = image.width, h = image.height;
        if (picture_shape > screen_shape) {
            w = std::max(1, int(std::lround(image.height * screen_shape)));
            x = (image.width - w) / 2;
        } else {
            h = std::max(1, int(std::lround(image.width / screen_shape)));
            y = (image.height - h) / 2;
        }
        stbir_resize_uint8(image.pixels.data() + size_t(y) * image.width + x, w, h, image.width, out.pixels.data(),
                           picture_size, picture_size, 0, 1);
        return out;
    }
    // Border: the picture as large as fits, its record height such that the screen's
    // stretch gives back its proportions.
    const double height_for_width = screen_shape / picture_shape;   // record height / width
    int w = picture_size, h = picture_size;
    if (height_for_width <= 1)
        h = std::clamp(int(std::lround(picture_size * height_for_width)), 1, picture_size);
    else
        w = std::clamp(int(std::lround(picture_size / height_for_width)), 1, picture_size);
    std::vector<uint8_t> scaled(size_t(w) * h);
    stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, scaled.data(), w, h, 0, 1);
    const int left = (picture_size - w) / 2, top = (picture_size - h) / 2;
    for (int row = 0; row < h; ++row)
        std::memcpy(out.pixels.data() + size_t(top + row) * picture_size + left, scaled.data() + size_t(row) * w, w);
    return out;
}

}  // namespace

MonoPicture picture_from_gray(const GrayImage& image, const PictureOptions& options) {
    if (!options.invert && options.threshold < 0) return picture_dither(fitted(image, options));
    GrayImage square = fitted(image, options);
    if (square.width != picture_size || square.height != picture_size) {
        GrayImage scaled;
        scaled.width = picture_size;
        scaled.height = picture_size;
        scaled.pixels.resize(size_t(picture_size) * picture_size);
        stbir_resize_uint8(square.pixels.data(), square.width, square.height, 0, scaled.pixels.data(), picture_size,
                           picture_size, 0, 1);
        square = std::move(scaled);
    }
    if (options.invert)
        for (uint8_t& level : square.pixels) level = uint8_t(255 - level);
    if (options.threshold < 0) return picture_dither(square);
    MonoPicture out{};
    for (size_t i = 0; i < square.pixels.size(); ++i) out.pixels[i] = square.pixels[i] >= options.threshold ? 1 : 0;
    return out;
}

const char* picture_jpeg_refusal(const std::vector<uint8_t>& b) {
    // The markers as the decoder meets them: segments skipped by their lengths, and any
    // other byte passed over to the next 0xFF, as the decoder does through a scan's
    // entropy-coded data (where 0xFF is followed by 0 or a restart marker) and through
    // padding between segments (found by picture_fuzz: a table after junk), so that every
    // table it could read is seen, a progressive JPEG's between its scans too.
    const size_t size = b.size();
    auto at = [&](size_t i) -> uint32_t { return i < size ? b[i] : 0; };
    size_t p = 2;
    while (p + 1 < size) {
        if (b[p] != 0xFF) {
            p++;
            continue;
        }
        const uint32_t marker = b[p + 1];
        if (marker == 0xFF) {
            p++;
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xD8 || marker == 0x01) {
            p += 2;
            continue;
        }
        if (marker == 0xD9) return nullptr;
        const size_t length = at(p + 2) << 8 | at(p + 3);
        if (marker == 0xC4) {
            // The decoder reads tables while the segment's length lasts, each a class and
            // number byte, sixteen counts and as many symbols as they add up to.
            long left = long(length) - 2;
            size_t q = p + 4;
            while (left > 0 && q < size) {
                uint32_t codes = 0;
                for (size_t i = 0; i < 16; ++i) codes += at(q + 1 + i);
                if (codes > 256) return "a Huffman table of more than 256 codes";
                q += 17 + codes;
                left -= long(17 + codes);
            }
        }
        p += 2 + length;
    }
    return nullptr;
}

namespace {

// The Orientation tag (0x0112) of a TIFF structure, the body of an EXIF segment: byte
// order, the first directory's offset, then its 12-byte entries. Every read is checked
// against `size`; 1 when the tag is missing or anything is out of place.
int tiff_orientation(const uint8_t* t, size_t size) {
    if (size < 8) return 1;
    bool big;
    if (t[0] == 'I' && t[1] == 'I') big = false;
    else if (t[0] == 'M' && t[1] == 'M') big = true;
    else return 1;
    auto u16 = [&](size_t at) { return big ? uint32_t(t[at]) << 8 | t[at + 1] : uint32_t(t[at + 1]) << 8 | t[at]; };
    auto u32 = [&](size_t at) { return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); };
    if (u16(2) != 42) return 1;
    const uint64_t directory = u32(4);
    if (directory + 2 > size) return 1;
    const uint32_t entries = u16(size_t(directory));
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + 12 * i;
        if (entry + 12 > size) return 1;
        const size_t e = size_t(entry);
        // Type 3: SHORT, its value in the first two bytes of the value field.
        if (u16(e) == 0x0112) {
            const uint32_t value = u16(e + 8);
            return u16(e + 2) == 3 && u32(e + 4) >= 1 && value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

}  // namespace

int picture_jpeg_orientation(const std::vector<uint8_t>& b) {
    // The segments before the first scan, by their lengths: the EXIF segment (APP1, whose
    // body starts "Exif\0\0") comes among them. Anything out of order ends the search.
    const size_t size = b.size();
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    size_t p = 2;
    while (p + 4 <= size) {
        if (b[p] != 0xFF) return 1;
        const uint32_t marker = b[p + 1];
        if (marker == 0xFF) {   // fill byte
            p++;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;   // the scan or the end: no EXIF
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            p += 2;
            continue;
        }
        const size_t length = size_t(b[p + 2]) << 8 | b[p + 3];
        if (length < 2) return 1;
        const size_t end = std::min(size, p + 2 + length);
        static const uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && end - (p + 4) >= 6 && std::memcmp(&b[p + 4], exif, 6) == 0)
            return tiff_orientation(&b[p + 10], end - (p + 10));
        p += 2 + length;
    }
    return 1;
}

GrayImage picture_oriented(const GrayImage& image, int orientation) {
    const int w = image.width, h = image.height;
    const bool turned = orientation >= 5;   // a quarter turn: the sides swap
    GrayImage out;
    out.width = turned ? h : w;
    out.height = turned ? w : h;
    out.pixels.resize(image.pixels.size());
    // For each upright pixel (x, y), the stored one it shows.
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;                      // mirrored left to right
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;      // half a turn
            case 4: sy = h - 1 - y; break;                      // mirrored top to bottom
            case 5: sx = y, sy = x; break;                      // mirrored about the diagonal
            case 6: sx = y, sy = h - 1 - x; break;              // a quarter turn clockwise
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;      // about the other diagonal
            case 8: sx = w - 1 - y, sy = x; break;              // a quarter turn anticlockwise
            default: break;
            }
            out.pixels[size_t(y) * out.width + x] = image.pixels[size_t(sy) * w + sx];
        }
    }
    return out;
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
bool picture_png_bytes(const MonoPicture& picture, std::vector<uint8_t>& png) {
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
    if (!packed) return false;
    // 256 x 256, 1 bit, greyscale, deflate, adaptive filtering, no interlace.
    const uint8_t ihdr[13] = {0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png_chunk(png, "IHDR", ihdr, sizeof ihdr);
    png_chunk(png, "IDAT", packed, static_cast<size_t>(packed_size));
    png_chunk(png, "IEND", nullptr, 0);
    std::free(packed);
    return true;
}

std::vector<uint8_t> picture_bmp_bytes(const MonoPicture& picture) {
    std::vector<uint8_t> record(picture_record_bytes);
    picture_to_record(picture, record.data());
    return record;
}

PictureResult picture_file_read_pack(const std::string& path, std::vector<MonoPicture>& pictures,
                                     std::vector<uint8_t>& records, uint64_t& file_bytes) {
    const size_t needed = static_cast<size_t>(pack_picture_count) * picture_record_bytes;
    if (const char* why = file_stream_refusal(path.c_str())) return result_failed(PictureError::cannot_read, why);
    std::unique_ptr<FILE, FileCloser> file(file_open(path.c_str(), "rb"));
    if (!file) return result_failed(PictureError::cannot_read, std::strerror(errno));
    // Only the records: a pack's size says nothing about how much of it is read.
    records.assign(needed, 0);
    const size_t got = std::fread(records.data(), 1, needed, file.get());
    if (std::ferror(file.get())) return result_failed(PictureError::cannot_read, std::strerror(errno));
    std::error_code ec;
    file_bytes = std::filesystem::file_size(file_path(path), ec);
    if (ec) file_bytes = got;
    pictures.assign(pack_picture_count, MonoPicture{});
    for (int n = 0; n < pack_picture_count; ++n) {
        picture_from_pixel_bytes(records.data() + n * picture_record_bytes + picture_header_bytes, pictures[n]);
    }
    return result_ok<PictureError>();
}
