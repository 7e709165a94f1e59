// The MOD reader. A MOD is read as the XM module a converter would write from it, and the
// Song is the one the XM reader gives for that XM:
//   - the tag at 1080 gives the channel count; the title is the first 20 bytes;
//   - the song length is 1..128, the restart position kept when below it, else 0; every
//     one of the 128 order entries is below 128 and the file holds 1 + the largest of them
//     patterns, also those past the song length;
//   - each of the 31 samples is instrument N + 1 holding that one sample (also when it is
//     empty): no envelopes, fade-out or auto-vibrato, the sample map all 0, the sample's name
//     as the instrument's; 8-bit data, panning 128, relative note 0, the finetune nibble as
//     a signed 4-bit value times 16, the volume at most 64, a forward loop when the loop
//     length is above 1 word and the loop starts inside the sample (clipped to its end);
//   - a cell's instrument is (b0 & 0xF0) | (b2 >> 4) as it is, the effect and parameter
//     unchanged, the volume column empty, and a period the note 25 + i of the nearest
//     entry i of the period table (ties to the lower index);
//   - the Amiga frequency table, speed 6, 125 BPM, global volume 64.
// A file that ends early loads as an XM one does: empty cells, silent samples, the flag set.
#include "module/mod_reader.h"

#include <array>
#include <cstring>

#include "module/mod_format.h"

namespace {

using namespace song_load_steps;

constexpr int max_channels = 32;

// The note of every 12-bit period, worked out when the code compiles.
constexpr std::array<uint8_t, 4096> make_period_notes() {
    std::array<uint8_t, 4096> notes{};
    for (int period = 1; period < 4096; ++period) {
        int best = 0;
        int best_distance = 1 << 30;
        for (int i = 0; i < mod_period_count; ++i) {
            const int d = period > mod_periods[i] ? period - mod_periods[i] : mod_periods[i] - period;
            if (d < best_distance) {   // strictly nearer: a tie keeps the lower index
                best = i;
                best_distance = d;
            }
        }
        notes[static_cast<size_t>(period)] = static_cast<uint8_t>(mod_first_note + best);
    }
    return notes;
}

constexpr std::array<uint8_t, 4096> period_notes = make_period_notes();
static_assert(period_notes[428] == 49 && period_notes[1712] == 25 && period_notes[57] == 84);
static_assert(period_notes[4095] == 25 && period_notes[1] == 84);

constexpr const char* four_channel_tags[] = {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN", "N.T."};
// Other trackers' tags (other pattern layouts or sample counts), by their first three bytes.
constexpr const char* refused_families[] = {"FLT", "TDZ", "EXO", "FA0"};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool tag_is(const uint8_t* tag, const char* text) { return std::memcmp(tag, text, 4) == 0; }

// The tag as text for a message: printable ASCII as it is, any other byte as \xNN.
void tag_text(const uint8_t* tag, char (&out)[17]) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (tag[i] >= 0x20 && tag[i] < 0x7F && tag[i] != '"' && tag[i] != '\\')
            out[n++] = static_cast<char>(tag[i]);
        else
            n += std::snprintf(out + n, sizeof out - static_cast<size_t>(n), "\\x%02x", tag[i]);
    }
    out[n] = '\0';
}

// A 15-sample MOD's header: names, then 15 sample headers whose finetune bytes are below 16
// and volumes at most 64, then a song length of 1..128 and 128 order entries below 128.
bool looks_like_15_sample_mod(const uint8_t* head, int32_t size) {
    constexpr uint32_t samples_end = mod_header::samples.offset + 15 * mod_sample_header::size;
    constexpr uint32_t orders_end = samples_end + 2 + mod_header::order_table.size;
    if (size < static_cast<int32_t>(orders_end)) return false;
    for (int s = 0; s < 15; ++s) {
        const uint8_t* h = head + mod_header::samples.offset + s * mod_sample_header::size;
        if (h[mod_sample_header::finetune.offset] > 15 || h[mod_sample_header::volume.offset] > 64) return false;
    }
    const uint8_t length = head[samples_end];
    if (length < 1 || length > mod_header::max_song_length) return false;
    for (uint32_t i = samples_end + 2; i < orders_end; ++i)
        if (head[i] > mod_header::max_pattern_number) return false;
    return true;
}

// One row of 32 channels is 128 bytes, a pattern at most 8 KiB.
constexpr int pattern_bytes_max = mod_pattern::rows * max_channels * mod_pattern::cell_size;

PatternCell convert_cell(const uint8_t* b) {
    PatternCell c{};
    const int period = (b[0] & 0x0F) << 8 | b[1];
    c.note = period == 0 ? 0 : period_notes[static_cast<size_t>(period)];
    c.instrument = static_cast<uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
    c.effect = b[2] & 0x0F;
    c.effect_param = b[3];
    return c;
}

