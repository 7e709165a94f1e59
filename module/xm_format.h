// The XM file as it lies on disk: every record the reader and the writer handle, as the
// offset and size of each field in bytes from the start of its record. Multi-byte values
// are little-endian. The reader, the writer and the tools all take the layout from here.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "module/little_endian.h"

struct XmField {
    uint32_t offset;
    uint32_t size;
    constexpr uint32_t end() const { return offset + size; }
};

// True when the fields lie back to back, the first at `start`, and the last ends at `end`.
constexpr bool xm_fields_contiguous(uint32_t start, std::initializer_list<XmField> fields, uint32_t end) {
    uint32_t at = start;
    for (const XmField& f : fields) {
        if (f.offset != at || f.size == 0) return false;
        at = f.end();
    }
    return at == end;
}

// Module header, from the start of the file.
namespace xm_module_header {
inline constexpr char signature_text[] = "Extended Module: ";   // compared byte for byte
inline constexpr XmField signature{0, 17};
inline constexpr XmField name{17, 20};
inline constexpr XmField name_end{37, 1};        // holds name_end_mark
inline constexpr uint8_t name_end_mark = 0x1A;
inline constexpr XmField tracker_name{38, 20};
inline constexpr XmField version{58, 2};
// H, counted from its own offset: the first pattern starts at header_size.offset + H.
inline constexpr XmField header_size{60, 4};
inline constexpr XmField song_length{64, 2};
inline constexpr XmField restart_position{66, 2};
inline constexpr XmField channel_count{68, 2};
inline constexpr XmField pattern_count{70, 2};
inline constexpr XmField instrument_count{72, 2};
inline constexpr XmField flags{74, 2};           // bit 0: linear frequency table
inline constexpr XmField default_speed{76, 2};
inline constexpr XmField default_bpm{78, 2};
inline constexpr XmField order_table{80, 256};
inline constexpr uint32_t size = 336;            // the fixed part, through the order table
inline constexpr uint32_t standard_header_size = size - header_size.offset;   // H = 276
}  // namespace xm_module_header

static_assert(sizeof xm_module_header::signature_text - 1 == xm_module_header::signature.size);
static_assert(xm_fields_contiguous(0,
                                   {xm_module_header::signature, xm_module_header::name, xm_module_header::name_end,
                                    xm_module_header::tracker_name, xm_module_header::version,
                                    xm_module_header::header_size, xm_module_header::song_length,
                                    xm_module_header::restart_position, xm_module_header::channel_count,
                                    xm_module_header::pattern_count, xm_module_header::instrument_count,
                                    xm_module_header::flags, xm_module_header::default_speed,
                                    xm_module_header::default_bpm, xm_module_header::order_table},
                                   xm_module_header::size));
static_assert(xm_module_header::standard_header_size == 276);

// Pattern header; the packed cells follow it directly.
namespace xm_pattern_header {
inline constexpr XmField header_length{0, 4};   // as written; the reader takes the header as `size`
inline constexpr XmField packing_type{4, 1};
inline constexpr XmField row_count{5, 2};
inline constexpr XmField packed_size{7, 2};     // 0: no cell data at all
inline constexpr uint32_t size = 9;
}  // namespace xm_pattern_header

static_assert(xm_fields_contiguous(0,
                                   {xm_pattern_header::header_length, xm_pattern_header::packing_type,
                                    xm_pattern_header::row_count, xm_pattern_header::packed_size},
                                   xm_pattern_header::size));

// Packed cell: a first byte with the high bit set says which fields follow, one byte each,
// in field order; without it the first byte is the note and the four other fields follow.
namespace xm_cell {
inline constexpr uint8_t packed = 0x80;
inline constexpr uint8_t has_note = 0x01;
inline constexpr uint8_t has_instrument = 0x02;
inline constexpr uint8_t has_volume = 0x04;
inline constexpr uint8_t has_effect = 0x08;
inline constexpr uint8_t has_effect_param = 0x10;
inline constexpr uint8_t key_off_note = 97;
inline constexpr uint8_t max_instrument = 128;
inline constexpr uint32_t unpacked_size = 5;
}  // namespace xm_cell

// Envelope point; an envelope field holds 12 of them back to back.
namespace xm_envelope_point {
inline constexpr XmField tick{0, 2};
inline constexpr XmField value{2, 2};
inline constexpr uint32_t size = 4;
inline constexpr uint32_t per_envelope = 12;
}  // namespace xm_envelope_point

static_assert(xm_fields_contiguous(0, {xm_envelope_point::tick, xm_envelope_point::value},
                                   xm_envelope_point::size));

