// The XM reader. It reads the format at fixed positions (module/xm_format.h) and takes the
// file's counts as they are, with a few load-time limits so that the sequencer and the mixer
// can trust any Song it returns (a module that breaks them is either refused or clamped, see
// read_module_header and read_instrument_header). After a successful load:
//   - channel_count is 1..32 and song_length 1..256 (a length of 0 plays order 0);
//   - restart_position lies below song_length, default_bpm is positive;
//   - every order entry below song_length names a pattern slot, and every slot has cells
//     for at least one row (a pattern of 0 rows keeps row_count 0 but one empty row);
//   - envelope point counts are at most 12, and a sustain or loop flag is only set when
//     its point indices lie below the point count;
//   - a sample's loop end lies at most 6 frames beyond its length (otherwise the loop is
//     cut back to the sample's end), and a sample of length 0 has no loop;
//   - the whole song took at most the load's memory budget (module/song_load.cpp).
// A refused module gives its reason in the load's result, and a file that ends before its
// declared content loads with the rest read as zeros and says so there too.
#include "module/xm_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/xm_format.h"

namespace {

constexpr int32_t max_song_length = 256;
constexpr int32_t max_pattern_channels = 32;
constexpr uint8_t file_envelope_points = xm_envelope_point::per_envelope;
constexpr int16_t fallback_bpm = 125;
constexpr int32_t max_samples_per_instrument = 16;

static_assert(sizeof(Song::name) == xm_module_header::name.size + 1);
static_assert(sizeof(Song::tracker_name) == xm_module_header::tracker_name.size + 1);
static_assert(sizeof(Instrument::name) == xm_instrument_header::name.size + 1);
static_assert(sizeof(Sample::name) == xm_sample_header::name.size + 1);
static_assert(sizeof(Instrument::sample_map) == xm_instrument_header::sample_map.size);
static_assert(sizeof(Song::order_table) == xm_module_header::order_table.size);

using namespace song_load_steps;

// The fixed part of the module header, signature to order table, and the song limits.
bool read_module_header(Reader& r, Song* song, uint16_t* pattern_count, uint32_t* header_size) {
    using namespace xm_module_header;
    uint8_t h[size] = {};
    stream_seek(r.stream, 0, stream_seek_set);
    int32_t got = stream_read(h, size, r.stream);
    if (std::memcmp(h + signature.offset, signature_text, signature.size) != 0)
        return fail(r, SongLoadError::not_xm, "not an XM module");
    // Versions before 1.04 put the instruments before the patterns and count a pattern's
    // rows in one byte: read as 1.04 they would give a wrong song, so they are refused. A
    // file too short to hold the version is read as far as it goes, as before.
    const uint16_t file_version = xm_get_u16<version>(h);
    if (got >= static_cast<int32_t>(version.offset + version.size) && file_version != 0x0104)
        return fail(r, SongLoadError::version, "XM version %u.%02x is not read (this player reads 1.04)",
                    unsigned{file_version} >> 8, unsigned{file_version} & 0xFF);
    // The header is complete when it holds what its own size covers (at least the tempo).
    *header_size = xm_get_u32<xm_module_header::header_size>(h);
    uint64_t declared = uint64_t{xm_module_header::header_size.offset} + *header_size;
    if (declared < order_table.offset) declared = order_table.offset;
    if (declared > size) declared = size;
    if (static_cast<uint64_t>(got < 0 ? 0 : got) < declared) r.ended_early = true;

    xm_get_text<name>(h, song->name);
    xm_get_text<tracker_name>(h, song->tracker_name);
    uint16_t length = xm_get_u16<song_length>(h);
    song->restart_position = static_cast<int16_t>(xm_get_u16<restart_position>(h));
    song->channel_count = static_cast<int16_t>(xm_get_u16<xm_module_header::channel_count>(h));
    *pattern_count = xm_get_u16<xm_module_header::pattern_count>(h);
    song->file_pattern_count = *pattern_count;
    song->instrument_count = static_cast<int16_t>(xm_get_u16<xm_module_header::instrument_count>(h));
    song->song_flags = xm_get_u16<flags>(h);
    song->default_speed = static_cast<int16_t>(xm_get_u16<default_speed>(h));
    song->default_bpm = static_cast<int16_t>(xm_get_u16<default_bpm>(h));
    std::memcpy(song->order_table, h + order_table.offset, order_table.size);

    // More orders than the table holds, or more channels than the player has: refused.
    if (length > max_song_length)
        return fail(r, SongLoadError::song_length, "%u orders (this player plays at most %d)", unsigned{length},
                    max_song_length);
    uint16_t channels = xm_get_u16<xm_module_header::channel_count>(h);
    if (channels < 1 || channels > max_pattern_channels)
        return fail(r, SongLoadError::channel_count, "%u channels (this player plays 1 to %d)", unsigned{channels},
                    max_pattern_channels);
    // An empty order list still has order 0, which the clock plays.
    song->song_length = static_cast<int16_t>(length == 0 ? 1 : length);
    // The clock continues at the restart position: keep it inside the order list.
    if (song->restart_position < 0 || song->restart_position >= song->song_length)
        song->restart_position = 0;
    // The tick length divides by the tempo.
    if (song->default_bpm <= 0) song->default_bpm = fallback_bpm;
    // The player never indexes instruments with a negative count; make it plainly 0.
    if (song->instrument_count < 0) song->instrument_count = 0;
    return true;
}

// Reads packed cells in chunks and gives back, at the end, what it read beyond the last cell,
// so the stream stands exactly after the pattern's cell bytes.
struct CellReader {
    Reader& r;
    uint8_t buffer[4096] = {};
    int32_t filled = 0;      // bytes of the buffer that came from the file
    int32_t size = 0;        // bytes of the buffer in use (the rest of a short read is zero)
    int32_t position = 0;
    bool exhausted = false;  // the stream delivered less than asked: only zeros follow

