/*
 * Builds XM module descriptions for tests from synthesized samples and from patterns written as
 * text, with one cell per channel joined by " | ". Instruments are numbered from 01 in list order,
 * so in the busy module 01 is the square, 02 the sine and 03 the noise. The samples come from
 * fixed formulas and a fixed seed, so the same arguments give the same module.
 */
#include "support/test_modules.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

XmInstrumentDesc square_instrument() {
    std::vector<int8_t> square(64);
    // 64 frames, the first half at 50 and the second at -50, looped forward over the whole sample.
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 50 : -50;
    return xm_instrument(xm_sample_8bit(square, XmLoop::forward, 0, 64));
}

XmInstrumentDesc sine_instrument() {
    // One full sine period over 256 frames at amplitude 12000, with a ping-pong loop over frames
    // 64 to 191.
    std::vector<int16_t> sine(256);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(i * 6.283185307179586 / 256.0)));
    XmInstrumentDesc ins = xm_instrument(xm_sample_16bit(sine, XmLoop::pingpong, 64, 128));
    ins.volume_envelope.on = true;
    ins.volume_envelope.sustain = true;
    ins.volume_envelope.sustain_point = 1;
    // Sustain at point 1 holds the volume at (4, 64) while the note is held, and the later points
    // run once it is released.
    ins.volume_envelope.points = {{0, 0}, {4, 64}, {40, 20}, {80, 0}};
    ins.fadeout = 512;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 8;
    ins.vibrato_depth = 4;
    ins.vibrato_rate = 20;
    return ins;
}

XmInstrumentDesc noise_instrument() {
    std::vector<int8_t> noise(3000);
    uint32_t seed = 12345;
    for (size_t i = 0; i < noise.size(); ++i) {
        // A linear congruential step from a fixed seed, so the noise is identical on every run.
        seed = seed * 1103515245u + 12345u;
        const double decay = 1.0 - static_cast<double>(i) / noise.size();
        // Bits from 16 up, taken mod 200 and shifted, give -100 to 99. They are scaled by a decay
        // that falls from 1 at frame 0 to 1/3000 at the last frame.
        noise[i] = static_cast<int8_t>(static_cast<int>((seed >> 16) % 200 - 100) * decay);
    }
    // No loop arguments, so the noise plays through once.
    return xm_instrument(xm_sample_8bit(noise));
}

// One channel's row text for the given row of a pattern; the channel number shifts the
// notes so that wide modules are not many copies of one voice.
std::string channel_cell(int pattern, int channel, int row) {
    static const char* const notes[] = {"C-4", "E-4", "G-4", "A#4", "D-5", "F-4", "A-3", "C-5"};
    // channel % 4 picks the voice: channels 0, 4, … are the square lead, 1, 5, … the sine pad, 2,
    // 6, … the noise and 3, 7, … the bass.
    const int kind = channel % 4;
    // The note moves every 4 rows and is offset by channel and pattern: channel 5, row 9, pattern
    // 1 give (5 + 2 + 1) % 8 = 0, "C-4".
    const std::string note = notes[(channel + row / 4 + pattern) % 8];
    switch (kind) {
    case 0:   // square lead: arpeggio and vibrato
        if (row % 4 == 0) return note + " 01 .. 037";
        if (row % 4 == 2) return "... .. .. 444";
        return "... .. .. ...";
    case 1:   // sine pad: slides and tone portamento
        if (row % 8 == 0) return note + " 02 30 ...";
        if (row % 8 == 3) return "... .. .. A04";
        // The portamento target depends only on the channel, not on the row or pattern.
        if (row % 8 == 4) return std::string(notes[(channel + 3) % 8]) + " .. .. 308";
        if (row % 8 == 7) return "=== .. .. ...";
        return "... .. .. ...";
    case 2:   // noise hits with volume-column changes
        // Rows 0, 4, … strike C-5 at volume 40 and rows 2, 6, … strike G-5 at 20; odd rows stay
        // empty.
        if (row % 2 == 0) return std::string(row % 4 == 0 ? "C-5" : "G-5") + " 03 " + (row % 4 ? "20" : "40") + " ...";
        return "... .. .. ...";
    default:  // square bass with portamento up and down
        if (row % 4 == 0) return std::string("C-3") + " 01 .. 102";
        if (row % 4 == 2) return "... .. .. 203";
        return "... .. .. ...";
    }
}

XmPatternDesc busy_pattern(int pattern, int channels, bool with_loop) {
    std::vector<std::string> rows;
    for (int row = 0; row < 16; ++row) {
        std::string text;
        for (int c = 0; c < channels; ++c) {
            if (c) text += " | ";
            // Only when looping, channel 0's cells at rows 8 and 11 become E60 and E61, which mark
            // row 8 as the loop start and jump back to it once from row 11.
            if (with_loop && c == 0 && row == 8)
                text += "... .. .. E60";
            else if (with_loop && c == 0 && row == 11)
                text += "... .. .. E61";
            else
                text += channel_cell(pattern, c, row);
        }
        rows.push_back(text);
    }
    return xm_pattern_from_text(channels, rows, 16);
}

}  // namespace

