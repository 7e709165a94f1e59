/*
 * Serializes an XmModuleDesc into XM bytes in file order: the module header with its order table,
 * then each pattern's header and cell bytes, then each instrument's header, its sample headers and
 * its delta-coded sample data. Each block is built in a zeroed fixed-size array, filled by the
 * xm_put_* helpers and appended to one growing vector. Where the description gives a declared
 * size, fit_block pads or cuts the block just appended. Each raw override replaces the value that
 * would otherwise be derived from the content, while the bytes that follow still come from the
 * vectors given. The text helpers build pattern cells from tracker-style rows, and the factory
 * functions fill descriptions with common defaults.
 */
#include "writer/xm_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "module/song.h"
#include "module/xm_format.h"

namespace {

// Appends little-endian values to a vector held by reference, so the vector must outlive the sink;
// write_instrument appends to the same vector both directly and through a sink.
struct ByteSink {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
};

// Brings a block that starts at `start` to exactly `size` bytes: pads with zeros or cuts.
// A hostile size far beyond any real header is not padded (the file would not fit in
// memory); the content then simply follows the unpadded block.
void fit_block(std::vector<uint8_t>& out, size_t start, size_t size) {
    constexpr size_t max_padding = 1 << 20;
    // The limit is measured against the bytes already present from `start`. For example, with 200
    // bytes after `start`, a size of 263 appends 63 zeros and a size of 29 removes 171 bytes.
    // Because cutting erases everything after start + size, the block must be the last thing
    // appended.
    if (size > out.size() - start + max_padding) return;
    // Padding by insert rather than resize: g++ 12 at -O3 misjudges the bounds of the copy
    // resize makes when the vector came from a fixed-size record.
    if (start + size > out.size())
        out.insert(out.end(), start + size - out.size(), uint8_t{0});
    else
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(start + size), out.end());
}

// A raw flags byte is written as is. Otherwise the byte is assembled from on, sustain and loop, so
// an envelope with only on and loop set gets envelope_on | envelope_loop.
uint8_t envelope_flags(const XmEnvelopeDesc& env) {
    if (env.flags) return *env.flags;
    return static_cast<uint8_t>((env.on ? envelope_on : 0) | (env.sustain ? envelope_sustain : 0) |
                                (env.loop ? envelope_loop : 0));
}

// The first 12 points into an envelope field of an instrument header.
void put_envelope_points(uint8_t* field, const XmEnvelopeDesc& env) {
    // Points beyond per_envelope are dropped, and slots past env.points.size() keep the zeros of
    // the caller's header array; each point occupies xm_envelope_point::size bytes from the field
    // start.
    for (size_t i = 0; i < xm_envelope_point::per_envelope && i < env.points.size(); ++i) {
        uint8_t* point = field + i * xm_envelope_point::size;
        xm_put_u16<xm_envelope_point::tick>(point, env.points[i].tick);
        xm_put_u16<xm_envelope_point::value>(point, env.points[i].value);
    }
}

uint8_t envelope_point_count(const XmEnvelopeDesc& env) {
    // A raw count wins even when it disagrees with the points written. Otherwise the count is
    // capped as put_envelope_points caps the points, so 15 points give 12.
    if (env.point_count) return *env.point_count;
    return static_cast<uint8_t>(env.points.size() > xm_envelope_point::per_envelope ? xm_envelope_point::per_envelope
                                                                              : env.points.size());
}

// Bytes per frame, which turns the frame counts and loop positions of the description into the
// byte counts the sample header stores.
uint32_t frame_bytes(const XmSampleDesc& s) { return s.sixteen_bit ? 2 : 1; }

void write_sample_header(std::vector<uint8_t>& out, const XmSampleDesc& s) {
    using namespace xm_sample_header;
    uint8_t h[size] = {};
    uint32_t fb = frame_bytes(s);
    // A 16-bit sample of 100 frames with loop_start 10 gets length 200 and loop start 20, unless
    // the *_bytes overrides are set.
    xm_put_u32<length>(h, s.length_bytes.value_or(static_cast<uint32_t>(s.frames.size()) * fb));
    xm_put_u32<loop_start>(h, s.loop_start_bytes.value_or(s.loop_start * fb));
    xm_put_u32<loop_length>(h, s.loop_length_bytes.value_or(s.loop_length * fb));
    xm_put_u8<volume>(h, s.volume);
    xm_put_u8<finetune>(h, static_cast<uint8_t>(s.finetune));
    // The low bits take the XmLoop value (0, 1 or 2) and type_16_bit is OR-ed in, so a 16-bit
    // ping-pong sample gets 2 | type_16_bit; a raw type replaces the whole byte.
    uint8_t kind = static_cast<uint8_t>(static_cast<uint8_t>(s.loop) | (s.sixteen_bit ? type_16_bit : 0));
    xm_put_u8<type>(h, s.type.value_or(kind));
    xm_put_u8<panning>(h, s.panning);
    xm_put_u8<relative_note>(h, static_cast<uint8_t>(s.relative_note));
    xm_put_text<name>(h, s.name.data(), static_cast<uint32_t>(s.name.size()));
    out.insert(out.end(), h, h + size);
}

