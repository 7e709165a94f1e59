// Arbitrary bytes as one of mkpack's pictures, through its whole path: the size checks,
// the decoder, the colour table, scaling, dithering and the pack record. Nothing may read
// or write outside a buffer, take more memory than the limits allow, or give two different
// records for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    PackRecord first{}, second{};
    std::string error;
    const bool made = picture_record_from_bytes("fuzz", bytes, first, error);
    if (!made && error.empty()) __builtin_trap();   // a refusal always says why
    if (made) {
        if (!picture_record_from_bytes("fuzz", bytes, second, error)) __builtin_trap();
        if (std::memcmp(first.bytes, second.bytes, sizeof first.bytes) != 0) __builtin_trap();
    }
    return 0;
}