    uint8_t next(uint64_t bytes_still_needed) {
        if (position == size) {
            if (exhausted) {
                r.ended_early = true;
                return 0;
            }
            int32_t want = bytes_still_needed < sizeof buffer ? static_cast<int32_t>(bytes_still_needed)
                                                              : static_cast<int32_t>(sizeof buffer);
            int32_t got = stream_read(buffer, want, r.stream);
            if (got < 0) got = 0;
            if (got > want) got = want;
            if (got < want) {
                exhausted = true;
                std::memset(buffer + got, 0, static_cast<size_t>(want - got));
            }
            filled = got;
            size = want;
            position = 0;
        }
        // Reading ahead may pass the end of the file harmlessly; a cell byte past it may not.
        if (position >= filled) r.ended_early = true;
        return buffer[position++];
    }

    void give_back_unused() {
        if (position < filled) stream_seek(r.stream, -(filled - position), stream_seek_cur);
    }
};

void decode_cells(Reader& r, PatternCell* cells, uint64_t count) {
    CellReader in{r};
    // At most 5 bytes per cell are left to read; never read ahead beyond that.
    for (uint64_t i = 0; i < count; ++i) {
        if (in.exhausted && in.position == in.size) {   // the rest stays zero
            r.ended_early = true;
            break;
        }
        uint64_t left = (count - i) * xm_cell::unpacked_size;
        PatternCell& c = cells[i];
        uint8_t b = in.next(left);
        if (b & xm_cell::packed) {
            if (b & xm_cell::has_note) c.note = in.next(left);
            if (b & xm_cell::has_instrument) c.instrument = in.next(left);
            if (b & xm_cell::has_volume) c.volume_column = in.next(left);
            if (b & xm_cell::has_effect) c.effect = in.next(left);
            if (b & xm_cell::has_effect_param) c.effect_param = in.next(left);
        } else {
            c.note = b;
            c.instrument = in.next(left);
            c.volume_column = in.next(left);
            c.effect = in.next(left);
            c.effect_param = in.next(left);
        }
        if (c.note == xm_cell::key_off_note) c.note = 255;
        if (c.instrument > xm_cell::max_instrument) c.instrument = 0;
    }
    in.give_back_unused();
}

// A pattern of `rows` rows; the cells cover at least one row, so row 0 of an empty pattern
// reads as empty cells.
bool allocate_pattern(Reader& r, Song* song, Pattern* pattern, uint32_t rows) {
    pattern->row_count = static_cast<int32_t>(rows);
    uint64_t cell_rows = rows == 0 ? 1 : rows;
    pattern->cells = static_cast<PatternCell*>(
        budget_calloc(r, cell_rows * static_cast<uint64_t>(song->channel_count), sizeof(PatternCell)));
    return pattern->cells != nullptr;
}

bool read_patterns(Reader& r, Song* song, uint16_t pattern_count) {
    song->used_pattern_count = 0;
    for (int32_t i = 0; i < song->song_length; ++i)
        if (song->order_table[i] >= song->used_pattern_count)
            song->used_pattern_count = song->order_table[i] + 1;
    song->pattern_slots = pattern_count > song->used_pattern_count ? pattern_count : song->used_pattern_count;
    song->patterns = static_cast<Pattern*>(
        budget_calloc(r, static_cast<uint64_t>(song->pattern_slots), sizeof(Pattern)));
    if (!song->patterns) return false;

    for (int32_t p = 0; p < pattern_count; ++p) {
        // The header length field is not used: the cells follow the nine bytes read here.
        uint8_t h[xm_pattern_header::size] = {};
        read_bytes(r, h, sizeof h);
        uint16_t rows = xm_get_u16<xm_pattern_header::row_count>(h);
        uint16_t packed_size = xm_get_u16<xm_pattern_header::packed_size>(h);
        if (!allocate_pattern(r, song, &song->patterns[p], rows)) return false;
        uint64_t count = uint64_t{rows} * static_cast<uint64_t>(song->channel_count);
        if (packed_size != 0 && count > 0) decode_cells(r, song->patterns[p].cells, count);
    }
    // Patterns the order list names but the module lacks: 64 empty rows.
    for (int32_t p = pattern_count; p < song->used_pattern_count; ++p)
        if (!allocate_pattern(r, song, &song->patterns[p], 64)) return false;
    return true;
}

// Keeps every envelope step and position search inside the stored points: at most the 12
// points the file holds, and sustain or loop only with point indices that exist.
void limit_envelope(Envelope* envelope) {
    if (envelope->point_count > file_envelope_points) envelope->point_count = file_envelope_points;
    if (envelope->point_count < 2) envelope->flags = 0;
    if (envelope->sustain_point >= envelope->point_count)
        envelope->flags = static_cast<uint8_t>(envelope->flags & ~envelope_sustain);
    if (envelope->loop_start >= envelope->point_count || envelope->loop_end >= envelope->point_count)
        envelope->flags = static_cast<uint8_t>(envelope->flags & ~envelope_loop);
}

void read_envelope_points(const uint8_t* p, EnvelopePoint* points) {
    for (uint32_t k = 0; k < file_envelope_points; ++k) {
        const uint8_t* point = p + k * xm_envelope_point::size;
        points[k].tick = xm_get_u16<xm_envelope_point::tick>(point);
        points[k].value = xm_get_u16<xm_envelope_point::value>(point);
    }
}

// The header beyond its short part, which `h` already holds; `header_size` is IH.
void read_instrument_header(Reader& r, Instrument* ins, uint8_t* h, uint32_t header_size) {
    using namespace xm_instrument_header;
    // All of it is read whatever IH says; only what lies inside IH must be in the file.
    uint32_t inside = header_size > short_size ? header_size - short_size : 0;
    int32_t count = extended_size - short_size;
    read_bytes(r, h + short_size, count, inside < uint32_t(count) ? int32_t(inside) : count);
    std::memcpy(ins->sample_map, h + sample_map.offset, sample_map.size);
    Envelope& volume = ins->volume_envelope;
    Envelope& panning = ins->panning_envelope;
    read_envelope_points(h + volume_envelope.offset, volume.points);
    read_envelope_points(h + panning_envelope.offset, panning.points);
    volume.point_count = xm_get_u8<volume_point_count>(h);
    panning.point_count = xm_get_u8<panning_point_count>(h);
    volume.sustain_point = xm_get_u8<volume_sustain_point>(h);
    volume.loop_start = xm_get_u8<volume_loop_start>(h);
    volume.loop_end = xm_get_u8<volume_loop_end>(h);
    panning.sustain_point = xm_get_u8<panning_sustain_point>(h);
    panning.loop_start = xm_get_u8<panning_loop_start>(h);
    panning.loop_end = xm_get_u8<panning_loop_end>(h);
    volume.flags = xm_get_u8<volume_envelope_type>(h);
    panning.flags = xm_get_u8<panning_envelope_type>(h);
    ins->auto_vibrato_type = xm_get_u8<vibrato_type>(h);
    ins->auto_vibrato_sweep = xm_get_u8<vibrato_sweep>(h);
    ins->auto_vibrato_depth = xm_get_u8<vibrato_depth>(h);
    ins->auto_vibrato_rate = xm_get_u8<vibrato_rate>(h);
    ins->fadeout = static_cast<uint16_t>(xm_get_u16<fadeout>(h) * 2);
    limit_envelope(&volume);
    limit_envelope(&panning);
}

bool read_sample_header(Reader& r, Sample* s) {
    using namespace xm_sample_header;
    uint8_t h[size] = {};
    read_bytes(r, h, sizeof h);
    s->length = xm_get_u32<length>(h);
    s->loop_start = xm_get_u32<loop_start>(h);
    s->loop_length = xm_get_u32<loop_length>(h);
    s->volume = xm_get_u8<volume>(h);
    s->finetune = static_cast<int8_t>(xm_get_u8<finetune>(h));
    s->loop_mode = loop_mode_none;
    s->bits = 8;
    uint8_t kind = xm_get_u8<type>(h);
    if (kind & type_forward_loop) s->loop_mode = loop_mode_forward;
    if (kind & type_pingpong_loop) s->loop_mode = loop_mode_pingpong;
    if (kind & type_16_bit) s->bits = 16;
    s->file_bits = s->bits;
    if (s->loop_mode == loop_mode_none) {
        s->loop_start = 0;
        s->loop_length = s->length;
    }
    if (s->bits == 16) {   // bytes to frames
        s->length >>= 1;
        s->loop_start >>= 1;
        s->loop_length >>= 1;
    }
    if (s->loop_length == 0) {
        s->loop_start = 0;
        s->loop_length = s->length;
        s->loop_mode = loop_mode_none;
    }
    // The guard frame at the loop end and the frame after it must lie inside the data
    // (length + 8 frames): a loop that reaches further is cut back to the sample's end.
    uint64_t loop_end = uint64_t{s->loop_start} + s->loop_length;
    if (s->length == 0 || loop_end > uint64_t{s->length} + 6) {
        if (s->loop_start < s->length) {
            s->loop_length = s->length - s->loop_start;
        } else {
            s->loop_start = 0;
            s->loop_length = s->length;
            s->loop_mode = loop_mode_none;
        }
    }
    s->panning = xm_get_u8<panning>(h);
    s->relative_note = static_cast<int8_t>(xm_get_u8<relative_note>(h));
    xm_get_text<name>(h, s->name);
    if (s->length == 0) return true;
    s->data = budget_sample_data(r, s->length);
    return s->data != nullptr;
}

// Sets frames [from, length) to `value`, by doubling copies (a file that ends early can leave
// a long tail to fill).
void fill_frames(int16_t* data, uint32_t from, uint32_t length, int16_t value) {
    if (from >= length) return;
    data[from] = value;
    uint32_t done = 1, total = length - from;
    while (done < total) {
        uint32_t n = done < total - done ? done : total - done;
        std::memcpy(data + from + done, data + from, n * sizeof(int16_t));
        done += n;
    }
}

// Turns the sample's bytes in `data` into plain 16-bit frames with the guard frame. Only the
// first `bytes_present` bytes came from the file or the callback; the rest is still the zero
// fill, which the conversion leaves as it is and the delta decoding turns into a repetition
// of the last value.
void convert_sample_data(Sample* s, bool delta_coded, uint32_t bytes_present) {
    uint32_t frames_present;
    if (s->bits == 8) {
        frames_present = bytes_present;
        // In place, from the end: frame k covers bytes 2k and 2k + 1, never a byte below k.
        // Frames from frames_present on cover only zero bytes.
        auto* bytes = reinterpret_cast<uint8_t*>(s->data);
        for (uint32_t k = frames_present; k-- > 0;)
            s->data[k] = static_cast<int16_t>(static_cast<int8_t>(bytes[k]) * 256);
        s->bits = 16;
    } else {
        frames_present = (bytes_present + 1) / 2;
        // The file's values are little-endian; the frames are the host's. Composed from
        // bytes on every host (a no-op on a little-endian one), so the tests that run
        // here check the path a big-endian machine takes.
        const auto* bytes = reinterpret_cast<const uint8_t*>(s->data);
        for (uint32_t k = 0; k < frames_present; ++k)
            s->data[k] = static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
    if (delta_coded) {
        uint16_t sum = 0;
        for (uint32_t k = 0; k < frames_present; ++k) {
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s->data[k]));
            s->data[k] = static_cast<int16_t>(sum);
        }
        if (sum != 0) fill_frames(s->data, frames_present, s->length, static_cast<int16_t>(sum));
    }
    sample_write_guard_frame(s);
}