void write_sample_data(ByteSink& sink, const XmSampleDesc& s) {
    // Verbatim data ignores frames, while the header length is still derived from frames unless
    // length_bytes is given, so the two need not agree.
    if (s.data) {
        sink.bytes(*s.data);
        return;
    }
    // The format stores each value as the difference from the one before, modulo the width.
    int32_t previous = 0;
    for (int16_t v : s.frames) {
        // The difference is taken in int32 and then wrapped by the cast. Frames 10, 5, -3 give
        // deltas 10, -5, -8, stored as the 8-bit bytes 0x0A, 0xFB, 0xF8.
        int32_t delta = v - previous;
        previous = v;
        if (s.sixteen_bit)
            sink.u16(static_cast<uint16_t>(delta));
        else
            sink.u8(static_cast<uint8_t>(delta));
    }
}

void write_instrument(std::vector<uint8_t>& out, const XmInstrumentDesc& ins) {
    using namespace xm_instrument_header;
    ByteSink sink{out};
    size_t start = out.size();
    // n is only the declared count; the samples actually written are always all of ins.samples.
    uint16_t n = ins.sample_count.value_or(static_cast<uint16_t>(ins.samples.size()));
    // The long header is used when either the declared count or the real sample list is non-empty.
    // So n = 3 with no samples still gets the long header, with nothing after it.
    bool extended = n > 0 || !ins.samples.empty();
    uint32_t ih = ins.header_size.value_or(extended ? standard_size : short_size);

    // Sized for the longest header and zero-filled, so fields not set below stay zero.
    uint8_t h[extended_size] = {};
    xm_put_u32<header_size>(h, ih);
    xm_put_text<name>(h, ins.name.data(), static_cast<uint32_t>(ins.name.size()));
    xm_put_u16<sample_count>(h, n);
    if (extended) {
        xm_put_u32<sample_header_size>(h, ins.sample_header_size.value_or(xm_sample_header::size));
        std::copy(ins.sample_map.begin(), ins.sample_map.end(), h + sample_map.offset);
        put_envelope_points(h + volume_envelope.offset, ins.volume_envelope);
        put_envelope_points(h + panning_envelope.offset, ins.panning_envelope);
        xm_put_u8<volume_point_count>(h, envelope_point_count(ins.volume_envelope));
        xm_put_u8<panning_point_count>(h, envelope_point_count(ins.panning_envelope));
        xm_put_u8<volume_sustain_point>(h, ins.volume_envelope.sustain_point);
        xm_put_u8<volume_loop_start>(h, ins.volume_envelope.loop_start);
        xm_put_u8<volume_loop_end>(h, ins.volume_envelope.loop_end);
        xm_put_u8<panning_sustain_point>(h, ins.panning_envelope.sustain_point);
        xm_put_u8<panning_loop_start>(h, ins.panning_envelope.loop_start);
        xm_put_u8<panning_loop_end>(h, ins.panning_envelope.loop_end);
        xm_put_u8<volume_envelope_type>(h, envelope_flags(ins.volume_envelope));
        xm_put_u8<panning_envelope_type>(h, envelope_flags(ins.panning_envelope));
        xm_put_u8<vibrato_type>(h, ins.vibrato_type);
        xm_put_u8<vibrato_sweep>(h, ins.vibrato_sweep);
        xm_put_u8<vibrato_depth>(h, ins.vibrato_depth);
        xm_put_u8<vibrato_rate>(h, ins.vibrato_rate);
        xm_put_u16<fadeout>(h, ins.fadeout);
    }
    // Append the short or extended part. fit_block then brings the header, measured from its first
    // byte (the header_size field), to ih bytes: a smaller override cuts it, possibly mid-field,
    // and a larger one pads zeros.
    out.insert(out.end(), h, h + (extended ? extended_size : short_size));
    fit_block(out, start, ih);
    // All sample headers come before any sample data and in the same order, so the n-th data block
    // belongs to the n-th header.
    for (const XmSampleDesc& s : ins.samples) write_sample_header(out, s);
    for (const XmSampleDesc& s : ins.samples) write_sample_data(sink, s);
}