bool read_patterns(Reader& r, Song* song, int32_t pattern_count) {
    song->patterns = static_cast<Pattern*>(budget_calloc(r, static_cast<uint64_t>(pattern_count), sizeof(Pattern)));
    if (!song->patterns) return false;
    const int32_t cells = mod_pattern::rows * song->channel_count;
    const int32_t bytes = cells * mod_pattern::cell_size;
    uint8_t buffer[pattern_bytes_max];
    for (int32_t p = 0; p < pattern_count; ++p) {
        Pattern& pattern = song->patterns[p];
        pattern.row_count = mod_pattern::rows;
        pattern.cells = static_cast<PatternCell*>(budget_calloc(r, static_cast<uint64_t>(cells), sizeof(PatternCell)));
        if (!pattern.cells) return false;
        std::memset(buffer, 0, sizeof buffer);
        read_bytes(r, buffer, bytes);
        for (int32_t i = 0; i < cells; ++i) pattern.cells[i] = convert_cell(buffer + i * mod_pattern::cell_size);
    }
    return true;
}

// The sample header as the XM reader leaves an XM sample's: lengths in frames, a sample
// without a loop looping nowhere (start 0, length the whole sample).
bool read_sample_header(Reader& r, Sample* s, const uint8_t* h) {
    using namespace mod_sample_header;
    const uint32_t bytes = uint32_t{mod_get_u16<length>(h)} * 2;
    const uint32_t loop_start_bytes = uint32_t{mod_get_u16<loop_start>(h)} * 2;
    const uint16_t loop_words = mod_get_u16<loop_length>(h);
    xm_get_text<name>(h, s->name);
    s->length = bytes;
    const int nibble = h[finetune.offset] & 0x0F;
    s->finetune = static_cast<int8_t>((nibble < 8 ? nibble : nibble - 16) * 16);
    const uint8_t v = h[volume.offset];
    s->volume = v < 64 ? v : 64;
    s->panning = 128;
    s->relative_note = 0;
    s->bits = 8;
    s->file_bits = 8;
    if (loop_words > 1 && loop_start_bytes < bytes) {
        s->loop_mode = loop_mode_forward;
        s->loop_start = loop_start_bytes;
        const uint32_t loop_bytes = uint32_t{loop_words} * 2;
        s->loop_length = loop_bytes < bytes - loop_start_bytes ? loop_bytes : bytes - loop_start_bytes;
    } else {
        s->loop_mode = loop_mode_none;
        s->loop_start = 0;
        s->loop_length = bytes;
    }
    if (bytes == 0) return true;
    s->data = budget_sample_data(r, bytes);
    return s->data != nullptr;
}

// The signed bytes in the front of `data` as 16-bit frames (not delta-coded, unlike an XM's),
// with the guard frame; the bytes the file did not hold stay zero, silence.
void read_sample_data(Reader& r, Song* song, Sample* s, int32_t index) {
    const int32_t present = read_sample_bytes(r, song, s, static_cast<int32_t>(s->length), 8, index, 0);
    // In place, from the end: frame k covers bytes 2k and 2k + 1, never a byte below k.
    auto* bytes = reinterpret_cast<uint8_t*>(s->data);
    for (int32_t k = present; k-- > 0;) s->data[k] = static_cast<int16_t>(static_cast<int8_t>(bytes[k]) * 256);
    s->bits = 16;
    sample_write_guard_frame(s);
}

bool read_instruments(Reader& r, Song* song, const uint8_t* header) {
    song->instruments = static_cast<Instrument*>(
        budget_calloc(r, static_cast<uint64_t>(song->instrument_count), sizeof(Instrument)));
    if (!song->instruments) return false;
    for (int32_t i = 0; i < song->instrument_count; ++i) {
        Instrument* ins = &song->instruments[i];
        auto* s = static_cast<Sample*>(budget_calloc(r, 1, sizeof(Sample)));
        ins->sample_count = 1;
        ins->samples[0] = s;
        for (int j = 1; j < instrument_max_samples; ++j) ins->samples[j] = &silent_sample;
        if (!s) return false;
        const uint8_t* h = header + mod_header::samples.offset + i * mod_sample_header::size;
        if (!read_sample_header(r, s, h)) return false;
        std::memcpy(ins->name, s->name, sizeof ins->name);
    }
    static_assert(sizeof(Instrument::name) == sizeof(Sample::name));
    for (int32_t i = 0; i < song->instrument_count; ++i) {
        auto* s = const_cast<Sample*>(song->instruments[i].samples[0]);   // the song's own
        if (s->length != 0) read_sample_data(r, song, s, i);
    }
    return true;
}

}  // namespace