bool read_instrument(Reader& r, Song* song, int32_t index) {
    using namespace xm_instrument_header;
    Instrument* ins = &song->instruments[index];
    uint32_t start = static_cast<uint32_t>(stream_tell(r.stream));
    uint8_t h[extended_size] = {};
    int32_t got = stream_read(h, short_size, r.stream);
    uint32_t ih = xm_get_u32<header_size>(h);
    // The short part counts as complete when it holds what IH covers (at least IH itself).
    uint32_t declared = ih < header_size.size ? header_size.size : ih < short_size ? ih : short_size;
    if (static_cast<uint32_t>(got < 0 ? 0 : got) < declared) r.ended_early = true;
    xm_get_text<name>(h, ins->name);
    uint16_t count = xm_get_u16<sample_count>(h);
    if (count > max_samples_per_instrument)
        return fail(r, SongLoadError::sample_count, "instrument %d has %u samples (at most %d)", index + 1,
                    unsigned{count}, max_samples_per_instrument);
    ins->sample_count = count;
    if (count == 0) {
        for (const Sample*& slot : ins->samples) slot = &silent_sample;
        seek_to(r, start + ih);
        return true;
    }
    read_instrument_header(r, ins, h, ih);
    seek_to(r, start + ih);

    // The instrument's own samples, written here and read-only from then on.
    Sample* own[instrument_max_samples] = {};
    for (int32_t j = 0; j < count; ++j) {
        own[j] = static_cast<Sample*>(budget_calloc(r, 1, sizeof(Sample)));
        ins->samples[j] = own[j];
        if (!own[j] || !read_sample_header(r, own[j])) return false;
    }
    for (int32_t j = count; j < instrument_max_samples; ++j) ins->samples[j] = &silent_sample;

    for (int32_t j = 0; j < count; ++j) {
        Sample* s = own[j];
        if (s->length == 0) continue;
        // Within the budget, so it fits in 32 bits. A 16-bit sample of odd byte length leaves
        // its last byte in the file, as the size is computed from whole frames.
        auto byte_count = static_cast<int32_t>(uint64_t{s->bits} * s->length / 8);
        const int32_t present = read_sample_bytes(r, song, s, byte_count, s->bits, index, j);
        convert_sample_data(s, song->sample_load_callback == nullptr, static_cast<uint32_t>(present));
    }
    return true;
}

}  // namespace

SongLoad xm_read_song(Song* song, StreamHandle* stream) {
    Reader r{stream, 0, result_ok<SongLoadError>(), false};
    if (!song || !stream) {
        fail(r, SongLoadError::cannot_open, "cannot open");
        return outcome(song, r);
    }
    uint16_t pattern_count = 0;
    uint32_t header_size = 0;
    if (!read_module_header(r, song, &pattern_count, &header_size)) return outcome(song, r);
    song->default_global_volume = 64;
    seek_to(r, xm_module_header::header_size.offset + header_size);
    if (!read_patterns(r, song, pattern_count)) return outcome(song, r);

    if (song->instrument_count > 0) {
        song->instruments = static_cast<Instrument*>(
            budget_calloc(r, static_cast<uint64_t>(song->instrument_count), sizeof(Instrument)));
        if (!song->instruments) return outcome(song, r);
    }
    for (int32_t i = 0; i < song->instrument_count; ++i)
        if (!read_instrument(r, song, i)) return outcome(song, r);
    return outcome(song, r);
}