void write_cell(ByteSink& sink, const XmCell& c, bool packed) {
    // Plain form: five bytes, always in note, instrument, volume, effect, param order.
    if (!packed) {
        sink.u8(c.note);
        sink.u8(c.instrument);
        sink.u8(c.volume);
        sink.u8(c.effect);
        sink.u8(c.param);
        return;
    }
    using namespace xm_cell;
    // Each nonzero field sets its bit; a zero field is left out of the packed form.
    uint8_t mask = static_cast<uint8_t>((c.note ? has_note : 0) | (c.instrument ? has_instrument : 0) |
                                        (c.volume ? has_volume : 0) | (c.effect ? has_effect : 0) |
                                        (c.param ? has_effect_param : 0));
    constexpr uint8_t all = has_note | has_instrument | has_volume | has_effect | has_effect_param;
    // A cell with all five fields set would take six bytes packed against five plain, so it is
    // written plain. The exception is a note byte that carries the xm_cell::packed bit: read
    // plain, that byte would look like a packing mask, so such a cell stays packed.
    if (mask == all && !(c.note & xm_cell::packed)) {   // a full cell is shorter unpacked
        write_cell(sink, c, false);
        return;
    }
    // For example, note 49 with effect 0x0F and param 6 writes the mask packed | has_note |
    // has_effect | has_effect_param, then 49, 0x0F, 6.
    sink.u8(static_cast<uint8_t>(xm_cell::packed | mask));
    if (c.note) sink.u8(c.note);
    if (c.instrument) sink.u8(c.instrument);
    if (c.volume) sink.u8(c.volume);
    if (c.effect) sink.u8(c.effect);
    if (c.param) sink.u8(c.param);
}

void write_pattern(std::vector<uint8_t>& out, const XmPatternDesc& pat, int channels, bool packed) {
    ByteSink sink{out};
    std::vector<uint8_t> data;
    // Verbatim cell bytes are used as given, whatever rows and channels say.
    if (pat.data) {
        data = *pat.data;
    } else {
        // rows × channels cells are written: cells past pat.cells.size() go out as empty, and
        // cells beyond the count are ignored.
        size_t count = static_cast<size_t>(pat.rows) * static_cast<size_t>(channels);
        bool any = false;
        for (size_t i = 0; i < count && i < pat.cells.size(); ++i) {
            const XmCell& c = pat.cells[i];
            any = any || c.note || c.instrument || c.volume || c.effect || c.param;
        }
        // A packed pattern whose cells are all empty gets no data, so its packed size defaults to
        // 0; an unpacked one always gets five bytes per cell.
        if (any || !packed) {
            ByteSink cells{data};
            for (size_t i = 0; i < count; ++i)
                write_cell(cells, i < pat.cells.size() ? pat.cells[i] : XmCell{}, packed);
        }
    }
    uint8_t h[xm_pattern_header::size] = {};
    // A header_length override is only written; the cell data still follows directly after the
    // xm_pattern_header::size bytes of this header.
    xm_put_u32<xm_pattern_header::header_length>(h, pat.header_length.value_or(xm_pattern_header::size));
    xm_put_u8<xm_pattern_header::packing_type>(h, pat.packing_type);
    xm_put_u16<xm_pattern_header::row_count>(h, pat.rows);
    // The packed size defaults to the data length, cut to 16 bits.
    xm_put_u16<xm_pattern_header::packed_size>(h, pat.packed_size.value_or(static_cast<uint16_t>(data.size())));
    out.insert(out.end(), h, h + sizeof h);
    sink.bytes(data);
}

// Returns 0..15 for a hex digit of either case, and -1 for anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True for a token made only of '.' and '-', and for an empty string, so "..", "---" and "" all
// mean no value.
bool is_blank_token(const std::string& t) {
    for (char c : t)
        if (c != '.' && c != '-') return false;
    return true;
}

