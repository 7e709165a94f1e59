// The loaded module as the sequencer and the mixer use it.
#pragma once
#include <cstdint>

struct PatternCell {
    uint8_t note;           // 0 none, 1..96 a note, 255 key off
    uint8_t instrument;     // 0 none, 1..128
    uint8_t volume_column;
    uint8_t effect;
    uint8_t effect_param;
};

// Cell note values: 1..96 are notes (1 the lowest), 255 key off; 97..254 count as no note.
constexpr uint8_t cell_note_last = 96;
constexpr uint8_t cell_note_key_off = 255;

inline bool cell_has_note(const PatternCell& cell) {
    return cell.note != 0 && cell.note <= cell_note_last;
}

struct Pattern {
    int32_t row_count;
    PatternCell* cells;     // row_count x channel_count, row by row
};

struct EnvelopePoint {
    uint16_t tick;
    uint16_t value;         // 0..64 in the format, as stored
};

// Names as the file stores them, with room for the terminating NUL.
constexpr int song_name_size = 21;
constexpr int instrument_name_size = 23;
constexpr int sample_name_size = 23;

constexpr uint8_t loop_mode_none = 1;
constexpr uint8_t loop_mode_forward = 2;
constexpr uint8_t loop_mode_pingpong = 4;

struct Sample {
    int16_t* data;          // length + 8 frames, null when length is 0
    uint32_t length;        // frames
    uint32_t loop_start;
    uint32_t loop_length;   // at least 1 whenever length is at least 1
    uint8_t volume;
    int8_t finetune;        // as loaded; the set-finetune effect changes a playback copy
    int32_t panning;
    uint8_t bits;
    uint8_t loop_mode;
    int8_t relative_note;
    // As the file has them, for display: the depth it declares (8 or 16; `bits` is 16 once
    // the data is converted) and the name, NUL-terminated.
    uint8_t file_bits;
    char name[sample_name_size];
};

constexpr int instrument_max_samples = 16;
constexpr int envelope_max_points = 20;   // room; the loader fills at most 12

// Bits of Envelope::flags.
constexpr uint8_t envelope_on = 1;
constexpr uint8_t envelope_sustain = 2;
constexpr uint8_t envelope_loop = 4;

// A volume or panning envelope of an instrument.
struct Envelope {
    EnvelopePoint points[envelope_max_points];
    uint8_t point_count;      // points in use; at most 12 after loading
    uint8_t sustain_point;    // index of the point held while the key is down
    uint8_t loop_start;       // index of the loop's first point
    uint8_t loop_end;         // index of the loop's last point
    uint8_t flags;            // envelope_on, envelope_sustain, envelope_loop
};

struct Instrument {
    int32_t sample_count;
    // Slots below sample_count hold samples the song owns; the others silent_sample.
    const Sample* samples[instrument_max_samples];
    uint8_t sample_map[96];
    Envelope volume_envelope;
    Envelope panning_envelope;
    uint8_t auto_vibrato_type;
    uint8_t auto_vibrato_sweep;
    uint8_t auto_vibrato_depth;
    uint8_t auto_vibrato_rate;
    uint16_t fadeout;
    char name[instrument_name_size];   // as the file has it, NUL-terminated
};

using SampleLoadCallback = void (*)(void* destination, int32_t byte_count, int32_t bits,
                                    int32_t instrument_index, int32_t sample_index);

constexpr uint16_t song_flag_linear = 1;

// Song::file_format.
constexpr uint8_t song_format_xm = 0;
constexpr uint8_t song_format_mod = 1;

// A loaded module: what the file says, and nothing of where playback stands (the
// sequencer's Playback record holds that). Playback only reads it.
struct Song {
    Pattern* patterns;
    Instrument* instruments;
    int16_t song_length;
    int16_t restart_position;
    int16_t channel_count;
    int32_t used_pattern_count;
    int32_t pattern_slots;
    int16_t instrument_count;
    uint16_t song_flags;
    int16_t default_speed;
    int16_t default_bpm;
    uint8_t order_table[256];
    uint8_t default_global_volume;
    SampleLoadCallback sample_load_callback;
    // As the file has them, for display: names NUL-terminated, and the patterns the file
    // holds (pattern_slots adds those the order list names beyond them).
    char name[song_name_size];
    char tracker_name[song_name_size];
    int32_t file_pattern_count;
    // The file's format: an XM, or a MOD read as its XM conversion, with the MOD's tag
    // ("M.K."; bytes outside printable ASCII as \xNN), "" for an XM.
    uint8_t file_format;
    char format_tag[17];
};

// Fills sample slots at and above sample_count, and notes that map to no sample.
extern const Sample silent_sample;
// Stands in for an instrument number beyond the song's instruments.
extern const Instrument empty_instrument;

// Sample data: length + 8 zero-filled frames, with zero frames in front of frame 0 as
// well, so that interpolation a hair below frame 0 reads silence. Null on failure.
int16_t* sample_data_alloc(uint32_t length);
// Writes the guard frame after a loop (a copy of the loop's first frame for a forward loop,
// of its last for a ping-pong loop) so interpolation can read one frame past the loop end.
void sample_write_guard_frame(Sample* sample);
void sample_data_free(int16_t* data);
// Releases the song and everything it owns (patterns, instruments, samples and their
// data). Memory only: stopping a song that plays is the player's song_free.
void song_release(Song* song);
