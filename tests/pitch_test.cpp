// What a listener hears: the pitch of a note, tick by tick, measured from the rendered
// sound. Each case plays one note on a pure tone (a looped one-cycle sine) through the
// offline renderer, the same path as xmrender, and measures the played frequency of
// every tick from its zero crossings. A sign or table mix-up anywhere between the effect
// and the mixer moves a pitch by a fraction of a semitone or more and fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "audio/player.h"
#include "audio/renderer.h"
#include "support/memory_stream.h"
#include "writer/xm_writer.h"

namespace {

constexpr int cycle_frames = 32;    // one cycle of the sine in the sample
constexpr int tick_frames = 3445;   // 32 BPM: long ticks give about 20 cycles to measure

XmModuleDesc one_note_module(bool linear, const std::vector<std::string>& rows,
                             uint8_t auto_vibrato_depth = 0) {
    std::vector<int16_t> sine(cycle_frames);
    for (int i = 0; i < cycle_frames; ++i)
        sine[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(i * 6.283185307179586 / cycle_frames)));
    XmInstrumentDesc instrument = xm_instrument(xm_sample_16bit(sine, XmLoop::forward, 0, cycle_frames));
    instrument.vibrato_type = 0;   // sine
    instrument.vibrato_depth = auto_vibrato_depth;
    instrument.vibrato_rate = 16;

    XmModuleDesc desc;
    desc.channels = 1;
    desc.linear = linear;
    desc.speed = 6;
    desc.bpm = 32;
    desc.instruments = {instrument};
    desc.patterns = {xm_pattern_from_text(1, rows, 4)};
    return desc;
}

// Left channel of the first `ticks` ticks.
std::vector<int16_t> render_left(const XmModuleDesc& desc, int ticks) {
    Song* song = song_load_from_memory(xm_write(desc));
    auto renderer = std::make_unique<Renderer>();
    if (song == nullptr || !renderer_start(*renderer, song).ok()) return {};
    const int blocks = (ticks * tick_frames + block_frames - 1) / block_frames;
    std::vector<int16_t> left;
    std::vector<int16_t> block(block_frames * 2);
    for (int b = 0; b < blocks; ++b) {
        renderer_next_block(*renderer, block.data(), nullptr);
        for (int f = 0; f < block_frames; ++f) left.push_back(block[2 * f]);
    }
    song_release(song);
    return left;
}

// The sample's play rate in Hz (sample frames per second) during one tick: the tone's
// frequency from the first to the last rising zero crossing, times the cycle length. The
// first 256 frames of the tick are left out (the note's fade-in).
double played_hz(const std::vector<int16_t>& left, int tick) {
    const int begin = tick * tick_frames + 256;
    const int end = (tick + 1) * tick_frames;
    double first = -1, last = -1;
    int cycles = -1;
    for (int i = begin + 1; i < end; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            const double at = (i - 1) + double(left[i - 1]) / (double(left[i - 1]) - left[i]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    if (cycles < 4) return 0;
    return cycles * 44100.0 / (last - first) * cycle_frames;
}

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

struct PitchCase {
    const char* name;
    bool linear;
    std::vector<std::string> rows;   // patterns of 4 rows, 6 ticks each
    uint8_t auto_vibrato_depth;
    int first_tick;                  // of the render, where `hz` begins
    std::vector<int> hz;             // the rules' frequency of each tick from there
};

// C-4 is period 4608 (8363 Hz) in the linear table and 1712 (8362 Hz) in the Amiga table.
// A linear offset of 64 is a semitone up; an Amiga offset is added to the period.
const PitchCase pitch_cases[] = {
    // Intervals upward in both tables: base, +4, +7 semitones, repeating.
    {"arpeggio 047, linear", true, {"C-4 01 .. 047"}, 0, 0, {8363, 10536, 12530, 8363, 10536, 12530}},
    {"arpeggio 047, Amiga", false, {"C-4 01 .. 047"}, 0, 0, {8362, 10542, 12536, 8362, 10542, 12536}},
    // Offsets 0, 0, -24, -44, -56, -60: the linear pitch falls first, the Amiga one rises.
    {"vibrato 448, linear", true, {"C-4 01 .. 448"}, 0, 0, {8363, 8363, 8183, 8037, 7950, 7922}},
    {"vibrato 448, Amiga", false, {"C-4 01 .. 448"}, 0, 0, {8362, 8362, 8481, 8583, 8645, 8666}},
    // Speed 4 from the first row's volume column, depth 8 on the second row's ticks.
    {"volume-column vibrato A4 then B8, linear", true, {"C-4 01 A4 ...", "... .. B8 ..."}, 0, 6,
     {8363, 8363, 8183, 8037, 7950, 7922}},
    // Sine auto-vibrato, depth 15, rate 16: offsets 0, 5, 10, 13, 14 period units, raising
    // a linear pitch and lowering an Amiga one.
    {"auto-vibrato, linear", true, {"C-4 01 .. ..."}, 15, 0, {8363, 8400, 8438, 8461, 8469}},
    {"auto-vibrato, Amiga", false, {"C-4 01 .. ..."}, 15, 0, {8362, 8338, 8314, 8299, 8294}},
    // 32 period units a tick: up is higher in both tables, down lower.
    {"portamento up 108, linear", true, {"C-4 01 .. 108"}, 0, 0, {8363, 8608, 8860, 9119, 9387, 9662}},
    {"portamento up 108, Amiga", false, {"C-4 01 .. 108"}, 0, 0, {8362, 8522, 8687, 8859, 9038, 9224}},
    {"portamento down 208, linear", true, {"C-4 01 .. 208"}, 0, 0, {8363, 8124, 7893, 7668, 7450, 7238}},
    {"portamento down 208, Amiga", false, {"C-4 01 .. 208"}, 0, 0, {8362, 8209, 8061, 7918, 7781, 7648}},
};

TEST(Pitch, EachTickSoundsAtTheFrequencyOfTheRules) {
    for (const PitchCase& c : pitch_cases) {
        SCOPED_TRACE(c.name);
        const int ticks = c.first_tick + static_cast<int>(c.hz.size());
        const std::vector<int16_t> left =
            render_left(one_note_module(c.linear, c.rows, c.auto_vibrato_depth), ticks);
        ASSERT_GE(left.size(), static_cast<size_t>(ticks * tick_frames));
        for (size_t i = 0; i < c.hz.size(); ++i) {
            const int tick = c.first_tick + static_cast<int>(i);
            const double hz = played_hz(left, tick);
            // A cent is a hundredth of a semitone; the smallest step checked here is 8 cents.
            EXPECT_NEAR(cents(hz, c.hz[i]), 0.0, 2.0)
                << "tick " << tick << ": played " << hz << " Hz, the rules say " << c.hz[i] << " Hz";
        }
    }
}

// The same arpeggio heard as music: each phase a major third and a fifth above the note.
TEST(Pitch, LinearArpeggioPlaysItsIntervalsUpward) {
    const std::vector<int16_t> left = render_left(one_note_module(true, {"C-4 01 .. 047"}), 3);
    ASSERT_GE(left.size(), static_cast<size_t>(3 * tick_frames));
    const double base = played_hz(left, 0);
    EXPECT_NEAR(cents(played_hz(left, 1), base) / 100.0, 4.0, 0.02);
    EXPECT_NEAR(cents(played_hz(left, 2), base) / 100.0, 7.0, 0.02);
}

}  // namespace
