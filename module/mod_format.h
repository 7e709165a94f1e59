// The MOD file as it lies on disk (31 samples, the tag at 1080), in the style of
// xm_format.h: each field's offset and size from the start of its record. Multi-byte values
// are big-endian; lengths and loop values count 16-bit words. The reader and the writer
// take the layout from here.
#pragma once
#include <cstdint>

#include "module/xm_format.h"

namespace mod_header {
inline constexpr XmField title{0, 20};
inline constexpr XmField samples{20, 31 * 30};   // 31 sample headers
inline constexpr XmField song_length{950, 1};
inline constexpr XmField restart_position{951, 1};
inline constexpr XmField order_table{952, 128};
inline constexpr XmField tag{1080, 4};
inline constexpr uint32_t size = 1084;           // the patterns start here
inline constexpr int sample_count = 31;
inline constexpr int max_song_length = 128;
inline constexpr int max_pattern_number = 127;   // an order entry names 0..127
}  // namespace mod_header

static_assert(xm_fields_contiguous(0,
                                   {mod_header::title, mod_header::samples, mod_header::song_length,
                                    mod_header::restart_position, mod_header::order_table},
                                   mod_header::tag.offset));
static_assert(mod_header::tag.end() == mod_header::size);

namespace mod_sample_header {
inline constexpr XmField name{0, 22};
inline constexpr XmField length{22, 2};        // words
inline constexpr XmField finetune{24, 1};      // low nibble, signed 4-bit
inline constexpr XmField volume{25, 1};
inline constexpr XmField loop_start{26, 2};    // words
inline constexpr XmField loop_length{28, 2};   // words
inline constexpr uint32_t size = 30;
}  // namespace mod_sample_header

static_assert(xm_fields_contiguous(0,
                                   {mod_sample_header::name, mod_sample_header::length, mod_sample_header::finetune,
                                    mod_sample_header::volume, mod_sample_header::loop_start,
                                    mod_sample_header::loop_length},
                                   mod_sample_header::size));
static_assert(mod_sample_header::size * mod_header::sample_count == mod_header::samples.size);

// A pattern: 64 rows of `channels` cells of 4 bytes, channels in order.
namespace mod_pattern {
inline constexpr int rows = 64;
inline constexpr int cell_size = 4;
}  // namespace mod_pattern

// The periods of octaves 0 to 4 at finetune 0: entry i is XM note 25 + i (428 is C-4, 49).
inline constexpr int mod_period_count = 60;
inline constexpr uint16_t mod_periods[mod_period_count] = {
    1712, 1616, 1525, 1440, 1357, 1281, 1209, 1141, 1077, 1017, 961, 907, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   76,   71,  67,  63,  60,  57};
inline constexpr uint8_t mod_first_note = 25;
static_assert(mod_periods[49 - mod_first_note] == 428);

// Big-endian 16-bit fields, checked like xm_get_u16 when the code compiles.
template <XmField f>
constexpr uint16_t mod_get_u16(const uint8_t* record) {
    static_assert(f.size == 2);
    return static_cast<uint16_t>(record[f.offset] << 8 | record[f.offset + 1]);
}

template <XmField f>
constexpr void mod_put_u16(uint8_t* record, uint16_t value) {
    static_assert(f.size == 2);
    record[f.offset] = static_cast<uint8_t>(value >> 8);
    record[f.offset + 1] = static_cast<uint8_t>(value);
}