uint8_t parse_hex_byte(const std::string& t, const std::string& row) {
    if (is_blank_token(t)) return 0;
    // A byte needs exactly two hex digits: "7f" gives 127, while "7" or "7FF" throws with the row
    // quoted.
    if (t.size() != 2 || hex_digit(t[0]) < 0 || hex_digit(t[1]) < 0)
        throw std::invalid_argument("xm_pattern_from_text: bad hex byte '" + t + "' in: " + row);
    return static_cast<uint8_t>(hex_digit(t[0]) * 16 + hex_digit(t[1]));
}

XmCell parse_cell(const std::string& text, const std::string& row) {
    std::vector<std::string> tokens;
    size_t i = 0;
    // Splits on whitespace. A cell with no tokens is empty; any other cell must have exactly four
    // tokens.
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    XmCell cell;
    if (tokens.empty()) return cell;
    if (tokens.size() != 4)
        throw std::invalid_argument("xm_pattern_from_text: a cell needs 4 fields: " + row);
    const std::string& note = tokens[0];
    if (note == "===") {
        // Key off is note 97, past the 96 playable notes.
        cell.note = 97;
    } else if (!is_blank_token(note)) {
        // A blank note was handled above, so a 0 from xm_note here can only mean an unparseable
        // name.
        cell.note = xm_note(note);
        if (cell.note == 0) throw std::invalid_argument("xm_pattern_from_text: bad note '" + note + "' in: " + row);
    }
    cell.instrument = parse_hex_byte(tokens[1], row);
    cell.volume = parse_hex_byte(tokens[2], row);
    const std::string& fx = tokens[3];
    if (!is_blank_token(fx)) {
        // Letters 0-9 give effects 0..9 and A-Z give 10..35, so "A01" is effect 10 with parameter
        // 1 and "F06" is effect 15 with parameter 6. The token must be three characters, the last
        // two a hex byte (".." gives 0).
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(fx.empty() ? ' ' : fx[0])));
        int effect = -1;
        if (letter >= '0' && letter <= '9') effect = letter - '0';
        if (letter >= 'A' && letter <= 'Z') effect = letter - 'A' + 10;
        if (fx.size() != 3 || effect < 0)
            throw std::invalid_argument("xm_pattern_from_text: bad effect '" + fx + "' in: " + row);
        cell.effect = static_cast<uint8_t>(effect);
        cell.param = parse_hex_byte(fx.substr(1), row);
    }
    return cell;
}

}  // namespace

uint8_t xm_note(const std::string& name) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    // Only octaves 0..7 are accepted, so values run from 1 for "C-0" to 96 for "B-7"; "F#2" gives
    // 2 × 12 + 6 + 1 = 31.
    if (name.size() != 3 || name[2] < '0' || name[2] > '7') return 0;
    std::string head = name.substr(0, 2);
    // Only the letter is uppercased, so "c#4" matches and the second character must be '-' or '#'
    // as written.
    head[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    for (int i = 0; i < 12; ++i)
        if (head == names[i]) return static_cast<uint8_t>((name[2] - '0') * 12 + i + 1);
    return 0;
}