XmModuleDesc test_module_busy(int channels) {
    XmModuleDesc song;
    song.name = "busy test module";
    song.channels = static_cast<uint16_t>(channels);
    song.speed = 6;
    song.bpm = 125;
    song.instruments = {square_instrument(), sine_instrument(), noise_instrument()};
    song.patterns = {busy_pattern(0, channels, false), busy_pattern(1, channels, true),
                     busy_pattern(2, channels, false)};
    // Pattern 0 plays twice; only pattern 1, in the second order, carries the loop.
    song.orders = {0, 1, 0, 2};
    return song;
}

// A song made to drive the mixer into its corners: steps far beyond tiny loops (several
// reflections or wraps per boundary), a ping-pong loop from frame 0, a one-frame forward
// loop, an unlooped sample that ends inside chunks, voices silenced by volume 0, key-off
// and note cut while they keep playing, one-sided panning, sample offsets past the end,
// and tempo changes that give ticks of odd and varied lengths.
XmModuleDesc test_module_corners(bool linear) {
    std::vector<int16_t> tiny(40);
    // Scrambled values from a fixed formula, cut to 16 bits, 40 frames long.
    for (size_t i = 0; i < tiny.size(); ++i) tiny[i] = static_cast<int16_t>((i * 2654435761u >> 16) - 32768);
    std::vector<int8_t> one(16);
    for (size_t i = 0; i < one.size(); ++i) one[i] = static_cast<int8_t>(i * 17 - 100);
    std::vector<int16_t> hit(50);
    // Large values of alternating sign, 50 frames with no loop, so the voice stops partway through
    // a chunk.
    for (size_t i = 0; i < hit.size(); ++i) hit[i] = static_cast<int16_t>(i % 2 ? 30000 - 600 * i : -30000 + 500 * i);
    std::vector<int16_t> tone(5000);
    // A repeating ramp between -16000 and 16000, 5000 frames long, with a forward loop of 3000
    // frames from frame 1000.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i * 37 % 401) * 80 - 16000);

    XmModuleDesc song;
    song.name = "mixer corners";
    song.channels = 8;
    // The same rows run under the linear or the period-based frequency table, as the argument
    // chooses.
    song.linear = linear;
    song.speed = 3;
    song.bpm = 127;
    // In list order these are instruments 01 to 05: the 3-frame ping-pong loop at frame 30, the
    // one-frame loop at frame 10, the unlooped hit, the looped tone and a 7-frame ping-pong loop
    // from frame 0.
    song.instruments = {
        xm_instrument(xm_sample_16bit(tiny, XmLoop::pingpong, 30, 3)),
        xm_instrument(xm_sample_8bit(one, XmLoop::forward, 10, 1)),
        xm_instrument(xm_sample_16bit(hit)),
        xm_instrument(xm_sample_16bit(tone, XmLoop::forward, 1000, 3000)),
        xm_instrument(xm_sample_16bit(tiny, XmLoop::pingpong, 0, 7)),
    };
    // Eight rows of eight channels; channel 0's F cells change speed or tempo every few rows, so
    // ticks vary in length.
    const std::vector<std::string> rows0 = {
        "B-7 01 .. ... | C-1 02 .. 800 | G-7 03 .. ... | C-4 04 .. 8FF | A-6 05 .. ... | C-4 04 10 ... | E-5 01 .. ... | C-2 05 .. ...",
        "... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. C00 | ... .. .. ... | ... .. .. ... | ... .. .. EC1 | ... .. .. ...",
        "... .. .. F1F | C-7 03 .. 9FF | ... .. .. ... | ... .. .. ... | === .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...",
        "F#7 01 .. ... | ... .. .. ... | D-4 03 .. 905 | C-4 04 .. 840 | ... .. .. ... | ... .. .. C40 | C-4 05 .. 880 | B-7 05 .. ...",
        "... .. .. F20 | C-7 02 .. ... | ... .. .. ... | ... .. .. ... | C-0 05 .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...",
        "... .. .. ... | ... .. .. ... | B-7 03 .. ... | ... .. .. A0F | ... .. .. ... | ... .. .. ... | ... .. .. ... | === .. .. ...",
        "... .. .. FFF | ... .. .. ... | ... .. .. ... | ... .. .. ... | C-5 05 .. 2FF | ... .. .. ... | ... .. .. ... | ... .. .. ...",
        "... .. .. F03 | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...",
    };
    const std::vector<std::string> rows1 = {
        "C-3 04 .. F40 | C-3 04 .. 4F8 | C-5 01 .. 1FF | C-4 04 .. ... | G-1 05 .. ... | A-7 05 .. 3FF | D-6 02 .. ... | C-4 03 .. 8C0",
        "... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. C00 | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...",
        "... .. .. F7D | ... .. .. ... | ... .. .. ... | ... .. .. C30 | ... .. .. ... | C-1 05 .. ... | ... .. .. ... | ... .. .. ...",
        "... .. .. ... | === .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...",
    };
    // Pattern 0 has 8 rows and pattern 1 has 4; the orders play pattern 1 twice between two plays
    // of pattern 0.
    song.patterns = {xm_pattern_from_text(8, rows0, 8), xm_pattern_from_text(8, rows1, 4)};
    song.orders = {0, 1, 1, 0};
    return song;
}