ModTag mod_tag_classify(const uint8_t* t) {
    for (const char* name : four_channel_tags)
        if (tag_is(t, name)) return {ModTag::read, 4};
    if (tag_is(t, "6CHN")) return {ModTag::read, 6};
    if (tag_is(t, "8CHN") || tag_is(t, "OCTA") || tag_is(t, "CD81")) return {ModTag::read, 8};
    if (is_digit(t[0]) && t[1] == 'C' && t[2] == 'H' && t[3] == 'N') {
        const int n = t[0] - '0';
        return {n >= 1 ? ModTag::read : ModTag::refused, n};
    }
    if (is_digit(t[0]) && is_digit(t[1]) && t[2] == 'C' && (t[3] == 'H' || t[3] == 'N')) {
        const int n = (t[0] - '0') * 10 + (t[1] - '0');
        return {n >= 10 && n <= max_channels ? ModTag::read : ModTag::refused, n};
    }
    for (const char* family : refused_families)
        if (std::memcmp(t, family, 3) == 0) return {ModTag::refused, -1};
    if (tag_is(t, "CD61") || tag_is(t, "OKTA") || tag_is(t, "OKTY")) return {ModTag::refused, -1};
    return {ModTag::none, 0};
}

bool mod_file_claims(const uint8_t* head, int32_t size) {
    if (size >= static_cast<int32_t>(mod_header::size) && mod_tag_classify(head + mod_header::tag.offset).kind != ModTag::none)
        return true;
    return looks_like_15_sample_mod(head, size);
}

SongLoad mod_read_song(Song* song, StreamHandle* stream) {
    Reader r{stream, 0, result_ok<SongLoadError>(), false};
    if (!song || !stream) {
        fail(r, SongLoadError::cannot_open, "cannot open");
        return outcome(song, r);
    }
    uint8_t h[mod_header::size] = {};
    stream_seek(stream, 0, stream_seek_set);
    const int32_t got = stream_read(h, sizeof h, stream);
    const uint8_t* tag = h + mod_header::tag.offset;
    const ModTag kind = got >= static_cast<int32_t>(sizeof h) ? mod_tag_classify(tag) : ModTag{ModTag::none, 0};
    char text[17];
    tag_text(tag, text);
    if (kind.kind == ModTag::none) {
        fail(r, SongLoadError::mod_tag,
             "a MOD with 15 samples and no tag at 1080 is not read (this player reads 31-sample MODs)");
        return outcome(song, r);
    }
    if (kind.kind == ModTag::refused && kind.channels >= 0) {
        fail(r, SongLoadError::channel_count, "MOD tag \"%s\": %d channels (this player plays 1 to %d)", text,
             kind.channels, max_channels);
        return outcome(song, r);
    }
    if (kind.kind == ModTag::refused) {
        fail(r, SongLoadError::mod_tag,
             "MOD tag \"%s\" is not read (this player reads M.K., M!K!, M&K!, FLT4, 4CHN, N.T., 6CHN, 8CHN, "
             "OCTA, CD81, xCHN, xxCH and xxCN)",
             text);
        return outcome(song, r);
    }

    const int length = h[mod_header::song_length.offset];
    if (length < 1 || length > mod_header::max_song_length) {
        fail(r, SongLoadError::song_length, "MOD song length %d (a MOD has 1 to %d orders)", length,
             mod_header::max_song_length);
        return outcome(song, r);
    }
    int32_t largest = 0;
    for (int i = 0; i < static_cast<int>(mod_header::order_table.size); ++i) {
        const uint8_t entry = h[mod_header::order_table.offset + static_cast<uint32_t>(i)];
        if (entry > mod_header::max_pattern_number) {
            fail(r, SongLoadError::mod_order, "MOD order entry %d is %u (a MOD names patterns 0 to %d)", i,
                 unsigned{entry}, mod_header::max_pattern_number);
            return outcome(song, r);
        }
        if (entry > largest) largest = entry;
    }

    xm_get_text<mod_header::title>(h, song->name);
    song->file_format = song_format_mod;
    tag_text(tag, song->format_tag);
    song->channel_count = static_cast<int16_t>(kind.channels);
    song->song_length = static_cast<int16_t>(length);
    const int restart = h[mod_header::restart_position.offset];
    song->restart_position = static_cast<int16_t>(restart < length ? restart : 0);
    std::memcpy(song->order_table, h + mod_header::order_table.offset, mod_header::order_table.size);
    song->file_pattern_count = largest + 1;
    song->pattern_slots = largest + 1;
    song->used_pattern_count = 0;
    for (int i = 0; i < length; ++i)
        if (song->order_table[i] >= song->used_pattern_count) song->used_pattern_count = song->order_table[i] + 1;
    song->instrument_count = mod_header::sample_count;
    song->song_flags = 0;   // the Amiga frequency table
    song->default_speed = 6;
    song->default_bpm = 125;
    song->default_global_volume = 64;

    if (!read_patterns(r, song, song->pattern_slots)) return outcome(song, r);
    read_instruments(r, song, h);
    return outcome(song, r);
}
