// Arbitrary bytes as one of mkpack's pictures, through its whole path: the size checks,
// the decoders (BMP, PNG, JPEG with its table check and its EXIF orientation, read before
// decoding and applied after), the colour table, the fit, scaling, dithering or the
// threshold, and the pack record. The input's length picks mkpack's options, so that the
// same bytes always take the same path. Nothing may read or write outside a buffer, take
// more memory than the limits allow, or give two different records for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    PictureOptions options;
    switch (size % 4) {
    case 1: options.fit = PictureFit::crop, options.shape_width = 16, options.shape_height = 9; break;
    case 2: options.fit = PictureFit::border, options.invert = true; break;
    case 3: options.threshold = 100; break;
    default: break;
    }
    PackRecord first{}, second{};
    const PictureResult made = picture_record_from_bytes(bytes, first, options);
    if (!made.ok() && made.text[0] == '\0') __builtin_trap();   // a refusal always says why
    if (made.ok()) {
        if (!picture_record_from_bytes(bytes, second, options).ok()) __builtin_trap();
        if (std::memcmp(first.bytes, second.bytes, sizeof first.bytes) != 0) __builtin_trap();
    }
    return 0;
}