// Instrument header. Every instrument has the short part; one with samples continues
// through `fadeout`. Its sample headers start at header_size's value (IH) from the start.
namespace xm_instrument_header {
inline constexpr XmField header_size{0, 4};
inline constexpr XmField name{4, 22};
inline constexpr XmField type{26, 1};
inline constexpr XmField sample_count{27, 2};
inline constexpr uint32_t short_size = 29;
inline constexpr XmField sample_header_size{29, 4};   // as written; the reader takes xm_sample_header::size
inline constexpr XmField sample_map{33, 96};          // a sample number for each note
inline constexpr XmField volume_envelope{129, xm_envelope_point::per_envelope * xm_envelope_point::size};
inline constexpr XmField panning_envelope{177, xm_envelope_point::per_envelope * xm_envelope_point::size};
inline constexpr XmField volume_point_count{225, 1};
inline constexpr XmField panning_point_count{226, 1};
inline constexpr XmField volume_sustain_point{227, 1};
inline constexpr XmField volume_loop_start{228, 1};
inline constexpr XmField volume_loop_end{229, 1};
inline constexpr XmField panning_sustain_point{230, 1};
inline constexpr XmField panning_loop_start{231, 1};
inline constexpr XmField panning_loop_end{232, 1};
inline constexpr XmField volume_envelope_type{233, 1};   // bit 0 on, bit 1 sustain, bit 2 loop
inline constexpr XmField panning_envelope_type{234, 1};
inline constexpr XmField vibrato_type{235, 1};
inline constexpr XmField vibrato_sweep{236, 1};
inline constexpr XmField vibrato_depth{237, 1};
inline constexpr XmField vibrato_rate{238, 1};
inline constexpr XmField fadeout{239, 2};
inline constexpr uint32_t extended_size = 241;          // what the reader takes of the header
inline constexpr XmField reserved{241, 22};
inline constexpr uint32_t standard_size = 263;           // IH as trackers write it
}  // namespace xm_instrument_header

static_assert(xm_fields_contiguous(0,
                                   {xm_instrument_header::header_size, xm_instrument_header::name,
                                    xm_instrument_header::type, xm_instrument_header::sample_count},
                                   xm_instrument_header::short_size));
static_assert(xm_fields_contiguous(
    xm_instrument_header::short_size,
    {xm_instrument_header::sample_header_size, xm_instrument_header::sample_map, xm_instrument_header::volume_envelope,
     xm_instrument_header::panning_envelope, xm_instrument_header::volume_point_count,
     xm_instrument_header::panning_point_count, xm_instrument_header::volume_sustain_point,
     xm_instrument_header::volume_loop_start, xm_instrument_header::volume_loop_end,
     xm_instrument_header::panning_sustain_point, xm_instrument_header::panning_loop_start,
     xm_instrument_header::panning_loop_end, xm_instrument_header::volume_envelope_type,
     xm_instrument_header::panning_envelope_type, xm_instrument_header::vibrato_type,
     xm_instrument_header::vibrato_sweep, xm_instrument_header::vibrato_depth, xm_instrument_header::vibrato_rate,
     xm_instrument_header::fadeout},
    xm_instrument_header::extended_size));
static_assert(xm_fields_contiguous(xm_instrument_header::extended_size, {xm_instrument_header::reserved},
                                   xm_instrument_header::standard_size));

// Sample header; an instrument's headers lie back to back, then the data of its samples in
// the same order. Lengths and loop positions count bytes, also in 16-bit samples.
namespace xm_sample_header {
inline constexpr XmField length{0, 4};
inline constexpr XmField loop_start{4, 4};
inline constexpr XmField loop_length{8, 4};
inline constexpr XmField volume{12, 1};
inline constexpr XmField finetune{13, 1};        // signed
inline constexpr XmField type{14, 1};
inline constexpr XmField panning{15, 1};
inline constexpr XmField relative_note{16, 1};   // signed
inline constexpr XmField reserved{17, 1};
inline constexpr XmField name{18, 22};
inline constexpr uint32_t size = 40;
// Bits of `type`. With both loop bits set the loop is ping-pong.
inline constexpr uint8_t type_forward_loop = 0x01;
inline constexpr uint8_t type_pingpong_loop = 0x02;
inline constexpr uint8_t type_16_bit = 0x10;
}  // namespace xm_sample_header

static_assert(xm_fields_contiguous(0,
                                   {xm_sample_header::length, xm_sample_header::loop_start, xm_sample_header::loop_length,
                                    xm_sample_header::volume, xm_sample_header::finetune, xm_sample_header::type,
                                    xm_sample_header::panning, xm_sample_header::relative_note,
                                    xm_sample_header::reserved, xm_sample_header::name},
                                   xm_sample_header::size));

// Field access inside a record buffer; the field's size is checked when the code compiles.
template <XmField f>
constexpr uint8_t xm_get_u8(const uint8_t* record) {
    static_assert(f.size == 1);
    return record[f.offset];
}

template <XmField f>
constexpr uint16_t xm_get_u16(const uint8_t* record) {
    static_assert(f.size == 2);
    return le16(record + f.offset);
}

template <XmField f>
constexpr uint32_t xm_get_u32(const uint8_t* record) {
    static_assert(f.size == 4);
    return le32(record + f.offset);
}

template <XmField f>
constexpr void xm_put_u8(uint8_t* record, uint8_t value) {
    static_assert(f.size == 1);
    record[f.offset] = value;
}

template <XmField f>
constexpr void xm_put_u16(uint8_t* record, uint16_t value) {
    static_assert(f.size == 2);
    put_le16(record + f.offset, value);
}

template <XmField f>
constexpr void xm_put_u32(uint8_t* record, uint32_t value) {
    static_assert(f.size == 4);
    put_le32(record + f.offset, value);
}

// A text field into a NUL-terminated string: up to the field's first NUL byte, at most
// f.size characters. `out` holds at least f.size + 1 bytes.
template <XmField f>
void xm_get_text(const uint8_t* record, char* out) {
    uint32_t n = 0;
    for (; n < f.size && record[f.offset + n] != 0; ++n) out[n] = static_cast<char>(record[f.offset + n]);
    out[n] = '\0';
}

// A text field from a string: cut to the field's size, the rest zero.
template <XmField f>
void xm_put_text(uint8_t* record, const char* text, uint32_t length) {
    for (uint32_t i = 0; i < f.size; ++i)
        record[f.offset + i] = i < length ? static_cast<uint8_t>(text[i]) : 0;
}
