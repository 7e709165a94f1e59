// The image pack as it lies on disk, described once for the slideshow that reads it, the
// tools that write and read it, and the output checks: fourteen records back to back from
// offset 0, no file header. Each record is, byte for byte, a 256 x 256 one-bit BMP file:
// the fields below (offsets and sizes from the start of a record, little-endian, in the
// field records of the XM layout), then 256 stored rows of 32 bytes, bottom line first,
// the leftmost pixel in the most significant bit. The slideshow takes a set bit as white
// and reads nothing of the header.
#pragma once
#include <cstdint>

#include "module/little_endian.h"
#include "module/xm_format.h"

constexpr int picture_count = 14;
constexpr int picture_size = 256;   // pixels on a side

namespace pack_record {
inline constexpr char signature_text[] = "BM";
inline constexpr XmField signature{0, 2};
inline constexpr XmField file_size{2, 4};         // the record's size
inline constexpr XmField reserved{6, 4};
inline constexpr XmField pixel_offset{10, 4};     // where `pixels` starts
inline constexpr XmField info_size{14, 4};        // 40: BITMAPINFOHEADER
inline constexpr XmField width{18, 4};
inline constexpr XmField height{22, 4};           // positive: the bottom line is stored first
inline constexpr XmField planes{26, 2};           // 1
inline constexpr XmField bits_per_pixel{28, 2};   // 1
inline constexpr XmField compression{30, 4};      // 0: none
inline constexpr XmField image_size{34, 4};
inline constexpr XmField x_pixels_per_metre{38, 4};
inline constexpr XmField y_pixels_per_metre{42, 4};
inline constexpr XmField colours_used{46, 4};
inline constexpr XmField colours_important{50, 4};
inline constexpr XmField colour0{54, 4};          // blue, green, red, 0
inline constexpr XmField colour1{58, 4};
inline constexpr XmField pixels{62, picture_size * picture_size / 8};
inline constexpr uint32_t row_bytes = picture_size / 8;
inline constexpr uint32_t info_size_value = 40;
inline constexpr uint32_t size = 8254;
}  // namespace pack_record

inline constexpr uint32_t image_pack_size = picture_count * pack_record::size;   // 115556

static_assert(sizeof pack_record::signature_text - 1 == pack_record::signature.size);
static_assert(xm_fields_contiguous(0,
                                   {pack_record::signature, pack_record::file_size, pack_record::reserved,
                                    pack_record::pixel_offset, pack_record::info_size, pack_record::width,
                                    pack_record::height, pack_record::planes, pack_record::bits_per_pixel,
                                    pack_record::compression, pack_record::image_size,
                                    pack_record::x_pixels_per_metre, pack_record::y_pixels_per_metre,
                                    pack_record::colours_used, pack_record::colours_important, pack_record::colour0,
                                    pack_record::colour1, pack_record::pixels},
                                   pack_record::size));
static_assert(pack_record::info_size.offset + pack_record::info_size_value == pack_record::colour0.offset);
static_assert(pack_record::pixels.size == pack_record::row_bytes * picture_size);
static_assert(image_pack_size == 115556);

// Whether a record's header makes it a one-bit 256 x 256 BMP with its pixels right after
// the header, as every record of a pack written by our tools does (the colours of the
// table are not looked at).
constexpr bool pack_record_header_valid(const uint8_t* record) {
    using namespace pack_record;
    return record[0] == signature_text[0] && record[1] == signature_text[1] &&
           xm_get_u32<pixel_offset>(record) == pixels.offset && xm_get_u32<info_size>(record) == info_size_value &&
           xm_get_u32<width>(record) == picture_size && xm_get_u32<height>(record) == picture_size &&
           xm_get_u16<planes>(record) == 1 && xm_get_u16<bits_per_pixel>(record) == 1 &&
           xm_get_u32<compression>(record) == 0;
}