XmPatternDesc xm_pattern_from_text(int channels, const std::vector<std::string>& rows,
                                   uint16_t row_count) {
    if (rows.size() > row_count) throw std::invalid_argument("xm_pattern_from_text: more rows than row_count");
    XmPatternDesc pat;
    pat.rows = row_count;
    // Every cell is preset empty, so missing rows and missing trailing channels stay empty.
    pat.cells.assign(static_cast<size_t>(row_count) * static_cast<size_t>(channels), XmCell{});
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        size_t start = 0;
        // `start <= row.size()` lets the empty part after a trailing '|' be visited; the loop ends
        // at the part with no bar after it.
        for (int c = 0; start <= row.size(); ++c) {
            size_t bar = row.find('|', start);
            std::string part = row.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (c >= channels) {
                // A part beyond the channel count passes only if it is whitespace only, or dots
                // and dashes with no spaces. A trailing '|' is therefore fine, but " ... " in an
                // extra channel throws.
                if (!is_blank_token(part) && part.find_first_not_of(" \t") != std::string::npos)
                    throw std::invalid_argument("xm_pattern_from_text: more channels than " +
                                                std::to_string(channels) + ": " + row);
            } else {
                // Cells are row-major: row r, channel c sits at r × channels + c.
                pat.cells[r * static_cast<size_t>(channels) + static_cast<size_t>(c)] = parse_cell(part, row);
            }
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    return pat;
}

XmSampleDesc xm_sample_8bit(const std::vector<int8_t>& values, XmLoop loop, uint32_t loop_start,
                            uint32_t loop_length) {
    XmSampleDesc s;
    s.frames.assign(values.begin(), values.end());
    s.loop = loop;
    s.loop_start = loop_start;
    s.loop_length = loop_length;
    return s;
}

XmSampleDesc xm_sample_16bit(const std::vector<int16_t>& values, XmLoop loop, uint32_t loop_start,
                             uint32_t loop_length) {
    // Reuses the 8-bit builder for the loop fields, then swaps in the frames. Loop positions stay
    // in frames and are doubled into bytes only when the header is written.
    XmSampleDesc s = xm_sample_8bit({}, loop, loop_start, loop_length);
    s.sixteen_bit = true;
    s.frames = values;
    return s;
}

XmEnvelopeDesc xm_envelope(std::vector<XmEnvelopeDesc::Point> points, std::optional<uint8_t> sustain_point,
                           std::optional<std::pair<uint8_t, uint8_t>> loop) {
    XmEnvelopeDesc env;
    env.points = std::move(points);
    env.on = true;
    // Without a sustain point, the sustain flag is off and the point is written as 0; without a
    // loop, the loop points keep their zero defaults.
    env.sustain = sustain_point.has_value();
    env.sustain_point = sustain_point.value_or(0);
    env.loop = loop.has_value();
    if (loop) {
        env.loop_start = loop->first;
        env.loop_end = loop->second;
    }
    return env;
}

XmInstrumentDesc xm_instrument(XmSampleDesc sample) {
    XmInstrumentDesc ins;
    // sample_map stays all zero, so every note maps to sample 0, the only sample.
    ins.samples.push_back(std::move(sample));
    return ins;
}

std::vector<uint8_t> xm_write(const XmModuleDesc& desc) {
    using namespace xm_module_header;
    uint8_t h[size] = {};
    const std::string sig = desc.signature.value_or(signature_text);
    xm_put_text<signature>(h, sig.data(), static_cast<uint32_t>(sig.size()));
    xm_put_text<name>(h, desc.name.data(), static_cast<uint32_t>(desc.name.size()));
    xm_put_u8<name_end>(h, name_end_mark);
    xm_put_text<tracker_name>(h, desc.tracker_name.data(), static_cast<uint32_t>(desc.tracker_name.size()));
    xm_put_u16<version>(h, desc.version);
    // H is counted from the header_size field's own offset, as the fit_block call below measures
    // it.
    const uint32_t h_size = desc.header_size.value_or(standard_header_size);
    xm_put_u32<header_size>(h, h_size);
    // The declared length defaults to orders.size(), though only the first order_table.size orders
    // fit in the table.
    xm_put_u16<song_length>(h, desc.song_length.value_or(static_cast<uint16_t>(desc.orders.size())));
    xm_put_u16<restart_position>(h, desc.restart);
    // The override changes only the declared count; write_pattern still lays out cells by
    // desc.channels.
    xm_put_u16<channel_count>(h, desc.channel_count.value_or(desc.channels));
    xm_put_u16<pattern_count>(h, desc.pattern_count.value_or(static_cast<uint16_t>(desc.patterns.size())));
    xm_put_u16<instrument_count>(h,
                                 desc.instrument_count.value_or(static_cast<uint16_t>(desc.instruments.size())));
    xm_put_u16<flags>(h, desc.flags.value_or(desc.linear ? song_flag_linear : 0));
    xm_put_u16<default_speed>(h, desc.speed);
    xm_put_u16<default_bpm>(h, desc.bpm);
    for (size_t i = 0; i < order_table.size && i < desc.orders.size(); ++i) h[order_table.offset + i] = desc.orders[i];

    std::vector<uint8_t> out(h, h + size);
    // The header is cut or padded so that the patterns start at header_size.offset + H.
    fit_block(out, header_size.offset, h_size);
    // All patterns come before all instruments, each in vector order.
    for (const XmPatternDesc& p : desc.patterns) write_pattern(out, p, desc.channels, desc.packed);
    for (const XmInstrumentDesc& ins : desc.instruments) write_instrument(out, ins);
    return out;
}

// The whole module is built in memory first. Returns false if the file cannot be opened, if fewer
// bytes were written than built, or if closing fails; fclose runs even after a short write.
bool xm_write_file(const std::string& path, const XmModuleDesc& desc) {
    std::vector<uint8_t> bytes = xm_write(desc);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
