/*
 * Exercises the XM module loader end to end. Each test describes a module as an XmModuleDesc,
 * serializes it with xm_write (or edits the bytes directly), loads it from memory, and checks the
 * resulting Song, or the reason and text of a refusal. The load helpers keep the last SongLoad in
 * last_load for tests that read the reason or the ended-early flag. After every load they also
 * check that the loader closed its memory stream. The sections cover header fields, pattern
 * decoding, instruments and envelopes, sample decoding and loops, the sample-load callback,
 * truncated files, limits applied at load time, a writer round trip, error reporting through
 * several stream hosts, kept names, and release of partly built songs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/process_player.h"
#include "module/file_stream.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "support/memory_stream.h"
#include "writer/xm_writer.h"

namespace {

// Lets SongPtr free a loaded song with song_release when it leaves scope, including when an ASSERT
// returns from a test early.
struct SongDeleter {
    void operator()(Song* song) const { song_release(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// The result and ended-early flag of the last load() below.
SongLoad last_load;

// Stores the whole SongLoad in last_load before taking ownership of the song, so callers can still
// read the reason and ended_early after a refusal. The open-count check applies to failed loads as
// much as to successful ones.
SongPtr load(const std::vector<uint8_t>& bytes, SampleLoadCallback callback = nullptr) {
    last_load = song_load_memory(bytes, callback);
    SongPtr song(last_load.song);
    EXPECT_EQ(memory_stream_open_count(), 0) << "the loader left its stream open";
    return song;
}

SongPtr load(const XmModuleDesc& desc, SampleLoadCallback callback = nullptr) {
    return load(xm_write(desc), callback);
}

// The smallest module the tests start from: the given channel count and one default pattern, with
// every other field as XmModuleDesc sets it. Tests then replace patterns, orders or instruments as
// they need.
XmModuleDesc one_pattern_module(int channels = 2) {
    XmModuleDesc m;
    m.channels = static_cast<uint16_t>(channels);
    m.patterns.push_back(XmPatternDesc{});
    return m;
}

// A module with one instrument holding the given samples.
XmModuleDesc sample_module(std::vector<XmSampleDesc> samples) {
    XmModuleDesc m = one_pattern_module();
    XmInstrumentDesc ins;
    ins.samples = std::move(samples);
    m.instruments.push_back(ins);
    return m;
}

// Copies count frames from the start of the data. Tests pass counts past the sample's length to
// see the zero frames the loader adds after it.
std::vector<int16_t> frames_of(const Sample* s, uint32_t count) {
    return std::vector<int16_t>(s->data, s->data + count);
}

// ---------------------------------------------------------------------------------------
// Signature and module header

TEST(LoaderSignature, ComparedByteForByte) {
    struct Case {
        const char* signature;
        bool loads;
    };
    // All 17 signature bytes must match exactly: letter case, the colon and the trailing blank all
    // count. A string one byte short is written with a zero where the blank belongs.
    const Case cases[] = {
        {"Extended Module: ", true},
        {"Extended module: ", false},   // one letter in another case
        {"extended Module: ", false},
        {"Extended Module:_", false},   // the final blank
        {"Extended Module:", false},    // the final blank missing (written as 0)
        {"Extended Modules", false},
    };
    for (const Case& c : cases) {
        XmModuleDesc m = one_pattern_module();
        m.signature = c.signature;
        SongPtr song = load(m);
        EXPECT_EQ(song != nullptr, c.loads) << c.signature;
    }
}

TEST(LoaderSignature, FilesTooShortOrMissingFail) {
    std::vector<uint8_t> full = xm_write(one_pattern_module());
    // Every size here ends before the 17-byte signature is complete, so each cut must be refused.
    for (size_t size : {0u, 1u, 16u}) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
        EXPECT_EQ(load(cut), nullptr) << size;
    }
    // With the registered memory streams installed, a name that was never registered fails at
    // open. The counts then show the loader neither read from nor closed a stream it never got.
    memory_stream_install();
    EXPECT_EQ(song_load_with(memory_stream_table(), "not-registered.xm", nullptr).song, nullptr);
    EXPECT_EQ(memory_stream_counts().failed_opens, 1);
    EXPECT_EQ(memory_stream_counts().reads + memory_stream_counts().closes, 0);
}

TEST(LoaderHeader, FieldsTakenFromTheModule) {
    XmModuleDesc m;
    m.channels = 5;
    m.orders = {0, 1, 1, 0, 2};
    m.restart = 3;
    m.linear = false;
    m.flags = 0xFFFE;   // only bit 0 means anything; the rest is kept
    m.speed = 3;
    m.bpm = 150;
    m.patterns.resize(3);
    m.instruments.resize(2);
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->song_length, 5);
    EXPECT_EQ(song->restart_position, 3);
    EXPECT_EQ(song->channel_count, 5);
    EXPECT_EQ(song->instrument_count, 2);
    EXPECT_EQ(song->song_flags, 0xFFFE);
    EXPECT_EQ(song->default_speed, 3);
    EXPECT_EQ(song->default_bpm, 150);
    // No field of the description sets this value; 64 is what the loader gives.
    EXPECT_EQ(song->default_global_volume, 64);
    EXPECT_EQ(song->sample_load_callback, nullptr);
    // Entries past song_length read as zero. The sixth entry is 0 although only five orders were
    // given.
    EXPECT_EQ(std::vector<uint8_t>(song->order_table, song->order_table + 6),
              (std::vector<uint8_t>{0, 1, 1, 0, 2, 0}));
    // The highest order is 2, so 3 patterns are used, matching the 3 the file declares.
    EXPECT_EQ(song->used_pattern_count, 3);
    EXPECT_EQ(song->pattern_slots, 3);
}

TEST(LoaderHeader, HeaderSizeDecidesWherePatternsStart) {
    XmModuleDesc m = one_pattern_module(1);
    // 100 padding bytes follow the usual header fields. The pattern decodes correctly only if the
    // loader skips by the declared header size.
    m.header_size = 276 + 100;   // padded header
    m.patterns[0] = xm_pattern_from_text(1, {"C-4 01 .. ..."}, 4);
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].row_count, 4);
    EXPECT_EQ(song->patterns[0].cells[0].note, xm_note("C-4"));
}

// ---------------------------------------------------------------------------------------
// Patterns

TEST(LoaderPatterns, SlotsCoverTheOrderListOnly) {
    XmModuleDesc m = one_pattern_module(3);
    m.patterns.resize(10);
    // Only the first song_length orders count, so the 40s after them are ignored. The highest
    // reachable order is 12, which makes 13 slots although the file holds only 10 patterns.
    m.orders = {0, 12, 3};
    m.orders.resize(200, 40);   // beyond song_length: do not count
    m.song_length = 3;
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->used_pattern_count, 13);
    EXPECT_EQ(song->pattern_slots, 13);
    // Slots 10 to 12 have no pattern in the file. Each still gets 64 empty rows of 3 channels, so
    // any order the player reaches has cells.
    for (int p = 10; p < 13; ++p) {
        ASSERT_NE(song->patterns[p].cells, nullptr);
        EXPECT_EQ(song->patterns[p].row_count, 64);
        for (int i = 0; i < 64 * 3; ++i) EXPECT_EQ(song->patterns[p].cells[i].note, 0);
    }
}

TEST(LoaderPatterns, DeclaredCountAboveTheOrderListKeepsAllPatterns) {
    XmModuleDesc m = one_pattern_module();
    m.patterns.resize(4);
    m.orders = {1};
    // The order list reaches only pattern 1, which gives 2 used patterns. All 4 declared patterns
    // are still kept, so pattern_slots takes the larger count.
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->used_pattern_count, 2);
    EXPECT_EQ(song->pattern_slots, 4);
}

struct CellCase {
    XmCell written;
    PatternCell loaded;
};

// Each case pairs a cell as written with the cell the loader must store. Note 97 becomes 255. An
// instrument above 128 becomes 0, while 128 itself stays. Every other value, including notes above
// 97, is stored unchanged.
const CellCase cell_cases[] = {
    {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {{49, 1, 0x40, 0x0A, 0x01}, {49, 1, 0x40, 0x0A, 0x01}},
    {{97, 0, 0, 0, 0}, {255, 0, 0, 0, 0}},           // key off
    {{0, 129, 0, 0, 0}, {0, 0, 0, 0, 0}},            // instrument above 128
    {{0, 128, 0, 0, 0}, {0, 128, 0, 0, 0}},
    {{0, 255, 0x10, 0, 0}, {0, 0, 0x10, 0, 0}},
    {{98, 3, 0, 0, 0}, {98, 3, 0, 0, 0}},            // odd notes stay as read
    {{96, 0, 0, 0x0F, 0}, {96, 0, 0, 0x0F, 0}},
    {{0, 0, 0, 0, 0x33}, {0, 0, 0, 0, 0x33}},        // parameter alone
    {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
};

TEST(LoaderPatterns, PackedAndPlainCellsWithFixUps) {
    const int channels = 3;
    // Both encodings must decode to the same cells. The packed form drops empty fields, so its
    // decoder may take a field only when that field's flag bit is set.
    for (bool packed : {true, false}) {
        XmModuleDesc m = one_pattern_module(channels);
        m.packed = packed;
        XmPatternDesc pat;
        pat.rows = 4;
        for (const CellCase& c : cell_cases) pat.cells.push_back(c.written);
        m.patterns = {pat, xm_pattern_from_text(channels, {"... .. .. F03 | C-1 02 .. ..."}, 2)};
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr);
        const Pattern& p = song->patterns[0];
        ASSERT_EQ(p.row_count, 4);
        for (size_t i = 0; i < std::size(cell_cases); ++i) {
            const PatternCell& got = p.cells[i];
            const PatternCell& want = cell_cases[i].loaded;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "cell " << i << " packed " << packed;
        }
        // 4 rows of 3 channels make 12 cells. The two cells not covered by cell_cases must read as
        // empty.
        for (size_t i = std::size(cell_cases); i < 12; ++i) EXPECT_EQ(p.cells[i].note, 0);
        // The next pattern starts right after the cells just decoded.
        const Pattern& q = song->patterns[1];
        // F03 in the next pattern must come out as effect 0x0F with parameter 0x03. That can only
        // happen if decoding the first pattern consumed exactly its own bytes.
        EXPECT_EQ(q.cells[0].effect, 0x0F);
        EXPECT_EQ(q.cells[0].effect_param, 0x03);
        EXPECT_EQ(q.cells[1].note, xm_note("C-1"));
        EXPECT_EQ(q.cells[1].instrument, 2);
    }
}

TEST(LoaderPatterns, PackedBitsFiveAndSixAreIgnored) {
    XmModuleDesc m = one_pattern_module(2);
    XmPatternDesc pat;
    pat.rows = 1;
    // 0xE1 marks a packed cell whose only field is a note (bit 0), with bits 5 and 6 also set, so
    // one note byte, 50, follows. 0xE0 is a packed cell with no fields, so channel 1 stays empty.
    pat.data = std::vector<uint8_t>{0x80 | 0x60 | 0x01, 50, 0xE0};
    m.patterns = {pat, xm_pattern_from_text(2, {"D-2 .. .. ..."}, 1)};
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].cells[0].note, 50);
    EXPECT_EQ(song->patterns[0].cells[0].instrument, 0);
    EXPECT_EQ(song->patterns[0].cells[1].note, 0);
    // The next pattern still reads D-2, which shows the two stray bits made the decoder consume no
    // extra byte.
    EXPECT_EQ(song->patterns[1].cells[0].note, xm_note("D-2"));
}

TEST(LoaderPatterns, ZeroDataSizeMeansEmptyRowsAndNoBytes) {
    XmModuleDesc m = one_pattern_module(2);
    XmPatternDesc empty;
    empty.rows = 7;
    // A zero data size means the pattern stores no bytes. All 7 rows by 2 channels are empty, and
    // the next pattern's data starts right away.
    empty.packed_size = 0;
    m.patterns = {empty, xm_pattern_from_text(2, {"... .. .. ... | E-3 05 .. ..."}, 3)};
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].row_count, 7);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(song->patterns[0].cells[i].note, 0);
    EXPECT_EQ(song->patterns[1].row_count, 3);
    EXPECT_EQ(song->patterns[1].cells[1].note, xm_note("E-3"));
    EXPECT_EQ(song->patterns[1].cells[1].instrument, 5);
}

TEST(LoaderPatterns, CellCountComesFromRowsNotFromDataSize) {
    XmModuleDesc m = one_pattern_module(1);
    XmPatternDesc pat = xm_pattern_from_text(1, {"C-4 01 .. ...", "D-4 .. .. ..."}, 2);
    pat.packed_size = 1;   // only tested against 0
    m.patterns = {pat, xm_pattern_from_text(1, {"G-4 .. .. ..."}, 1)};
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    // Both rows are decoded although the declared size is 1, and the next pattern reads G-4. The
    // position after a pattern therefore follows the decoded cells.
    EXPECT_EQ(song->patterns[0].cells[1].note, xm_note("D-4"));
    EXPECT_EQ(song->patterns[1].cells[0].note, xm_note("G-4"));
}

// ---------------------------------------------------------------------------------------
// Instruments

TEST(LoaderInstruments, SampleCountsZeroSixteenSeventeen) {
    struct Case {
        int samples;
        bool loads;
    };
    // Instrument 1 holds 0, 1, 16 or 17 samples and sits between an empty instrument and a
    // one-sample instrument. 17 samples must refuse the whole module.
    for (Case c : {Case{0, true}, Case{1, true}, Case{16, true}, Case{17, false}}) {
        XmModuleDesc m = one_pattern_module();
        XmInstrumentDesc ins;
        // Sample j's first frame is j, so its first loaded value is j * 256, because 8-bit values
        // are stored as the high byte of a 16-bit frame.
        for (int j = 0; j < c.samples; ++j) ins.samples.push_back(xm_sample_8bit({int8_t(j), 1}));
        m.instruments = {XmInstrumentDesc{}, ins, xm_instrument(xm_sample_8bit({9}))};
        SongPtr song = load(m);
        ASSERT_EQ(song != nullptr, c.loads) << c.samples;
        if (!song) continue;
        const Instrument& got = song->instruments[1];
        EXPECT_EQ(got.sample_count, c.samples);
        for (int j = 0; j < instrument_max_samples; ++j) {
            if (j < c.samples) {
                ASSERT_NE(got.samples[j], &silent_sample);
                EXPECT_EQ(got.samples[j]->data[0], j * 256);
            } else {
                // Unused sample slots point at the shared silent_sample rather than being null.
                EXPECT_EQ(got.samples[j], &silent_sample);
            }
        }
        // The instrument after it is read from the right place.
        EXPECT_EQ(song->instruments[2].samples[0]->data[0], 9 * 256);
    }
}

TEST(LoaderInstruments, EmptyInstrumentEndsAtItsHeaderSize) {
    XmModuleDesc m = one_pattern_module();
    XmInstrumentDesc empty;
    empty.header_size = 263;   // a full-size header without samples: skipped as a whole
    m.instruments = {empty, xm_instrument(xm_sample_8bit({5}))};
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instruments[0].sample_count, 0);
    for (const Sample* s : song->instruments[0].samples) EXPECT_EQ(s, &silent_sample);
    // Reading 5 * 256 here shows instrument 1 was read after the whole 263-byte header of
    // instrument 0.
    EXPECT_EQ(song->instruments[1].samples[0]->data[0], 5 * 256);
}

TEST(LoaderInstruments, HeaderFieldsAndFadeoutDoubling) {
    XmModuleDesc m = one_pattern_module();
    XmInstrumentDesc ins = xm_instrument(xm_sample_8bit({1}));
    for (int n = 0; n < 96; ++n) ins.sample_map[n] = static_cast<uint8_t>(n % 3);
    ins.volume_envelope = xm_envelope({{0, 64}, {10, 32}, {20, 0}}, 1, std::pair<uint8_t, uint8_t>{0, 2});
    ins.panning_envelope = xm_envelope({{0, 0}, {5, 64}});
    ins.vibrato_type = 2;
    ins.vibrato_sweep = 3;
    ins.vibrato_depth = 4;
    ins.vibrato_rate = 5;
    struct Case {
        uint16_t file;
        uint16_t stored;
    };
    // The file's fadeout is doubled and kept in 16 bits. 2048 gives 4096. 40000 * 2 = 80000 wraps
    // to 80000 - 65536 = 14464. 0xFFFF gives 0x1FFFE, which is stored as 0xFFFE.
    for (Case c : {Case{0, 0}, Case{2048, 4096}, Case{40000, 14464}, Case{0xFFFF, 0xFFFE}}) {
        ins.fadeout = c.file;
        m.instruments = {ins};
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr);
        const Instrument& got = song->instruments[0];
        EXPECT_EQ(got.fadeout, c.stored) << c.file;
        EXPECT_EQ(got.sample_map[0], 0);
        EXPECT_EQ(got.sample_map[95], 95 % 3);
        EXPECT_EQ(got.volume_envelope.point_count, 3);
        EXPECT_EQ(got.volume_envelope.points[1].tick, 10);
        EXPECT_EQ(got.volume_envelope.points[1].value, 32);
        // 7 is bit 0 plus the 2 and 4 bits that the sustain point and the loop pair turn on; the
        // limit tests below tie those bits to sustain and loop. The panning envelope, given
        // neither, keeps only bit 0.
        EXPECT_EQ(got.volume_envelope.flags, 7);
        EXPECT_EQ(got.volume_envelope.sustain_point, 1);
        EXPECT_EQ(got.volume_envelope.loop_start, 0);
        EXPECT_EQ(got.volume_envelope.loop_end, 2);
        EXPECT_EQ(got.panning_envelope.point_count, 2);
        EXPECT_EQ(got.panning_envelope.points[1].value, 64);
        EXPECT_EQ(got.panning_envelope.flags, 1);
        EXPECT_EQ(got.auto_vibrato_type, 2);
        EXPECT_EQ(got.auto_vibrato_sweep, 3);
        EXPECT_EQ(got.auto_vibrato_depth, 4);
        EXPECT_EQ(got.auto_vibrato_rate, 5);
    }
}

TEST(LoaderInstruments, EnvelopeWithFewerThanTwoPointsIsOff) {
    // With fewer than two points the loader clears every flag bit. With two points the flag value
    // 7 is kept, because sustain point 0 and a loop from 0 to 0 both lie inside the envelope.
    for (uint8_t points : {0, 1, 2}) {
        XmModuleDesc m = one_pattern_module();
        XmInstrumentDesc ins = xm_instrument(xm_sample_8bit({1}));
        ins.volume_envelope.points = {{0, 64}, {4, 0}};
        ins.volume_envelope.point_count = points;
        ins.volume_envelope.flags = 7;
        ins.panning_envelope = ins.volume_envelope;
        m.instruments = {ins};
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr);
        uint8_t want = points < 2 ? 0 : 1;   // sustain and loop point 0 exist with 2 points
        EXPECT_EQ(song->instruments[0].volume_envelope.flags, points < 2 ? 0 : 7) << int(points);
        EXPECT_EQ(song->instruments[0].panning_envelope.flags & 1, want);
    }
}

// ---------------------------------------------------------------------------------------
// Samples

TEST(LoaderSamples, EightBitDeltasBecomeHighBytes) {
    XmSampleDesc s;
    // The bytes are deltas: 1, then 1 + 1 = 2, then 2 + 0xFE, which wraps to 0 in 8 bits. Times
    // 256 this gives 256, 512, 0.
    s.data = std::vector<uint8_t>{0x01, 0x01, 0xFE};
    s.length_bytes = 3;
    SongPtr song = load(sample_module({s}));
    ASSERT_NE(song, nullptr);
    const Sample* got = song->instruments[0].samples[0];
    // 8-bit file data is stored as 16-bit frames, so bits reads 16. The eight frames after the
    // data are zero padding.
    EXPECT_EQ(got->bits, 16);
    EXPECT_EQ(got->length, 3u);
    EXPECT_EQ(frames_of(got, 3 + 8), (std::vector<int16_t>{256, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LoaderSamples, SixteenBitDeltasWrapAndFramesRoundTrip) {
    // These values include both extremes, so the deltas the writer stores between them wrap around
    // 16 bits. Decoding must wrap the same way to give the values back.
    std::vector<int16_t> values = {0, 32767, -32768, -1, 1, 1000, -1000, 12345};
    std::vector<int8_t> small = {0, 127, -128, -1, 1, 100, -100, 45};
    SongPtr song = load(sample_module({xm_sample_16bit(values), xm_sample_8bit(small)}));
    ASSERT_NE(song, nullptr);
    const Sample* wide = song->instruments[0].samples[0];
    EXPECT_EQ(wide->length, 8u);
    EXPECT_EQ(wide->bits, 16);
    EXPECT_EQ(frames_of(wide, 8), values);
    const Sample* narrow = song->instruments[0].samples[1];
    // The 8-bit sample after it decodes to its values times 256, which shows the 16-bit sample
    // used exactly its own bytes.
    for (size_t k = 0; k < small.size(); ++k) EXPECT_EQ(narrow->data[k], small[k] * 256) << k;
}

// The file's 16-bit values are low byte first whatever the host's order; pinned by bytes,
// where a round trip through the writer would pass with both sides in the host's order.
TEST(LoaderSamples, SixteenBitValuesAreReadLowByteFirst) {
    XmSampleDesc s;
    s.sixteen_bit = true;
    // Read low byte first, these are the deltas 0x1234, 0xEDCC and 0x0080. They give 0x1234, then
    // 0x1234 + 0xEDCC = 0x10000, which wraps to 0, then 0x80. The fourth frame is padding.
    s.data = std::vector<uint8_t>{0x34, 0x12, 0xCC, 0xED, 0x80, 0x00};   // deltas
    s.length_bytes = 6;
    SongPtr song = load(sample_module({s}));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(frames_of(song->instruments[0].samples[0], 4), (std::vector<int16_t>{0x1234, 0, 0x80, 0}));
}

TEST(LoaderSamples, DataIsPaddedWithZeroFramesOnBothSides) {
    SongPtr song = load(sample_module({xm_sample_16bit({7, 7, 7})}));
    ASSERT_NE(song, nullptr);
    const Sample* s = song->instruments[0].samples[0];
    // Index -1 is valid: the data has a zero frame before frame 0 as well as the zero frames after
    // the last one.
    EXPECT_EQ(s->data[-1], 0);   // interpolation just below frame 0
    for (int k = 3; k < 3 + 8; ++k) EXPECT_EQ(s->data[k], 0);
}

TEST(LoaderSamples, LoopTypesAndGuardFrames) {
    const std::vector<int8_t> ramp = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    struct Case {
        const char* what;
        uint8_t type;
        bool sixteen;
        uint32_t loop_start_bytes, loop_length_bytes;
        uint8_t mode;
        uint32_t loop_start, loop_length;
        int32_t guard;   // value expected at loop_start + loop_length, in high bytes
    };
    // Type bits 0 and 1 pick the mode: 0 gives 1, 1 gives 2, and 2 or 3 give 4; the higher bits do
    // not change it. For 16-bit data the loop byte counts are halved into frames. A loop of zero
    // frames, including a one-byte 16-bit loop, becomes no loop over all 10 frames with a zero
    // guard.
    const Case cases[] = {
        {"no loop", 0, false, 2, 4, 1, 0, 10, 0},
        {"forward", 1, false, 2, 4, 2, 2, 4, 12},
        {"ping-pong", 2, false, 2, 4, 4, 2, 4, 15},
        {"both bits: ping-pong", 3, false, 2, 4, 4, 2, 4, 15},
        {"forward to the end", 1, false, 6, 4, 2, 6, 4, 16},
        {"ping-pong to the end", 2, false, 6, 4, 4, 6, 4, 19},
        {"loop length 0", 1, false, 3, 0, 1, 0, 10, 0},
        {"other type bits ignored", 0xE1, false, 2, 4, 2, 2, 4, 12},
        {"16-bit bytes to frames", 0x11, true, 4, 8, 2, 2, 4, 12},
        {"16-bit loop of 1 byte", 0x11, true, 4, 1, 1, 0, 10, 0},
    };
    for (const Case& c : cases) {
        XmSampleDesc s;
        if (c.sixteen) {
            std::vector<int16_t> wide(ramp.begin(), ramp.end());
            for (int16_t& v : wide) v = static_cast<int16_t>(v * 256);
            s = xm_sample_16bit(wide);
        } else {
            s = xm_sample_8bit(ramp);
        }
        s.type = c.type;
        s.loop_start_bytes = c.loop_start_bytes;
        s.loop_length_bytes = c.loop_length_bytes;
        SongPtr song = load(sample_module({s}));
        ASSERT_NE(song, nullptr) << c.what;
        const Sample* got = song->instruments[0].samples[0];
        EXPECT_EQ(got->length, 10u) << c.what;
        EXPECT_EQ(got->loop_mode, c.mode) << c.what;
        EXPECT_EQ(got->loop_start, c.loop_start) << c.what;
        EXPECT_EQ(got->loop_length, c.loop_length) << c.what;
        // The guard frame at the loop end copies the loop's first frame for a forward loop
        // (ramp[2] = 12 for frames 2 to 5) and its last frame for ping-pong (ramp[5] = 15).
        // "Forward to the end" puts ramp[6] = 16 into frame 10, just past the data.
        EXPECT_EQ(got->data[c.loop_start + c.loop_length], c.guard * 256) << c.what;
        // Every other frame of the ramp is unchanged; only the guard frame is written over.
        for (uint32_t k = 0; k < 10; ++k)
            if (k != c.loop_start + c.loop_length) {
                EXPECT_EQ(got->data[k], ramp[k] * 256) << c.what;
            }
    }
}

TEST(LoaderSamples, HeaderFieldsKeptAsStored) {
    XmSampleDesc s = xm_sample_8bit({1, 2});
    s.volume = 70;   // not clamped
    s.finetune = -128;
    s.panning = 255;
    s.relative_note = -12;
    SongPtr song = load(sample_module({s}));
    ASSERT_NE(song, nullptr);
    const Sample* got = song->instruments[0].samples[0];
    EXPECT_EQ(got->volume, 70);
    EXPECT_EQ(got->finetune, -128);
    EXPECT_EQ(got->panning, 255);
    EXPECT_EQ(got->relative_note, -12);
}

TEST(LoaderSamples, EmptySampleHasNoDataAndTakesNoBytes) {
    XmSampleDesc empty = xm_sample_16bit({});
    // Type 0x11 asks for a forward 16-bit loop, but a sample without data gets no buffer and
    // loop_mode_none. The next sample's data still reads correctly, so this sample consumed no
    // bytes.
    empty.type = 0x11;
    SongPtr song = load(sample_module({empty, xm_sample_8bit({3, 3})}));
    ASSERT_NE(song, nullptr);
    const Sample* got = song->instruments[0].samples[0];
    EXPECT_EQ(got->data, nullptr);
    EXPECT_EQ(got->length, 0u);
    EXPECT_EQ(got->bits, 16);   // the declared depth of a sample without data
    EXPECT_EQ(got->loop_mode, loop_mode_none);
    EXPECT_EQ(song->instruments[0].samples[1]->data[1], 3 * 256);
}

TEST(LoaderSamples, OddSixteenBitLengthLeavesTheLastByteInTheFile) {
    // 5 bytes declared: 2 frames (4 bytes) are read; the fifth byte is where the next
    // sample's data is read from.
    XmSampleDesc odd;
    odd.type = 0x10;
    odd.length_bytes = 5;
    odd.data = std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x07};
    XmSampleDesc next = xm_sample_8bit({1, 1});
    SongPtr song = load(sample_module({odd, next}));
    ASSERT_NE(song, nullptr);
    const Sample* a = song->instruments[0].samples[0];
    EXPECT_EQ(a->length, 2u);
    // The two deltas of 1 give frames 1 and 2; the third value is padding.
    EXPECT_EQ(frames_of(a, 3), (std::vector<int16_t>{1, 2, 0}));
    const Sample* b = song->instruments[0].samples[1];
    // The next sample's own deltas are 1 and 0, but its reading starts at the leftover 0x07, which
    // gives 7 and then 7 + 1 = 8.
    EXPECT_EQ(frames_of(b, 2), (std::vector<int16_t>{7 * 256, 8 * 256}));
}

// ---------------------------------------------------------------------------------------
// Sample load callback

struct CallbackRecord {
    // Each field copies one callback argument; zero_filled records whether the whole block arrived
    // cleared.
    int32_t byte_count, bits, instrument, sample;
    bool zero_filled;
};
// Global because the callback is a plain function pointer. Each test that uses it clears it first.
std::vector<CallbackRecord> callback_calls;

// Checks that the block the loader hands over is zeroed, then fills it with plain values in place
// of the deltas the file holds.
void recording_callback(void* destination, int32_t byte_count, int32_t bits, int32_t instrument_index,
                        int32_t sample_index) {
    auto* bytes = static_cast<uint8_t*>(destination);
    // The block is length x 2 + 16 bytes; for 16-bit samples that is byte_count + 16.
    int32_t block = bits == 8 ? byte_count * 2 + 16 : byte_count + 16;
    bool zero = true;
    for (int32_t i = 0; i < block; ++i) zero = zero && bytes[i] == 0;
    callback_calls.push_back({byte_count, bits, instrument_index, sample_index, zero});
    // Plain PCM: byte k (8-bit) or frame k (16-bit) = k + 1.
    if (bits == 8) {
        for (int32_t k = 0; k < byte_count; ++k) bytes[k] = static_cast<uint8_t>(k + 1);
    } else {
        // byte_count counts bytes for 16-bit samples as well, so there are byte_count / 2 frames,
        // each written low byte first.
        for (int32_t k = 0; k < byte_count / 2; ++k) {
            bytes[2 * k] = static_cast<uint8_t>(k + 1);
            bytes[2 * k + 1] = 0;
        }
    }
}

TEST(LoaderCallback, SuppliesPlainDataAndTheModuleBytesAreSkipped) {
    // callback_calls is shared across tests, so it must start empty here.
    callback_calls.clear();
    XmModuleDesc m = one_pattern_module();
    XmInstrumentDesc first;
    first.samples = {xm_sample_8bit({50, 50, 50}), xm_sample_8bit({}), xm_sample_16bit({9, 9, 9, 9})};
    first.samples[2].loop = XmLoop::forward;
    first.samples[2].loop_start = 1;
    first.samples[2].loop_length = 2;
    m.instruments = {first, XmInstrumentDesc{}, xm_instrument(xm_sample_8bit({60, 60}))};
    SongPtr song = load(m, recording_callback);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->sample_load_callback, &recording_callback);
    ASSERT_EQ(callback_calls.size(), 3u);   // not for the empty sample
    struct Want {
        int32_t byte_count, bits, instrument, sample;
    };
    // The byte counts are 3 for the 3-frame 8-bit sample and 8 for the 4-frame 16-bit one. Indices
    // start at zero, and since instrument 1 has no samples, no call names it.
    const Want want[] = {{3, 8, 0, 0}, {8, 16, 0, 2}, {2, 8, 2, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(callback_calls[i].byte_count, want[i].byte_count) << i;
        EXPECT_EQ(callback_calls[i].bits, want[i].bits) << i;
        EXPECT_EQ(callback_calls[i].instrument, want[i].instrument) << i;
        EXPECT_EQ(callback_calls[i].sample, want[i].sample) << i;
        EXPECT_TRUE(callback_calls[i].zero_filled) << i;
    }
    // No delta decoding; 8-bit values still become high bytes; the guard frame is written.
    const Instrument& ins = song->instruments[0];
    // The callback wrote 1, 2, 3, which become 256, 512, 768 with no delta sum; the fourth frame
    // is padding.
    EXPECT_EQ(frames_of(ins.samples[0], 4), (std::vector<int16_t>{256, 512, 768, 0}));
    EXPECT_EQ(ins.samples[0]->bits, 16);
    // The callback gives frames 1 to 4. The forward loop from frame 1 with length 2 ends at frame
    // 3, and the guard overwrites frame 3 with frame 1's value, 2.
    EXPECT_EQ(frames_of(ins.samples[2], 5), (std::vector<int16_t>{1, 2, 3, 2, 0}));
    // The instrument after the skipped bytes is in place.
    EXPECT_EQ(song->instruments[2].sample_count, 1);
    EXPECT_EQ(frames_of(song->instruments[2].samples[0], 2), (std::vector<int16_t>{256, 512}));
}

// ---------------------------------------------------------------------------------------
// Files that end early

XmModuleDesc rich_module() {
    // Builds a 4-channel module with two patterns and two instruments. The first holds a looped
    // 8-bit sample with a volume envelope and fadeout. The second holds a ping-pong 16-bit sample
    // plus an 8-bit one. The truncation, round-trip and error tests all use it.
    XmModuleDesc m;
    m.name = "rich";
    m.channels = 4;
    m.orders = {0, 1, 0};
    m.patterns = {xm_pattern_from_text(4, {"C-4 01 40 A01 | D-4 02 .. ... | === .. .. ... | ... .. .. F06",
                                           "... .. 30 ... | ... .. .. E61 | C-5 01 .. 908 | ... .. .. ..."},
                                       16),
                  xm_pattern_from_text(4, {"G-3 02 .. ..."}, 8)};
    XmInstrumentDesc a = xm_instrument(xm_sample_8bit({0, 20, 40, 60, 40, 20, 0, -20, -40, -60},
                                                      XmLoop::forward, 2, 6));
    a.volume_envelope = xm_envelope({{0, 64}, {8, 32}, {16, 0}}, 1);
    a.fadeout = 300;
    XmInstrumentDesc b = xm_instrument(xm_sample_16bit({100, -100, 200, -200, 300, -300, 400, -400},
                                                       XmLoop::pingpong, 1, 5));
    b.samples.push_back(xm_sample_8bit({1, 2, 3, 4, 5, 6}));
    b.sample_map.fill(1);
    b.vibrato_depth = 8;
    b.vibrato_rate = 3;
    m.instruments = {a, b};
    return m;
}

TEST(LoaderTruncated, EveryCutLoadsOnceTheChannelCountIsIn) {
    std::vector<uint8_t> full = xm_write(rich_module());
    SongPtr whole = load(full);
    ASSERT_NE(whole, nullptr);
    // Every prefix from 17 bytes on is tried. The full module loading first shows that each
    // failure comes from the cut.
    for (size_t size = 17; size < full.size(); ++size) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
        SongPtr song = load(cut);
        // The rest reads as zeros; before the channel count's low byte (offset 68) that is
        // 0 channels, which is refused.
        EXPECT_EQ(song != nullptr, size > 68) << size;
        // A cut file that loads must report ended_early. One that is refused must blame the zero
        // channel count and no later field.
        if (song) EXPECT_TRUE(last_load.ended_early) << "a cut at " << size << " went unnoticed";
        else EXPECT_EQ(last_load.result.reason, SongLoadError::channel_count) << size;
    }
    // The full bytes load with ended_early clear, so the flag reflects this load rather than the
    // last cut.
    EXPECT_NE(load(full), nullptr);
    EXPECT_FALSE(last_load.ended_early);
}

TEST(LoaderTruncated, CutInsideSampleDataRepeatsTheLastValue) {
    struct Case {
        const char* what;
        XmSampleDesc sample;
        size_t bytes_kept;
        std::vector<int16_t> head;   // frames expected first; the rest repeats the last one
    };
    std::vector<int16_t> long_wide(1000, 0);
    long_wide[0] = 300;
    long_wide[1] = 300 + 0x1234;   // a delta of 0x1234
    // Keeping 3 bytes of the 8-bit ramp gives 2560, 5120, 7680, and every later frame repeats
    // 7680. With no bytes left, every frame is 0.
    const Case cases[] = {
        {"8-bit", xm_sample_8bit({10, 20, 30, 40, 50, 60}), 3, {2560, 5120, 7680}},
        {"8-bit, nothing left", xm_sample_8bit({10, 20}), 0, {0}},
        {"16-bit, whole frames", xm_sample_16bit(long_wide), 4, {300, 300 + 0x1234}},
        // Half a frame: its low byte is a delta of 0x34 on top of 300.
        {"16-bit, half a frame", xm_sample_16bit(long_wide), 3, {300, 300 + 0x34}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = xm_write(sample_module({c.sample}));
        // The sample data is the last thing in this file. Removing its byte count from the end and
        // adding back bytes_kept leaves exactly that many data bytes.
        size_t data_bytes = c.sample.frames.size() * (c.sample.sixteen_bit ? 2 : 1);
        bytes.resize(bytes.size() - data_bytes + c.bytes_kept);
        SongPtr song = load(bytes);
        ASSERT_NE(song, nullptr) << c.what;
        const Sample* s = song->instruments[0].samples[0];
        // The length comes from the sample header, not from how many bytes remain.
        ASSERT_EQ(s->length, c.sample.frames.size()) << c.what;
        for (uint32_t k = 0; k < s->length; ++k) {
            int16_t want = k < c.head.size() ? c.head[k] : c.head.back();
            ASSERT_EQ(s->data[k], want) << c.what << " frame " << k;
        }
        EXPECT_EQ(s->data[s->length], 0) << c.what;   // the spare frames stay silent
    }
}

TEST(LoaderTruncated, CutInsidePatternCellsLeavesEmptyCells) {
    XmModuleDesc m = one_pattern_module(1);
    m.patterns[0] = xm_pattern_from_text(1, {"C-4 01 .. ...", "D-4 01 .. ...", "E-4 01 .. ..."}, 3);
    std::vector<uint8_t> bytes = xm_write(m);
    bytes.resize(bytes.size() - 4);   // the third cell is 0x83 note instrument: cut into the second
    SongPtr song = load(bytes);
    ASSERT_NE(song, nullptr);
    const PatternCell* c = song->patterns[0].cells;
    // The second cell keeps its note, and its missing instrument byte reads as 0. The third cell,
    // cut away entirely, is empty.
    EXPECT_EQ(c[0].note, xm_note("C-4"));
    EXPECT_EQ(c[1].note, xm_note("D-4"));
    EXPECT_EQ(c[1].instrument, 0);
    EXPECT_EQ(c[2].note, 0);
}

// ---------------------------------------------------------------------------------------
// Limits decided at load time

TEST(LoaderLimits, ChannelCountAndSongLength) {
    struct Case {
        const char* what;
        uint16_t channels;
        uint16_t song_length;
        bool loads;
        int16_t stored_length;
    };
    // 1 to 32 channels and up to 256 orders load. A song length of 0 is stored as 1, so order 0
    // still plays.
    const Case cases[] = {
        {"1 channel", 1, 1, true, 1},
        {"32 channels", 32, 1, true, 1},
        {"0 channels", 0, 1, false, 0},
        {"33 channels", 33, 1, false, 0},
        {"65535 channels", 65535, 1, false, 0},
        {"256 orders", 4, 256, true, 256},
        {"257 orders", 4, 257, false, 0},
        {"65535 orders", 4, 65535, false, 0},
        {"0 orders plays order 0", 4, 0, true, 1},
    };
    for (const Case& c : cases) {
        XmModuleDesc m = one_pattern_module(4);
        m.channel_count = c.channels;
        m.song_length = c.song_length;
        // Order 0 names pattern 3, which the file lacks. Slots 0 to 3 exist, and the check below
        // must find cells for it.
        m.orders = {3};
        SongPtr song = load(m);
        ASSERT_EQ(song != nullptr, c.loads) << c.what;
        if (!song) continue;
        EXPECT_EQ(song->song_length, c.stored_length) << c.what;
        EXPECT_EQ(song->channel_count, c.channels) << c.what;
        // Every order the clock can reach names an existing pattern.
        for (int i = 0; i < song->song_length; ++i) {
            ASSERT_LT(song->order_table[i], song->pattern_slots) << c.what;
            EXPECT_NE(song->patterns[song->order_table[i]].cells, nullptr) << c.what;
        }
    }
}

TEST(LoaderLimits, RestartPositionAndTempo) {
    struct Case {
        uint16_t restart, bpm;
        int16_t stored_restart, stored_bpm;
    };
    // A restart position at or past the 3-entry song length becomes 0. A tempo of 0, or one with
    // the top bit set, becomes 125, while 1 and 32767 are kept.
    const Case cases[] = {
        {0, 125, 0, 125},      {2, 1, 2, 1},          {3, 32767, 0, 32767},
        {200, 0, 0, 125},      {0x8000, 0x8000, 0, 125}, {0xFFFF, 0xFFFF, 0, 125},
    };
    for (const Case& c : cases) {
        XmModuleDesc m = one_pattern_module();
        m.orders = {0, 0, 0};
        m.restart = c.restart;
        m.bpm = c.bpm;
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->restart_position, c.stored_restart) << c.restart;
        EXPECT_EQ(song->default_bpm, c.stored_bpm) << c.bpm;
    }
}

TEST(LoaderLimits, EnvelopeCountsAndIndices) {
    struct Case {
        const char* what;
        uint8_t count, flags, sustain, loop_start, loop_end;
        uint8_t stored_count, stored_flags;
    };
    // Point counts above 12 are cut to 12. A sustain point at or past the count clears the 2 bit
    // (3 becomes 1, 7 becomes 5). A loop start or end at or past the count clears the 4 bit (5
    // becomes 1). A loop start after its end is kept, and unknown bits survive (0xF9).
    const Case cases[] = {
        {"valid", 12, 7, 11, 0, 11, 12, 7},
        {"13 points", 13, 1, 0, 0, 0, 12, 1},
        {"255 points", 255, 7, 3, 1, 5, 12, 7},
        {"sustain at count", 4, 3, 4, 0, 0, 4, 1},
        {"sustain far out", 4, 7, 200, 0, 3, 4, 5},
        {"loop start at count", 4, 5, 0, 4, 3, 4, 1},
        {"loop end at count", 4, 5, 0, 0, 4, 4, 1},
        {"loop start after end", 4, 5, 0, 3, 1, 4, 5},
        {"other bits kept", 4, 0xF9, 0, 0, 0, 4, 0xF9},
    };
    for (const Case& c : cases) {
        XmModuleDesc m = one_pattern_module();
        XmInstrumentDesc ins = xm_instrument(xm_sample_8bit({1}));
        XmEnvelopeDesc env;
        for (int k = 0; k < 12; ++k) env.points.push_back({uint16_t(k * 4), uint16_t(64 - k)});
        env.point_count = c.count;
        env.flags = c.flags;
        env.sustain_point = c.sustain;
        env.loop_start = c.loop_start;
        env.loop_end = c.loop_end;
        ins.volume_envelope = env;
        ins.panning_envelope = env;
        m.instruments = {ins};
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr) << c.what;
        const Instrument& got = song->instruments[0];
        EXPECT_EQ(got.volume_envelope.point_count, c.stored_count) << c.what;
        EXPECT_EQ(got.volume_envelope.flags, c.stored_flags) << c.what;
        EXPECT_EQ(got.panning_envelope.point_count, c.stored_count) << c.what;
        EXPECT_EQ(got.panning_envelope.flags, c.stored_flags) << c.what;
        EXPECT_EQ(got.volume_envelope.sustain_point, c.sustain) << c.what;   // indices kept as read
        EXPECT_EQ(got.volume_envelope.points[12].tick, 0) << c.what;      // slots beyond 12 stay zero
    }
}

TEST(LoaderLimits, LoopEndBeyondTheSample) {
    struct Case {
        const char* what;
        uint8_t type;
        uint32_t loop_start_bytes, loop_length_bytes;
        uint8_t mode;
        uint32_t loop_start, loop_length;
    };
    // An 8-frame 8-bit sample: data holds 16 frames, so a loop may end at frame 14 at most.
    const Case cases[] = {
        {"ends at the sample end", 1, 2, 6, 2, 2, 6},
        {"ends 6 frames beyond", 1, 2, 12, 2, 2, 12},
        {"ends 7 frames beyond: cut", 1, 2, 13, 2, 2, 6},
        {"huge length: cut", 2, 3, 0xFFFFFFFF, 4, 3, 5},
        {"start beyond the end: no loop", 1, 9, 10, 1, 0, 8},
        {"start and length overflow", 1, 0xFFFFFFF0, 0x20, 1, 0, 8},
    };
    // A start of 2 with length 13 ends at 15, past frame 14, so the length is cut to 6 and the
    // loop ends at the sample end. The ping-pong from 3 with a huge length likewise gets 5. A
    // start past the 8 frames, or one whose sum with the length wraps, gives no loop over all 8
    // frames.
    for (const Case& c : cases) {
        XmSampleDesc s = xm_sample_8bit({1, 2, 3, 4, 5, 6, 7, 8});
        s.type = c.type;
        s.loop_start_bytes = c.loop_start_bytes;
        s.loop_length_bytes = c.loop_length_bytes;
        SongPtr song = load(sample_module({s}));
        ASSERT_NE(song, nullptr) << c.what;
        const Sample* got = song->instruments[0].samples[0];
        EXPECT_EQ(got->loop_mode, c.mode) << c.what;
        EXPECT_EQ(got->loop_start, c.loop_start) << c.what;
        EXPECT_EQ(got->loop_length, c.loop_length) << c.what;
    }
}

TEST(LoaderLimits, MemoryBudgetRefusesHostileSizes) {
    struct Case {
        const char* what;
        XmModuleDesc module;
    };
    std::vector<Case> cases;
    {
        XmModuleDesc m = one_pattern_module(32);
        XmPatternDesc huge;
        huge.rows = 65535;
        huge.packed_size = 0;
        // 200 x 65535 x 32 x 5 comes to 2,097,120,000 bytes of cells, far over the budget.
        m.patterns.assign(200, huge);   // 200 x 65535 rows x 32 channels x 5 bytes
        cases.push_back({"many long patterns", m});
    }
    {
        XmSampleDesc s;
        s.length_bytes = 0xFFFFFFFF;
        cases.push_back({"4 GB sample", sample_module({s})});
    }
    {
        XmSampleDesc s;
        s.type = 0x10;
        s.length_bytes = 0xFFFFFFFF;
        cases.push_back({"2 G frames of 16 bits", sample_module({s})});
    }
    {
        XmSampleDesc s;
        s.length_bytes = 100u << 20;   // 100 M frames: 200 MB each
        // Each sample alone, about 200 MiB, is under the 256 MiB named in the error text; only
        // their sum exceeds it. The budget therefore counts across the whole module.
        cases.push_back({"two samples over the budget together", sample_module({s, s})});
    }
    for (const Case& c : cases) EXPECT_EQ(load(c.module), nullptr) << c.what;

    // A large but plausible module still loads.
    XmSampleDesc s;
    // 4 Mi frames need about 8 MiB as 16-bit frames, well inside the budget.
    s.length_bytes = 4u << 20;
    SongPtr song = load(sample_module({s}));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 4u << 20);
}

TEST(LoaderLimits, PatternWithoutRowsStillHasARowOfCells) {
    XmModuleDesc m = one_pattern_module(3);
    XmPatternDesc empty;
    empty.rows = 0;
    m.patterns = {empty};
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    // row_count stays 0 as read, yet one row of cells (3 here) is allocated, so code that reads
    // row 0 finds empty cells.
    EXPECT_EQ(song->patterns[0].row_count, 0);
    ASSERT_NE(song->patterns[0].cells, nullptr);
    EXPECT_EQ(song->patterns[0].cells[2].note, 0);
}

TEST(LoaderLimits, NegativeInstrumentCountMeansNone) {
    XmModuleDesc m = one_pattern_module();
    // 0x8001 read as a signed 16-bit count is negative. The loader treats it as no instruments and
    // allocates none.
    m.instrument_count = 0x8001;
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instrument_count, 0);
    EXPECT_EQ(song->instruments, nullptr);
}

// ---------------------------------------------------------------------------------------
// Round trip and release

TEST(LoaderRoundTrip, WhatTheWriterWritesIsReadBack) {
    XmModuleDesc m = rich_module();
    // Both cell encodings are written and read back field by field, so the writer and the loader
    // must agree on every field they share.
    for (bool packed : {true, false}) {
        m.packed = packed;
        SongPtr song = load(m);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->channel_count, m.channels);
        EXPECT_EQ(song->song_length, static_cast<int16_t>(m.orders.size()));
        EXPECT_EQ(song->pattern_slots, 2);
        for (size_t p = 0; p < m.patterns.size(); ++p) {
            const XmPatternDesc& want = m.patterns[p];
            const Pattern& got = song->patterns[p];
            ASSERT_EQ(got.row_count, want.rows);
            for (size_t i = 0; i < want.cells.size(); ++i) {
                const XmCell& w = want.cells[i];
                const PatternCell& g = got.cells[i];
                // The loader stores key-off 97 as 255; every other note comes back as written.
                EXPECT_EQ(g.note, w.note == 97 ? 255 : w.note) << p << ":" << i;
                EXPECT_EQ(g.instrument, w.instrument) << p << ":" << i;
                EXPECT_EQ(g.volume_column, w.volume) << p << ":" << i;
                EXPECT_EQ(g.effect, w.effect) << p << ":" << i;
                EXPECT_EQ(g.effect_param, w.param) << p << ":" << i;
            }
        }
        ASSERT_EQ(song->instrument_count, 2);
        for (size_t i = 0; i < m.instruments.size(); ++i) {
            const XmInstrumentDesc& want = m.instruments[i];
            const Instrument& got = song->instruments[i];
            ASSERT_EQ(got.sample_count, static_cast<int32_t>(want.samples.size()));
            EXPECT_EQ(std::memcmp(got.sample_map, want.sample_map.data(), 96), 0);
            EXPECT_EQ(got.volume_envelope.point_count, want.volume_envelope.points.size());
            for (size_t k = 0; k < want.volume_envelope.points.size(); ++k) {
                EXPECT_EQ(got.volume_envelope.points[k].tick, want.volume_envelope.points[k].tick);
                EXPECT_EQ(got.volume_envelope.points[k].value, want.volume_envelope.points[k].value);
            }
            // The fadeout comes back doubled and wrapped to 16 bits, as in the fadeout test.
            EXPECT_EQ(got.fadeout, static_cast<uint16_t>(want.fadeout * 2));
            EXPECT_EQ(got.auto_vibrato_depth, want.vibrato_depth);
            EXPECT_EQ(got.auto_vibrato_rate, want.vibrato_rate);
            for (size_t j = 0; j < want.samples.size(); ++j) {
                const XmSampleDesc& ws = want.samples[j];
                const Sample* gs = got.samples[j];
                ASSERT_EQ(gs->length, ws.frames.size());
                // Loop modes 1, 2 and 4 stand for none, forward and ping-pong.
                EXPECT_EQ(gs->loop_mode, ws.loop == XmLoop::none ? 1 : ws.loop == XmLoop::forward ? 2 : 4);
                if (ws.loop != XmLoop::none) {
                    EXPECT_EQ(gs->loop_start, ws.loop_start);
                    EXPECT_EQ(gs->loop_length, ws.loop_length);
                }
                // 8-bit frames come back as high bytes, so they are compared times 256.
                int scale = ws.sixteen_bit ? 1 : 256;
                for (size_t k = 0; k < ws.frames.size(); ++k) {
                    // The loader overwrites the guard frame at the loop end, so that frame is left
                    // out of the comparison.
                    if (ws.loop != XmLoop::none && k == ws.loop_start + ws.loop_length) continue;
                    EXPECT_EQ(gs->data[k], ws.frames[k] * scale) << i << "/" << j << "/" << k;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Why a load failed, and the names kept for display

TEST(LoaderErrors, EachRefusalSaysWhy) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        SongLoadError error;
        const char* text;
    };
    XmModuleDesc wrong_signature = one_pattern_module();
    wrong_signature.signature = "Extended module: ";
    XmModuleDesc wide = one_pattern_module();
    wide.channel_count = 64;
    XmModuleDesc silent = one_pattern_module();
    silent.channel_count = 0;
    XmModuleDesc long_list = one_pattern_module();
    long_list.song_length = 300;
    XmModuleDesc crowded = rich_module();
    crowded.instruments[1].samples.assign(17, xm_sample_8bit({1}));
    XmSampleDesc huge;
    huge.length_bytes = 0xFFFFFFF0;
    // The older layouts (instruments first, one-byte row counts) and any other number.
    XmModuleDesc v102 = one_pattern_module(), v103 = one_pattern_module(), v105 = one_pattern_module();
    v102.version = 0x0102;
    v103.version = 0x0103;
    v105.version = 0x0105;
    // Each refusal gets its own SongLoadError and a text naming the offending number. Instruments
    // in the text are counted from 1, so the second instrument appears as instrument 2.
    const Case cases[] = {
        {"version 1.02", xm_write(v102), SongLoadError::version, "XM version 1.02 is not read (this player reads 1.04)"},
        {"version 1.03", xm_write(v103), SongLoadError::version, "XM version 1.03 is not read (this player reads 1.04)"},
        {"version 1.05", xm_write(v105), SongLoadError::version, "XM version 1.05 is not read (this player reads 1.04)"},
        {"signature", xm_write(wrong_signature), SongLoadError::not_xm, "not an XM module"},
        {"short file", {'E', 'x', 't'}, SongLoadError::not_xm, "not an XM module"},
        {"64 channels", xm_write(wide), SongLoadError::channel_count, "64 channels (this player plays 1 to 32)"},
        {"0 channels", xm_write(silent), SongLoadError::channel_count, "0 channels (this player plays 1 to 32)"},
        {"300 orders", xm_write(long_list), SongLoadError::song_length, "300 orders (this player plays at most 256)"},
        {"17 samples", xm_write(crowded), SongLoadError::sample_count, "instrument 2 has 17 samples (at most 16)"},
        {"4 GB sample", xm_write(sample_module({huge})), SongLoadError::too_large,
         "would need more than 256 MiB of memory (no real module does)"},
    };
    // A refused load returns no song but still fills in both the reason and the text.
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes), nullptr) << c.what;
        EXPECT_EQ(last_load.result.reason, c.error) << c.what;
        EXPECT_STREQ(last_load.result.text, c.text) << c.what;
    }

    // A success clears the reason.
    EXPECT_NE(load(rich_module()), nullptr);
    EXPECT_EQ(last_load.result.reason, SongLoadError::none);
    EXPECT_STREQ(last_load.result.text, "");

    // A host that cannot open the name: with the C library's reason, or without one.
    memory_stream_install();
    last_load = song_load_with(memory_stream_table(), "not-registered.xm", nullptr);
    EXPECT_EQ(last_load.song, nullptr);
    EXPECT_EQ(last_load.result.reason, SongLoadError::cannot_open);
    EXPECT_STREQ(last_load.result.text, "cannot open");
    // A real path goes through the C library, whose reason is appended to the text. The memory
    // table above gives no reason, so its text is plain.
    last_load = song_load_file("/nonexistent-folder/song.xm");
    EXPECT_EQ(last_load.song, nullptr);
    EXPECT_EQ(last_load.result.reason, SongLoadError::cannot_open);
    EXPECT_STREQ(last_load.result.text, "cannot open: No such file or directory");
}

TEST(LoaderErrors, LoadsOnTwoThreadsEachGetTheirOwnResult) {
    // Each thread loads through its own memory stream; no load may see the other's reason
    // or flag.
    const std::vector<uint8_t> good = xm_write(rich_module());
    // 200 bytes of the rich module load with ended_early set and no error; the wide module is
    // refused for its channel count. Each thread repeats its load 200 times and counts every
    // result that differs from its own expected one.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    XmModuleDesc wide_desc = one_pattern_module();
    wide_desc.channel_count = 64;
    const std::vector<uint8_t> wide = xm_write(wide_desc);
    struct Run {
        const std::vector<uint8_t>* bytes;
        SongLoadError reason;
        const char* text;
        bool ended_early;
        int mismatches;
    } runs[] = {{&cut, SongLoadError::none, "", true, 0},
                {&wide, SongLoadError::channel_count, "64 channels (this player plays 1 to 32)", false, 0}};
    auto work = [](Run* run) {
        MemoryCursor start{run->bytes->data(), static_cast<int64_t>(run->bytes->size()), 0};
        for (int i = 0; i < 200; ++i) {
            const SongLoad load = song_load_with(memory_stream_callbacks(start), "", nullptr);
            if (load.result.reason != run->reason || std::strcmp(load.result.text, run->text) != 0 ||
                load.ended_early != run->ended_early || (load.song != nullptr) != (run->reason == SongLoadError::none))
                ++run->mismatches;
            song_release(load.song);
        }
    };
    // Running both loads at once would reveal any reason, text or flag kept in shared state and
    // overwritten by the other thread.
    std::thread first(work, &runs[0]), second(work, &runs[1]);
    first.join();
    second.join();
    EXPECT_EQ(runs[0].mismatches, 0);
    EXPECT_EQ(runs[1].mismatches, 0);
}

TEST(LoaderErrors, TheHostsReasonForAFailedOpenReachesTheText) {
    // Through the table's context...
    struct Refusal {
        const char* why;
    } refusal{"the host's own words"};
    // Open always refuses and the other operations are stubs. The last entry returns the text held
    // in the context, which the loader appends after "cannot open: ".
    const StreamCallbacks refusing{&refusal,
                                   [](void*, const char*) -> void* { return nullptr; },
                                   [](void*, void*) { return 0; },
                                   [](void*, void*, int32_t, void*) -> int32_t { return 0; },
                                   [](void*, void*, int32_t, int8_t) { return 0; },
                                   [](void*, void*) -> int32_t { return 0; },
                                   [](void* context) { return static_cast<Refusal*>(context)->why; }};
    const SongLoad load = song_load_with(refusing, "song.xm", nullptr);
    EXPECT_EQ(load.song, nullptr);
    EXPECT_EQ(load.result.reason, SongLoadError::cannot_open);
    EXPECT_STREQ(load.result.text, "cannot open: the host's own words");

    // ...and through the six operations, from the slideshow's file host or any host that
    // says why before it refuses; a later open that gives no reason has none.
    stream_set_callbacks(host_open, host_close, host_read, host_seek, host_tell);
    EXPECT_EQ(song_load("/nonexistent-folder/song.xm", nullptr), nullptr);
    EXPECT_EQ(song_load_result().reason, SongLoadError::cannot_open);
    EXPECT_STREQ(song_load_error_text(), "cannot open: No such file or directory");
    // An open that records its reason with stream_set_open_failure before refusing gets that
    // reason in the text.
    stream_set_callbacks(
        [](const char*) -> void* {
            stream_set_open_failure("busy");
            return nullptr;
        },
        host_close, host_read, host_seek, host_tell);
    EXPECT_EQ(song_load("any", nullptr), nullptr);
    EXPECT_STREQ(song_load_error_text(), "cannot open: busy");
    // This open gives no reason, and the "busy" from the previous open must not carry over.
    stream_set_callbacks([](const char*) -> void* { return nullptr; }, host_close, host_read, host_seek, host_tell);
    EXPECT_EQ(song_load("any", nullptr), nullptr);
    EXPECT_STREQ(song_load_error_text(), "cannot open");
    // Clears the global callbacks so that later song_load calls in the same process do not go
    // through these hosts.
    stream_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(LoaderErrors, OnlyRegularFilesAreOpened) {
    // A FIFO would hold the open until someone writes to it: it must be refused unopened.
    const std::string dir = ::testing::TempDir() + "loader_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string fifo = dir + "/song.xm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string name;
        const char* text;
    } cases[] = {{fifo, "cannot open: not a regular file"}, {dir, "cannot open: is a folder"},
                 {"/dev/zero", "cannot open: not a regular file"}};
    // A FIFO and a device are reported as not regular files and a folder as a folder, all with
    // cannot_open.
    for (const auto& c : cases) {
        last_load = song_load_file(c.name.c_str());
        EXPECT_EQ(last_load.song, nullptr) << c.name;
        EXPECT_EQ(last_load.result.reason, SongLoadError::cannot_open) << c.name;
        EXPECT_STREQ(last_load.result.text, c.text) << c.name;
    }
    // The FIFO is removed before its folder, because rmdir needs the folder to be empty.
    std::remove(fifo.c_str());
    rmdir(dir.c_str());
}

TEST(LoaderNames, KeptAsTheFileHasThem) {
    XmModuleDesc m = rich_module();
    m.name = "exactly twenty chars";   // fills the field: no terminating zero in the file
    m.tracker_name = "Tracker";
    // 22 characters fill the instrument name field and are kept whole.
    m.instruments[0].name = "twenty-two characters!";
    m.instruments[1].name = "pad";
    // The sample name field holds 22 bytes, so the stored name is the first 22 characters: "a name
    // longer than the".
    m.instruments[1].samples[0].name = "a name longer than the field holds";
    // An embedded zero ends the name, so only "cut" is kept.
    m.instruments[1].samples[1].name = std::string("cut\0here", 8);
    SongPtr song = load(m);
    ASSERT_NE(song, nullptr);
    // Twenty characters fill the song name field with no terminating zero, yet the stored name
    // must still end right after them.
    EXPECT_STREQ(song->name, "exactly twenty chars");
    EXPECT_STREQ(song->tracker_name, "Tracker");
    EXPECT_STREQ(song->instruments[0].name, "twenty-two characters!");
    EXPECT_STREQ(song->instruments[1].name, "pad");
    EXPECT_STREQ(song->instruments[1].samples[0]->name, "a name longer than the");
    EXPECT_STREQ(song->instruments[1].samples[1]->name, "cut");
    EXPECT_STREQ(song->instruments[0].samples[0]->name, "");
    // The depth as declared, and the patterns the file holds beside the slots.
    EXPECT_EQ(song->instruments[1].samples[0]->file_bits, 16);
    EXPECT_EQ(song->instruments[1].samples[1]->file_bits, 8);
    EXPECT_EQ(song->instruments[1].samples[1]->bits, 16);
    // With order 5 reachable there are 6 slots, but file_pattern_count still reports the 2
    // patterns the file holds.
    m.orders = {0, 1, 5};
    song = load(m);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->file_pattern_count, 2);
    EXPECT_EQ(song->pattern_slots, 6);
}

// song_free reports false when it is given no song.
TEST(LoaderRelease, FreeOfNullIsFalse) { EXPECT_FALSE(song_free(nullptr)); }

TEST(LoaderRelease, FailedLoadsReleaseWhatTheyBuilt) {
    // Under the leak checker: an instrument with 17 samples after others with data.
    XmModuleDesc m = rich_module();
    XmInstrumentDesc bad;
    bad.samples.assign(17, xm_sample_8bit({1, 2}));
    m.instruments.push_back(bad);
    // This refusal comes after instruments 0 and 1 and their sample data already exist, so
    // everything built so far must be released.
    EXPECT_EQ(load(m), nullptr);
    XmSampleDesc huge;
    huge.length_bytes = 0xFFFFFFF0;
    // The same case again, this time failing on a sample too large for the memory budget.
    m.instruments.back() = xm_instrument(huge);
    EXPECT_EQ(load(m), nullptr);
}

}  // namespace
