// xm_seeds DIR: writes the fuzz target's seed modules, made with the XM and MOD writers,
// into DIR.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "writer/mod_writer.h"
#include "writer/xm_writer.h"

namespace {

std::vector<int16_t> wave(int frames, int amplitude, int period) {
    std::vector<int16_t> v;
    // A sawtooth from -amplitude up to just below +amplitude; with amplitude 20000 and period 16,
    // i = 0 gives -20000, i = 8 gives 0 and i = 15 gives 17500.
    for (int i = 0; i < frames; ++i) v.push_back(static_cast<int16_t>((i % period) * 2 * amplitude / period - amplitude));
    return v;
}

// Two instruments covering the sample and envelope features.
std::vector<XmInstrumentDesc> instruments() {
    XmSampleDesc square = xm_sample_8bit({60, 60, 60, 60, -60, -60, -60, -60}, XmLoop::forward, 0, 8);
    XmInstrumentDesc lead = xm_instrument(square);
    lead.volume_envelope = xm_envelope({{0, 64}, {4, 40}, {10, 48}, {20, 0}}, 2, std::pair<uint8_t, uint8_t>{1, 2});
    lead.panning_envelope = xm_envelope({{0, 32}, {6, 10}, {12, 54}}, {}, std::pair<uint8_t, uint8_t>{0, 2});
    lead.fadeout = 1024;
    lead.vibrato_type = 0;
    lead.vibrato_sweep = 4;
    lead.vibrato_depth = 8;
    lead.vibrato_rate = 20;

    XmInstrumentDesc bass;
    bass.samples = {xm_sample_16bit(wave(64, 20000, 16), XmLoop::pingpong, 8, 40),
                    xm_sample_8bit({0, 100, -100, 50, -50, 0})};
    bass.samples[0].relative_note = -12;
    bass.samples[0].finetune = 16;
    bass.samples[1].panning = 40;
    // Notes 48 to 95 are mapped to the second sample.
    for (int n = 48; n < 96; ++n) bass.sample_map[n] = 1;
    bass.vibrato_type = 3;
    bass.vibrato_depth = 4;
    bass.vibrato_rate = 7;
    return {lead, bass};
}

XmModuleDesc effects_module(bool linear) {
    XmModuleDesc m;
    m.name = linear ? "seed linear" : "seed amiga";
    m.linear = linear;
    m.channels = 4;
    m.speed = 3;
    m.bpm = 200;
    // Pattern 0 is played twice, and the restart goes back to the second order entry.
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.patterns = {
        xm_pattern_from_text(4, {"C-4 01 40 000 | C-3 02 .. 037 | E-4 01 .. 420 | ... .. .. F04",
                                 "... .. .. 105 | ... .. 65 210 | ... .. .. 301 | ... .. .. G20",
                                 "D-4 .. .. 308 | ... .. 75 A0F | G-4 02 C4 548 | ... .. .. H01",
                                 "... .. .. 622 | ... .. 85 7A4 | ... .. .. 8F0 | ... .. .. E60",
                                 "=== .. .. 904 | F-2 02 95 R34 | ... .. A4 T21 | ... .. .. E62",
                                 "C-5 01 B2 K02 | ... .. D3 L08 | ... .. E2 P80 | ... .. .. EE1",
                                 "... .. F5 X11 | ... .. .. X22 | A-3 01 .. E11 | ... .. .. E92",
                                 "... .. .. EA2 | ... .. .. EB2 | ... .. .. EC1 | ... .. .. ED1",
                                 "B-3 01 .. E31 | ... .. .. E41 | ... .. .. E71 | ... .. .. E57",
                                 "... .. .. 0C7 | ... .. .. Z00 | ... .. .. Y12 | ... .. .. D02"},
                              12),
        xm_pattern_from_text(4, {"C-6 02 50 B00 | D-1 01 .. ... | === .. .. ... | ... .. .. F20"}, 4),
    };
    m.instruments = instruments();
    return m;
}

XmModuleDesc wide_module() {
    XmModuleDesc m;
    m.name = "seed 32 channels";
    m.channels = 32;
    m.speed = 1;
    m.bpm = 255;
    std::vector<std::string> rows;
    std::string row;
    // Even channels get G-2 with instrument 01 and effect 111, odd ones C-5 with instrument 02 and
    // effect 011.
    for (int c = 0; c < 32; ++c) row += std::string(c ? " | " : "") + (c % 2 ? "C-5 02 .. 0" : "G-2 01 .. 1") + "11";
    rows.push_back(row);
    m.patterns = {xm_pattern_from_text(32, rows, 2)};
    m.instruments = instruments();
    m.packed = false;
    return m;
}

// Reports the path on failure and returns false, so the && chain in main stops at the first seed
// it cannot write.
bool write(const std::string& dir, const std::string& name, const XmModuleDesc& m) {
    std::string path = dir + "/" + name;
    if (xm_write_file(path, m)) return true;
    std::fprintf(stderr, "xm_seeds: cannot write %s\n", path.c_str());
    return false;
}

// A MOD with every effect 0-F and E0-EF, looped and unlooped samples, finetunes of both
// signs, under `tag` with `channels` channels.
ModModuleDesc mod_module(const char* tag, int channels) {
    ModModuleDesc m;
    m.title = "seed mod";
    m.tag = tag;
    m.channels = channels;
    m.orders = {0, 1, 0, 2};
    m.restart = 1;
    m.patterns.resize(3);
    for (int p = 0; p < 3; ++p) {
        m.patterns[p].cells.resize(64 * static_cast<size_t>(channels));
        for (int row = 0; row < 64; ++row) {
            // The effect number cycles through 0 to F over the rows, shifted by one for each
            // pattern.
            const int effect = (row + p) % 16;
            // For effect E, the high nibble (row % 16) picks E0 to EF and the low nibble is 2, so
            // row 14 gives 0xE2; other effects get row * 5 cut to 8 bits, so row 63 gives 59.
            const uint8_t param = effect == 0xE ? static_cast<uint8_t>(row % 16 << 4 | 2) : static_cast<uint8_t>(row * 5);
            // One cell a row, in channel row % channels so that notes move across the channels;
            // every third row has a note, and the instrument cycles through 0 to 4.
            m.patterns[p].cells[static_cast<size_t>(row * channels + row % channels)] = {
                row % 3 == 0 ? mod_period(static_cast<uint8_t>(25 + (row * 7) % 60)) : uint16_t{0},
                static_cast<uint8_t>(row % 5), static_cast<uint8_t>(effect), param};
        }
    }
    ModSampleDesc looped;
    for (int k = 0; k < 64; ++k) looped.data.push_back(static_cast<int8_t>(k % 16 < 8 ? 70 : -70));
    looped.loop_start = 8;
    looped.loop_length = 40;   // past the end: clipped
    looped.finetune = 0x0B;
    ModSampleDesc plain;
    for (int k = 0; k < 31; ++k) plain.data.push_back(static_cast<int8_t>(k * 8 - 120));
    plain.finetune = 0x03;
    plain.volume = 80;
    // Four sample slots: looped, plain, an empty one and looped again.
    m.samples = {looped, plain, ModSampleDesc{}, looped};
    return m;
}

bool write_bytes(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // flush returns the stream, whose state also shows a file that could not be opened or written.
    if (out.flush()) return true;
    std::fprintf(stderr, "xm_seeds: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xm_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // One default pattern, and everything else left at its defaults.
    XmModuleDesc minimal;
    minimal.patterns = {XmPatternDesc{}};
    XmModuleDesc missing_patterns = effects_module(true);
    // Order entry 5 names a pattern the module does not have, since only patterns 0 and 1 exist.
    missing_patterns.orders = {0, 5, 1};
    // One pattern of 32 channels keeps the seed within the fuzzer's 16 KiB inputs.
    ModModuleDesc wide_mod = mod_module("32CN", 32);
    wide_mod.orders = {0};
    wide_mod.restart = 0;
    // Because of &&, the first failed write skips every seed after it.
    bool ok = write(dir, "minimal.xm", minimal) && write(dir, "linear.xm", effects_module(true)) &&
              write(dir, "amiga.xm", effects_module(false)) && write(dir, "wide.xm", wide_module()) &&
              write(dir, "missing_patterns.xm", missing_patterns) &&
              write_bytes(dir, "mk.mod", mod_write(mod_module("M.K.", 4))) &&
              write_bytes(dir, "8chn.mod", mod_write(mod_module("8CHN", 8))) &&
              write_bytes(dir, "32cn.mod", mod_write(wide_mod));
    std::vector<uint8_t> short_mod = mod_write(mod_module("6CHN", 6));
    // The file ends 40 bytes before the point mod_write reached.
    short_mod.resize(short_mod.size() - 40);
    // Not written when an earlier seed already failed.
    ok = ok && write_bytes(dir, "short.mod", short_mod);
    return ok ? 0 : 1;
}
