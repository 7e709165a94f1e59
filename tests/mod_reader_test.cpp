// MOD files read as their XM conversion: one row per conversion rule (what the Song holds,
// or why the file is refused), and a MOD that renders as the XM written from its converted
// cells, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/block.h"
#include "audio/renderer.h"
#include "support/memory_stream.h"
#include "writer/mod_writer.h"
#include "writer/xm_writer.h"

namespace {

// Holds one loaded Song and hands it to song_release when the scope ends. The song is freed this
// way even when an ASSERT leaves the scope early.
struct SongHolder {
    Song* song = nullptr;
    ~SongHolder() { song_release(song); }
};

// The loop start and length are counted in two-byte words, as converted() shows by doubling them.
// The default loop length of 1 word gives a sample with no loop.
ModSampleDesc sample(std::vector<int8_t> data, uint16_t loop_start = 0, uint16_t loop_length = 1) {
    ModSampleDesc s;
    s.data = std::move(data);
    s.loop_start = loop_start;
    s.loop_length = loop_length;
    return s;
}

// Four channels, one pattern, one short sample: each row changes what it tests.
ModModuleDesc base_module() {
    ModModuleDesc m;
    m.title = "mod test";
    m.patterns.resize(1);
    // The cells are stored row by row: 64 rows of 4 channels, so a cell's index is row * 4 +
    // channel.
    m.patterns[0].cells.resize(64 * 4);
    // Row 0, channel 0 keeps this cell in every case. "F00 and 8xx unchanged" checks that the cell
    // is untouched, and "cut in the patterns" reads its period back as note 49.
    m.patterns[0].cells[0] = {428, 1, 0xC, 0x20};
    m.samples = {sample({1, 2, 3, 4, 5, 6, 7, 8})};
    return m;
}

// Instruments are indexed from 0, so instrument 0 holds the file's first sample. Each instrument's
// sample 0 is the one taken from the MOD.
const Sample& sample_of(const Song& song, int instrument) { return *song.instruments[instrument].samples[0]; }

const PatternCell& cell(const Song& song, int pattern, int row, int channel) {
    // The Song's cells are row-major too. With 4 channels, row 1 of channel 0 is index 4.
    return song.patterns[pattern].cells[row * song.channel_count + channel];
}

ModModuleDesc with_tag(const char* tag, int channels) {
    // The channel count written can disagree with the tag. "0CHN" is written with 4 channels, yet
    // the refusal reports 0, so the reader takes the count from the tag.
    ModModuleDesc m = base_module();
    m.tag = tag;
    m.channels = channels;
    return m;
}

// A cell of the base module's pattern 0, row 1, channel 0.
ModModuleDesc with_cell(ModCell c) {
    ModModuleDesc m = base_module();
    // Index 4 is row 1 of channel 0 in the four-channel pattern, which is the cell that
    // expect_cell reads.
    m.patterns[0].cells[4] = c;
    return m;
}

ModModuleDesc with_sample(ModSampleDesc s) {
    ModModuleDesc m = base_module();
    m.samples = {s};
    return m;
}

ModModuleDesc with_orders(std::vector<uint8_t> orders, std::optional<uint8_t> length = {}, uint8_t restart = 0) {
    // When a length is given, it is written in place of one matching the order list. This lets a
    // case write 0, 129, or 2 with more orders behind it. The restart byte is written as given.
    ModModuleDesc m = base_module();
    m.orders = std::move(orders);
    m.song_length = length;
    m.restart = restart;
    return m;
}

// The 1080 tag of a 15-sample MOD lies inside its first pattern.
std::vector<uint8_t> fifteen_sample_mod() {
    // 600 header bytes are 20 for the title, 15 sample headers of 30 bytes, the length and restart
    // bytes, and 128 orders. After them comes one 1024-byte pattern (64 rows × 4 channels × 4
    // bytes). Offset 1080 falls inside that zeroed pattern.
    std::vector<uint8_t> bytes(600 + 1024, 0);
    std::memcpy(bytes.data(), "old soundtracker", 16);
    // Byte 470 is the first byte after the title and the 15 sample headers (20 + 450).
    bytes[470] = 1;   // song length; the orders after it are all pattern 0
    return bytes;
}

void expect_cell(const Song& song, uint8_t note, uint8_t instrument, uint8_t effect, uint8_t param) {
    // Always reads row 1 of channel 0 of pattern 0, where with_cell writes. The volume column is
    // expected to be 0 in every case.
    const PatternCell& c = cell(song, 0, 1, 0);
    EXPECT_EQ(c.note, note);
    EXPECT_EQ(c.instrument, instrument);
    EXPECT_EQ(c.effect, effect);
    EXPECT_EQ(c.effect_param, param);
    EXPECT_EQ(c.volume_column, 0);
}

void expect_loop(const Song& song, uint8_t mode, uint32_t start, uint32_t length) {
    // Start and length are compared in bytes after the reader doubles the words. For example,
    // "loop inside" writes start 2 and length 4 words and expects 4 and 8 bytes.
    const Sample& s = sample_of(song, 0);
    EXPECT_EQ(s.loop_mode, mode);
    EXPECT_EQ(s.loop_start, start);
    EXPECT_EQ(s.loop_length, length);
}

struct Case {
    // The case name doubles as the tag in the built refusal message. For the rows that test tag
    // refusals, name and tag must therefore match.
    const char* name;
    std::vector<uint8_t> bytes;
    // With a reason of none, the file must load; the text is then unused, and the check runs on
    // the Song.
    SongLoadError reason;
    const char* text;                              // the whole line, for a refusal
    // Only compared when the file loads.
    bool ended_early;
    std::function<void(const Song&)> check;        // for a load
};

std::vector<uint8_t> write(const ModModuleDesc& m) { return mod_write(m); }

// Truncates the file to size bytes, so the reader meets a file that ends early at that point.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

std::function<void(const Song&)> channels(int n) {
    return [n](const Song& s) { EXPECT_EQ(s.channel_count, n); };
}

TEST(ModReader, ConversionRules) {
    // The base module's bytes, shared by several cases and cut short for the early-end cases.
    const std::vector<uint8_t> whole = write(base_module());
    // 1080 bytes of header plus the 4-byte tag, then one pattern of 64 × 4 × 4 bytes, giving 2108.
    // Sample data begins there, so patterns_end + 3 keeps three bytes of sample 0.
    const size_t patterns_end = 1084 + 64 * 4 * 4;
    // The tail of every tag refusal whose case text is empty. The loop below puts "MOD tag
    // \"<name>\"" in front of it.
    const std::string all_tags =
        " is not read (this player reads M.K., M!K!, M&K!, FLT4, 4CHN, N.T., 6CHN, 8CHN, OCTA, CD81, xCHN, xxCH "
        "and xxCN)";
    const std::vector<Case> cases = {
        // Recognition by the tag at 1080, whatever the file's name.
        {"M.K.", whole, SongLoadError::none, "", false,
         [](const Song& s) {
             EXPECT_EQ(s.channel_count, 4);
             EXPECT_EQ(s.file_format, song_format_mod);
             EXPECT_STREQ(s.format_tag, "M.K.");
         }},
        {"M!K!", write(with_tag("M!K!", 4)), SongLoadError::none, "", false, channels(4)},
        {"M&K!", write(with_tag("M&K!", 4)), SongLoadError::none, "", false, channels(4)},
        {"FLT4", write(with_tag("FLT4", 4)), SongLoadError::none, "", false, channels(4)},
        {"4CHN", write(with_tag("4CHN", 4)), SongLoadError::none, "", false, channels(4)},
        {"N.T.", write(with_tag("N.T.", 4)), SongLoadError::none, "", false, channels(4)},
        {"6CHN", write(with_tag("6CHN", 6)), SongLoadError::none, "", false, channels(6)},
        {"8CHN", write(with_tag("8CHN", 8)), SongLoadError::none, "", false, channels(8)},
        {"OCTA", write(with_tag("OCTA", 8)), SongLoadError::none, "", false, channels(8)},
        {"CD81", write(with_tag("CD81", 8)), SongLoadError::none, "", false, channels(8)},
        {"1CHN", write(with_tag("1CHN", 1)), SongLoadError::none, "", false, channels(1)},
        {"9CHN", write(with_tag("9CHN", 9)), SongLoadError::none, "", false, channels(9)},
        {"10CH", write(with_tag("10CH", 10)), SongLoadError::none, "", false, channels(10)},
        {"32CN", write(with_tag("32CN", 32)), SongLoadError::none, "", false, channels(32)},
        {"FLT8", write(with_tag("FLT8", 8)), SongLoadError::mod_tag, "", false, nullptr},
        {"TDZ4", write(with_tag("TDZ4", 4)), SongLoadError::mod_tag, "", false, nullptr},
        {"0CHN", write(with_tag("0CHN", 4)), SongLoadError::channel_count,
         "MOD tag \"0CHN\": 0 channels (this player plays 1 to 32)", false, nullptr},
        {"09CH", write(with_tag("09CH", 9)), SongLoadError::channel_count,
         "MOD tag \"09CH\": 9 channels (this player plays 1 to 32)", false, nullptr},
        {"33CH", write(with_tag("33CH", 32)), SongLoadError::channel_count,
         "MOD tag \"33CH\": 33 channels (this player plays 1 to 32)", false, nullptr},
        {"no tag", write(with_tag("abcd", 4)), SongLoadError::not_xm, "not an XM module", false, nullptr},
        {"15 samples", fifteen_sample_mod(), SongLoadError::mod_tag,
         "a MOD with 15 samples and no tag at 1080 is not read (this player reads 31-sample MODs)", false, nullptr},
        {"short of the tag", cut(whole, 1083), SongLoadError::not_xm, "not an XM module", false, nullptr},
        // Header.
        {"title, 20 bytes",
         write([] {
             ModModuleDesc m = base_module();
             // Twenty-one characters against a 20-byte title field, so the expected song name
             // loses the final 's'.
             m.title = "twenty-one characters";
             return m;
         }()),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_STREQ(s.name, "twenty-one character"); }},
        {"song length 0", write(with_orders({0}, 0)), SongLoadError::song_length,
         "MOD song length 0 (a MOD has 1 to 128 orders)", false, nullptr},
        {"song length 129", write(with_orders({0}, 129)), SongLoadError::song_length,
         "MOD song length 129 (a MOD has 1 to 128 orders)", false, nullptr},
        {"song length 128", write(with_orders(std::vector<uint8_t>(128, 0))), SongLoadError::none, "", false,
         [](const Song& s) { EXPECT_EQ(s.song_length, 128); }},
        {"restart kept", write(with_orders({0, 0, 0}, {}, 2)), SongLoadError::none, "", false,
         [](const Song& s) { EXPECT_EQ(s.restart_position, 2); }},
        {"restart at the length", write(with_orders({0, 0, 0}, {}, 3)), SongLoadError::none, "", false,
         [](const Song& s) { EXPECT_EQ(s.restart_position, 0); }},
        {"order entry 128 past the length",
         write([] {
             ModModuleDesc m = with_orders(std::vector<uint8_t>(60, 0), 2);
             // Entry 59 lies far past the song length of 2 and still refuses the file. Every entry
             // in the table is checked, not only those within the length.
             m.orders[59] = 128;
             m.pattern_count = 1;
             return m;
         }()),
         SongLoadError::mod_order, "MOD order entry 59 is 128 (a MOD names patterns 0 to 127)", false, nullptr},
        {"patterns past the length",
         write([] {
             // Only orders 0 and 1 fall within the length of 2. Entry 5 still names pattern 6, so
             // the file holds patterns 0 to 6.
             ModModuleDesc m = with_orders({1, 0, 0, 0, 0, 6}, 2);
             m.patterns.resize(7);
             m.patterns[6].cells = {{0, 0, 0xF, 0x03}};
             return m;
         }()),
         SongLoadError::none, "", false,
         [](const Song& s) {
             // The slots and the file count follow the largest order entry plus one (7). The used
             // count is the 2 orders within the length, and pattern 6's cell is still read in.
             EXPECT_EQ(s.pattern_slots, 7);
             EXPECT_EQ(s.file_pattern_count, 7);
             EXPECT_EQ(s.used_pattern_count, 2);
             EXPECT_EQ(s.order_table[5], 6);
             EXPECT_EQ(cell(s, 6, 0, 0).effect_param, 3);
             for (int p = 0; p < 7; ++p) EXPECT_EQ(s.patterns[p].row_count, 64);
         }},
        // The song's fixed values and the instruments' shape.
        {"song and instruments", whole, SongLoadError::none, "", false,
         [](const Song& s) {
             // A MOD carries none of these values, so every load gets speed 6, 125 BPM, global
             // volume 64, and flags 0. The flags match converted(), which sets linear to false.
             EXPECT_EQ(s.song_flags, 0);
             EXPECT_EQ(s.default_speed, 6);
             EXPECT_EQ(s.default_bpm, 125);
             EXPECT_EQ(s.default_global_volume, 64);
             // All 31 instruments exist whatever the sample count. Each has one real sample,
             // silent_sample in slot 1, no envelopes, fadeout or auto-vibrato, and a sample map
             // that sends every note to sample 0.
             EXPECT_EQ(s.instrument_count, 31);
             for (int i = 0; i < 31; ++i) {
                 const Instrument& ins = s.instruments[i];
                 EXPECT_EQ(ins.sample_count, 1);
                 EXPECT_NE(ins.samples[0], &silent_sample);
                 EXPECT_EQ(ins.samples[1], &silent_sample);
                 EXPECT_EQ(ins.volume_envelope.flags | ins.panning_envelope.flags, 0);
                 EXPECT_EQ(ins.fadeout, 0);
                 EXPECT_EQ(ins.auto_vibrato_depth, 0);
                 EXPECT_TRUE(std::all_of(ins.sample_map, ins.sample_map + 96, [](uint8_t v) { return v == 0; }));
             }
             // The base module writes only one sample, so instrument 1 has length 0 and no data.
             EXPECT_EQ(sample_of(s, 1).length, 0u);
             EXPECT_EQ(sample_of(s, 1).data, nullptr);
         }},
        // Samples.
        {"names and 8-bit data as they are",
         write([] {
             ModModuleDesc m = base_module();
             m.samples = {sample({10, -5, 127, -128}), sample({1, 1})};
             // Twenty-three characters against the 22-byte sample name field; both the sample and
             // the instrument take the cut name.
             m.samples[0].name = "twenty-three characters";
             return m;
         }()),
         SongLoadError::none, "", false,
         [](const Song& s) {
             const Sample& a = sample_of(s, 0);
             EXPECT_STREQ(a.name, "twenty-three character");
             EXPECT_STREQ(s.instruments[0].name, "twenty-three character");
             EXPECT_EQ(a.length, 4u);
             EXPECT_EQ(a.file_bits, 8);
             EXPECT_EQ(a.panning, 128);
             EXPECT_EQ(a.relative_note, 0);
             // Each 8-bit value is multiplied by 256: 10 → 2560, -5 → -1280, 127 → 32512, -128 →
             // -32768. The second sample's 1 becomes 256.
             const int16_t frames[] = {2560, -1280, 32512, -32768};
             for (int k = 0; k < 4; ++k) EXPECT_EQ(a.data[k], frames[k]) << k;
             EXPECT_EQ(sample_of(s, 1).data[0], 256);
         }},
        {"finetune +7", write(with_sample([] { auto s = sample({0, 0}); s.finetune = 0xF7; return s; }())),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_EQ(sample_of(s, 0).finetune, 112); }},
        {"finetune -8", write(with_sample([] { auto s = sample({0, 0}); s.finetune = 0x08; return s; }())),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_EQ(sample_of(s, 0).finetune, -128); }},
        {"finetune -1", write(with_sample([] { auto s = sample({0, 0}); s.finetune = 0x0F; return s; }())),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_EQ(sample_of(s, 0).finetune, -16); }},
        {"volume 65", write(with_sample([] { auto s = sample({0, 0}); s.volume = 65; return s; }())),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_EQ(sample_of(s, 0).volume, 64); }},
        {"volume 63", write(with_sample([] { auto s = sample({0, 0}); s.volume = 63; return s; }())),
         SongLoadError::none, "", false, [](const Song& s) { EXPECT_EQ(sample_of(s, 0).volume, 63); }},
        {"loop inside", write(with_sample(sample(std::vector<int8_t>(16, 1), 2, 4))), SongLoadError::none, "", false,
         [](const Song& s) { expect_loop(s, loop_mode_forward, 4, 8); }},
        {"loop clipped", write(with_sample(sample(std::vector<int8_t>(16, 1), 6, 5))), SongLoadError::none, "", false,
         [](const Song& s) { expect_loop(s, loop_mode_forward, 12, 4); }},
        {"loop of 1 word", write(with_sample(sample(std::vector<int8_t>(16, 1), 2, 1))), SongLoadError::none, "",
         false, [](const Song& s) { expect_loop(s, loop_mode_none, 0, 16); }},
        {"loop of 0 words", write(with_sample(sample(std::vector<int8_t>(16, 1), 2, 0))), SongLoadError::none, "",
         false, [](const Song& s) { expect_loop(s, loop_mode_none, 0, 16); }},
        {"loop from the end", write(with_sample(sample(std::vector<int8_t>(16, 1), 8, 2))), SongLoadError::none, "",
         false, [](const Song& s) { expect_loop(s, loop_mode_none, 0, 16); }},
        {"loop in an empty sample", write(with_sample(sample({}, 0, 4))), SongLoadError::none, "", false,
         [](const Song& s) { expect_loop(s, loop_mode_none, 0, 0); }},
        // Cells: the nearest period, ties to the lower index (1664 lies halfway between
        // 1712 and 1616, 416 between 428 and 404).
        {"period 428 is C-4", write(with_cell({428, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 49, 1, 0, 0); }},
        {"period 1664, a tie", write(with_cell({1664, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 25, 1, 0, 0); }},
        {"period 1663", write(with_cell({1663, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 26, 1, 0, 0); }},
        {"period 416, a tie", write(with_cell({416, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 49, 1, 0, 0); }},
        {"period 4095", write(with_cell({4095, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 25, 1, 0, 0); }},
        {"period 1", write(with_cell({1, 1, 0, 0})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 84, 1, 0, 0); }},
        {"no period", write(with_cell({0, 3, 0xA, 0x0F})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 0, 3, 0xA, 0x0F); }},
        {"instrument 0x9A kept", write(with_cell({856, 0x9A, 0xE, 0x93})), SongLoadError::none, "", false,
         [](const Song& s) { expect_cell(s, 37, 0x9A, 0xE, 0x93); }},
        {"F00 and 8xx unchanged", write(with_cell({0, 0, 0xF, 0x00})), SongLoadError::none, "", false,
         [](const Song& s) {
             // F00 reaches the Song as effect F with parameter 0 rather than being rewritten.
             expect_cell(s, 0, 0, 0xF, 0);
             // Row 0 keeps base_module's C20, so writing row 1 left its neighbour alone.
             EXPECT_EQ(cell(s, 0, 0, 0).effect, 0xC);
             EXPECT_EQ(cell(s, 0, 0, 0).effect_param, 0x20);
         }},
        // A file that ends early: empty cells, silent samples.
        {"cut in the patterns", cut(whole, 1084 + 2), SongLoadError::none, "", true,
         [](const Song& s) {
             const PatternCell& c = cell(s, 0, 0, 0);   // its period is there, the rest is not
             // Two bytes of the first cell survive the cut, enough for period 428 (note 49). The
             // instrument and effect bytes beyond the end read as 0.
             EXPECT_EQ(c.note, 49);
             EXPECT_EQ(c.instrument, 0);
             EXPECT_EQ(c.effect, 0);
             // The cut leaves sample 0 with no bytes at all, so its data reads as zero.
             EXPECT_EQ(sample_of(s, 0).data[0], 0);
         }},
        {"cut in the sample data", cut(whole, patterns_end + 3), SongLoadError::none, "", true,
         [](const Song& s) {
             const Sample& a = sample_of(s, 0);
             // The length comes from the header (8 bytes) even though only three bytes follow the
             // patterns. Byte 3 gives 3 × 256 = 768, and the rest are zero.
             EXPECT_EQ(a.length, 8u);
             EXPECT_EQ(a.data[2], 3 * 256);
             for (int k = 3; k < 8; ++k) EXPECT_EQ(a.data[k], 0) << k;
         }},
        {"whole", whole, SongLoadError::none, "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The song is taken before any check, so a failed ASSERT still releases it.
        SongHolder held;
        const SongLoad load = song_load_memory(c.bytes);
        held.song = load.song;
        EXPECT_EQ(load.result.reason, c.reason);
        if (c.reason != SongLoadError::none) {
            EXPECT_EQ(load.song, nullptr);
            // For a mod_tag refusal with empty text, the message is built from the case name. For
            // example, "FLT8" expects "MOD tag \"FLT8\"" followed by all_tags.
            const std::string expected =
                c.reason == SongLoadError::mod_tag && c.text[0] == '\0'
                    ? std::string("MOD tag \"") + c.name + "\"" + all_tags
                    : std::string(c.text);
            EXPECT_EQ(std::string(load.result.text), expected);
            continue;
        }
        // A null song here stops the whole test, not just this case, because ASSERT returns from
        // the test body.
        ASSERT_NE(load.song, nullptr);
        EXPECT_EQ(load.ended_early, c.ended_early);
        if (c.check) c.check(*load.song);
    }
}

// The independent reading of the rules: the XM module a converter writes from a MOD.
uint8_t nearest_note(uint16_t period) {
    // Period 0 is an empty note. Notes 25 to 84 are searched, and the strict < keeps the earlier
    // note on a tie. So 1664, halfway between notes 25 and 26, gives 25, while periods beyond
    // either end give 25 or 84.
    if (period == 0) return 0;
    int best = 0;
    for (int i = 1; i < 60; ++i)
        if (std::abs(period - mod_period(static_cast<uint8_t>(25 + i))) <
            std::abs(period - mod_period(static_cast<uint8_t>(25 + best))))
            best = i;
    return static_cast<uint8_t>(25 + best);
}

XmModuleDesc converted(const ModModuleDesc& mod) {
    // Rebuilds, field by field, the XM that the reader's rules describe. The round-trip test
    // writes this XM and compares its render with the MOD's.
    XmModuleDesc xm;
    xm.name = mod.title;
    xm.channels = static_cast<uint16_t>(mod.channels);
    xm.orders = mod.orders;
    // A restart at or past the order count becomes 0; for example, restart 3 with 3 orders gives
    // 0.
    xm.restart = mod.restart < mod.orders.size() ? mod.restart : 0;
    xm.linear = false;
    xm.speed = 6;
    xm.bpm = 125;
    // Patterns 0 up to the largest order entry are emitted. This needs at least one order entry,
    // since the largest is dereferenced.
    const uint8_t largest = *std::max_element(mod.orders.begin(), mod.orders.end());
    for (int p = 0; p <= largest; ++p) {
        XmPatternDesc pattern;
        pattern.rows = 64;
        pattern.cells.resize(64 * static_cast<size_t>(mod.channels));
        // A pattern index with no entry in mod.patterns ends this loop at once, leaving all of its
        // cells empty.
        for (size_t i = 0; p < static_cast<int>(mod.patterns.size()) && i < mod.patterns[p].cells.size(); ++i) {
            const ModCell& c = mod.patterns[p].cells[i];
            // The XM cell keeps the MOD instrument, effect and parameter as they are, with an
            // empty volume column.
            pattern.cells[i] = {nearest_note(c.period), c.instrument, 0, c.effect, c.param};
        }
        xm.patterns.push_back(pattern);
    }
    // Always 31 instruments; slots past the given samples take a default ModSampleDesc.
    for (int i = 0; i < 31; ++i) {
        const ModSampleDesc s = i < static_cast<int>(mod.samples.size()) ? mod.samples[i] : ModSampleDesc{};
        // The length is rounded up to whole words: 301 bytes become 302, padded with zero.
        const uint32_t length = static_cast<uint32_t>((s.data.size() + 1) / 2 * 2);
        std::vector<int8_t> data(s.data);
        data.resize(length, 0);
        const uint32_t start = s.loop_start * 2u;
        // A loop needs more than one word and a start inside the data. The length is clipped at
        // the end: start 6 and length 5 words in 16 bytes give start 12 and length 4. Start 8
        // words is 16 bytes, equal to the length, so there is no loop.
        const bool loops = s.loop_length > 1 && start < length;
        XmSampleDesc x = xm_sample_8bit(data, loops ? XmLoop::forward : XmLoop::none, loops ? start : 0,
                                        loops ? std::min<uint32_t>(s.loop_length * 2u, length - start) : 0);
        // The low nibble is read as a signed 4-bit value and multiplied by 16. 0x0D gives -3 × 16
        // = -48, and 0xF7 gives 7 × 16 = 112, because the high nibble is dropped.
        const int nibble = s.finetune & 0x0F;
        x.finetune = static_cast<int8_t>((nibble < 8 ? nibble : nibble - 16) * 16);
        // Volumes above 64 are clamped: 70 becomes 64.
        x.volume = std::min<uint8_t>(s.volume, 64);
        x.name = s.name;
        XmInstrumentDesc ins = xm_instrument(x);
        ins.name = s.name;
        xm.instruments.push_back(ins);
    }
    return xm;
}

std::vector<int16_t> render(const std::vector<uint8_t>& bytes, int blocks) {
    SongHolder held;
    held.song = song_load_from_memory(bytes);
    if (!held.song) return {};
    // block_frames stereo frames per block, two int16 values each.
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * block_frames * 2);
    auto r = std::make_unique<Renderer>();
    // Load or start failure returns an empty vector, which the test's ASSERT_FALSE(empty) rejects.
    if (!renderer_start(*r, held.song).ok()) return {};
    for (int b = 0; b < blocks; ++b) renderer_next_block(*r, &pcm[static_cast<size_t>(b) * block_frames * 2], nullptr);
    return pcm;
}

std::vector<int8_t> wave(int length, int step) {
    std::vector<int8_t> data;
    // A ramp wrapping every 256 steps and shifted to -128..127. For step 7, k = 20 gives 140 - 128
    // = 12.
    for (int k = 0; k < length; ++k) data.push_back(static_cast<int8_t>((k * step) % 256 - 128));
    return data;
}

TEST(ModReader, RendersAsTheXmOfItsConvertedCells) {
    ModModuleDesc mod;
    mod.title = "round trip";
    mod.tag = "6CHN";
    mod.channels = 6;
    mod.orders = {0, 1, 0, 2};
    mod.restart = 1;
    // Sample 0 loops from byte 100 for 200 bytes. Sample 1 has an odd length of 301 bytes that
    // becomes 302. Sample 2's loop, from byte 200 for 1000 bytes, is clipped to 600.
    mod.samples = {sample(wave(600, 7), 50, 100), sample(wave(301, 3)), sample(wave(800, 11), 100, 500)};
    // Finetunes of -3 and +3, times 16. Sample 1's volume of 70 is clamped to 64.
    mod.samples[0].finetune = 0x0D;
    mod.samples[1].finetune = 0x03;
    mod.samples[1].volume = 70;
    mod.samples[2].volume = 40;
    mod.patterns.resize(3);
    for (ModPatternDesc& p : mod.patterns) p.cells.resize(64 * 6);
    // The periods include the 1664 tie and values between table entries. Instrument 0x40 names a
    // slot past the three given samples.
    const ModCell cells[] = {
        {428, 1, 0, 0},     {1664, 2, 0xC, 0x30}, {300, 3, 0x4, 0x46}, {0, 0, 0x8, 0x20},  {907, 1, 0x1, 0x03},
        {0, 0, 0xA, 0x04},  {214, 3, 0xE, 0xA2},  {0, 0, 0x3, 0x08},  {507, 2, 0x0, 0x37}, {1016, 1, 0xE, 0x52},
        {0, 0, 0x6, 0x01},  {254, 2, 0x9, 0x02},  {0, 0, 0xB, 0x00},  {0, 0, 0xF, 0x04},  {170, 0x40, 0, 0},
    };
    // Cell i goes to index (i × 13 + p × 7) mod 384 and is rotated by p, so each pattern differs.
    // For example, with p = 1 and i = 2, index 33 gets cells[3].
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < std::size(cells); ++i)
            mod.patterns[p].cells[(i * 13 + p * 7) % mod.patterns[p].cells.size()] = cells[(i + p) % std::size(cells)];
    // Index 63 × 6 is row 63 of channel 0, set after the loop so that nothing overwrites it.
    mod.patterns[2].cells[63 * 6] = {0, 0, 0xB, 0x01};   // back to order 1

    const std::vector<int16_t> from_mod = render(mod_write(mod), 600);
    // Both renders run 600 blocks. The comparison below requires every value to be equal, not just
    // close.
    const std::vector<int16_t> from_xm = render(xm_write(converted(mod)), 600);
    ASSERT_FALSE(from_mod.empty());
    ASSERT_EQ(from_mod.size(), from_xm.size());
    // Without this, two silent renders would match trivially.
    EXPECT_TRUE(std::any_of(from_mod.begin(), from_mod.end(), [](int16_t v) { return v != 0; }));
    EXPECT_TRUE(from_mod == from_xm);
}

}  // namespace
