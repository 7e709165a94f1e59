// Tick 0 of a row: note and instrument take-over, periods, the volume column, key-off and
// the row-start effects, checked on the channel and its voice after the row's first tick.
#include <gtest/gtest.h>
#include "sequencer/row_start.h"
#include "sequencer/volume_column.h"
#include "support/tick_harness.h"

namespace {

// Short names for the update flag bits, which the expectations below compare exactly or use as
// masks.
constexpr uint8_t pitch = update_pitch;
constexpr uint8_t volume_bit = update_volume;
constexpr uint8_t trigger = update_trigger;

// Ticks of the rows before `row` at `speed`, so that the next tick is the row's tick 0.
void skip_rows(HarnessPlayback& play, int rows, int speed = 6) { play.run(rows * speed); }

// Row 0 plays C-4 with instrument 01 and row 1 is empty, so row 1's tick 0 shows what a row start
// does with no note, instrument or effect.
TEST(RowStart, EmptyCellStillTransfersPitchAndVolume) {
    HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", ""}));
    ASSERT_NE(play.song(), nullptr);
    skip_rows(play, 1);
    const TickSnapshot row1 = play.tick();
    // Compared exactly, not masked: an empty cell still sets the pitch and volume bits but never
    // the trigger bit.
    EXPECT_EQ(row1.channel.update_flags, pitch | volume_bit);
    EXPECT_EQ(row1.channel.period, 4608);
    EXPECT_EQ(row1.channel.voice, 0);   // no new trigger, the note keeps its voice
    EXPECT_EQ(row1.voice.volume, 127);
}

// One row of the period table check: the module's period mode, the cell's note, the sample's
// relative note and finetune, and the expected note and period.
struct NotePeriodCase {
    const char* name;
    bool linear;
    const char* note;
    int8_t relative_note;
    int8_t finetune;
    uint8_t real_note;
    int32_t period;
};

TEST(RowStart, NoteTakesPeriodFromTableRelativeNoteAndFinetune) {
    // Linear periods here are 7680 - 64 × real note, less the finetune halved and truncated toward
    // zero. C-4 is 48 and gives 7680 - 3072 = 4608; finetune -5 gives 4610 and +5 gives 4606. The
    // wrap case shows that 0 - 2 is kept as the uint8_t 254. The Amiga rows only pin table values.
    const NotePeriodCase cases[] = {
        {"linear C-4", true, "C-4", 0, 0, 48, 4608},
        {"linear finetune -5 adds 2", true, "C-4", 0, -5, 48, 4610},
        {"linear finetune +5 takes 2", true, "C-4", 0, 5, 48, 4606},
        {"linear relative note +12", true, "C-4", 12, 0, 60, 3840},
        {"linear relative note wraps", true, "C-0", -2, 0, 254, 7680 - 64 * 254},
        {"amiga C-4", false, "C-4", 0, 0, 48, 1712},
        {"amiga C-5 finetune 16", false, "C-5", 0, 16, 60, 850},
        {"amiga C-5 finetune -16", false, "C-5", 0, -16, 60, 862},
    };
    // Each case builds a fresh one-cell module, so the first tick is row 0's tick 0 with nothing
    // left over from an earlier case.
    for (const NotePeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmModuleDesc module = harness_module(1, {std::string(c.note) + " 01 .. ..."});
        module.linear = c.linear;
        module.instruments[0].samples[0].relative_note = c.relative_note;
        module.instruments[0].samples[0].finetune = c.finetune;
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.real_note, c.real_note);
        EXPECT_EQ(t.channel.note_period, c.period);
        EXPECT_EQ(t.channel.period, c.period);
        // Masked, because a new note may set other bits beside the trigger.
        EXPECT_EQ(t.channel.update_flags & trigger, trigger);
        // A set start sample shows that the voice was handed a sample to begin.
        EXPECT_NE(t.voice.start_sample, nullptr);
    }
}

// Tone portamento keeps the playing note: the cell's note only becomes the target.
TEST(RowStart, TonePortamentoWithNoteSetsTargetWithoutTrigger) {
    // Both tone portamento effects must leave the playing note alone at the row start.
    for (const char* effect : {"308", "500"}) {
        SCOPED_TRACE(effect);
        HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", std::string("E-4 .. .. ") + effect}));
        ASSERT_NE(play.song(), nullptr);
        skip_rows(play, 1);
        const TickSnapshot t = play.tick();
        // The channel keeps C-4 (48) and its period of 4608. Only note_period and the target take
        // E-4's 7680 - 64 × 52 = 4352.
        EXPECT_EQ(t.channel.note, 48);
        EXPECT_EQ(t.channel.period, 4608);
        EXPECT_EQ(t.channel.note_period, 4352);
        EXPECT_EQ(t.channel.porta_target_period, 4352);
        EXPECT_EQ(t.channel.update_flags & trigger, 0);
        EXPECT_EQ(t.channel.voice, 0);
    }
}

// Under tone portamento, an instrument number resets volume, panning and fade-out from the sample
// already playing, not from the instrument named in the cell.
TEST(RowStart, TonePortamentoWithInstrumentResetsWithTheCurrentSample) {
    XmModuleDesc module = harness_module(1, {"C-4 01 20 ...", "E-4 02 .. 308"});
    module.instruments[0].samples[0].volume = 48;
    module.instruments[0].samples[0].panning = 200;
    // A second instrument is added so that instrument 02 exists; its sample must not be the one
    // used.
    module.instruments.push_back(xm_instrument(harness_sample(20)));
    HarnessPlayback play(module);
    ASSERT_NE(play.song(), nullptr);
    // Volume column 0x20 sets 0x20 - 0x10 = 16 on row 0, so the 48 seen next can only come from
    // the reset.
    EXPECT_EQ(play.run(6).back().channel.volume, 16);
    const TickSnapshot t = play.tick();
    EXPECT_EQ(t.channel.instrument_index, 0);
    EXPECT_EQ(t.channel.volume, 48);
    EXPECT_EQ(t.channel.panning, 200);
    EXPECT_EQ(t.channel.fadeout_volume, 65536);
    EXPECT_EQ(t.channel.update_flags & trigger, 0);
}

// Volume column F8 is a tone portamento. Its nibble 8 is stored as a speed of 128 (8 × 16), and
// the period already reaches E-4's 4352 on tick 0.
TEST(RowStart, VolumeColumnTonePortamentoChangesPitchAtOnceWithoutRestart) {
    HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", "E-4 .. F8 ..."}));
    ASSERT_NE(play.song(), nullptr);
    skip_rows(play, 1);
    const TickSnapshot t = play.tick();
    EXPECT_EQ(t.channel.note, 52);
    EXPECT_EQ(t.channel.period, 4352);
    EXPECT_EQ(t.channel.porta_target_period, 4352);
    EXPECT_EQ(t.channel.porta_speed, 128);
    EXPECT_EQ(t.channel.update_flags & trigger, 0);
    EXPECT_EQ(t.channel.voice, 0);
    // On tick 1 the period equals the target, so the slide leaves it at 4352.
    EXPECT_EQ(play.tick().channel.period, 4352);   // the per-tick slide has nothing left to do
}

// The channel's volume, panning and update flags expected after one volume column byte, starting
// from volume 32 and panning 128.
struct VolumeColumnCase {
    uint8_t value;
    int32_t volume;
    int32_t panning;
    uint8_t flags;
};

// With a start of 32: 0x10..0x50 set the value minus 0x10, and 0x55 does nothing. 6x and 7x slide
// down and up by x at once (0x6F gives 32 - 15 = 17). 8x and 9x are the fine slides (29, 35). Cx
// sets panning to x × 16 (64), and Dx and Ex move it left and right by x (125, 131).
TEST(RowStart, VolumeColumnAtRowStart) {
    const VolumeColumnCase cases[] = {
        {0x05, 32, 128, 0},          {0x10, 0, 128, volume_bit},    {0x50, 64, 128, volume_bit},
        {0x55, 32, 128, 0},          {0x62, 30, 128, volume_bit},   {0x6F, 17, 128, volume_bit},
        {0x72, 34, 128, volume_bit}, {0x83, 29, 128, volume_bit},   {0x93, 35, 128, volume_bit},
        {0xC4, 32, 64, update_panning}, {0xD3, 32, 125, update_panning}, {0xE3, 32, 131, update_panning},
    };
    for (const VolumeColumnCase& c : cases) {
        SCOPED_TRACE(c.value);
        // The channel is zero-initialised, so its update flags start at 0 and the expected flags
        // come only from this byte.
        ChannelState ch{};
        ch.volume = 32;
        ch.panning = 128;
        // Called on a bare ChannelState, with no playback, song or voice involved.
        apply_volume_column(&ch, c.value);
        EXPECT_EQ(ch.volume, c.volume);
        EXPECT_EQ(ch.panning, c.panning);
        EXPECT_EQ(ch.update_flags, c.flags);
    }
    ChannelState ch{};
    ch.volume = 60;
    // 60 + 15 = 75 is clamped to 64.
    apply_volume_column(&ch, 0x7F);
    EXPECT_EQ(ch.volume, 64);
    // Ax and Bx set the vibrato speed and depth separately, so the second byte leaves the first
    // one's value alone.
    apply_volume_column(&ch, 0xA5);
    apply_volume_column(&ch, 0xB7);
    EXPECT_EQ(ch.vibrato.speed, 5);
    EXPECT_EQ(ch.vibrato.depth, 7);
}

// Without a volume envelope a key-off silences at once; with one the envelope leaves its
// sustain point and the fade-out starts on the key-off tick.
TEST(RowStart, KeyOffWithAndWithoutVolumeEnvelope) {
    {
        SCOPED_TRACE("no envelope");
        HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", "=== .. .. ..."}));
        ASSERT_NE(play.song(), nullptr);
        skip_rows(play, 1);
        const TickSnapshot t = play.tick();
        // Without an envelope the key-off sets the envelope output and the voice volume to 0 on
        // the same tick.
        EXPECT_EQ(t.channel.key_off, 1);
        EXPECT_EQ(t.channel.volume_env.out, 0);
        EXPECT_EQ(t.voice.volume, 0);
    }
    {
        SCOPED_TRACE("envelope with sustain");
        XmModuleDesc module = harness_module(1, {"C-4 01 .. ...", "=== .. .. ..."});
        XmEnvelopeDesc& env = module.instruments[0].volume_envelope;
        // Sustain point 1 is (4, 32), so a held note stops at output 32 from envelope tick 4 on.
        env.points = {{0, 64}, {4, 32}, {8, 0}};
        env.on = true;
        env.sustain = true;
        env.sustain_point = 1;
        module.instruments[0].fadeout = 1024;
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        const std::vector<TickSnapshot> held = play.run(6);
        // Tick 4 of row 0 reaches the sustain point, and tick 5 stays there. No fade-out runs
        // while the key is held.
        EXPECT_EQ(held[4].channel.volume_env.out, 32);
        EXPECT_EQ(held[5].channel.volume_env.out, 32);
        EXPECT_EQ(held[5].channel.fadeout_volume, 65536);
        const std::vector<TickSnapshot> released = play.run(2);
        EXPECT_EQ(released[0].channel.volume_env.out, 32);
        // From the key-off tick itself, fade-out takes 2048 a tick, twice the instrument's 1024.
        EXPECT_EQ(released[0].channel.fadeout_volume, 65536 - 2048);
        // The envelope output moves only on the next tick. It reaches envelope tick 5 on the slope
        // from (4, 32) to (8, 0), which gives 32 - 8 = 24.
        EXPECT_EQ(released[1].channel.volume_env.out, 24);
        EXPECT_EQ(released[1].channel.fadeout_volume, 65536 - 4096);
    }
}

TEST(RowStart, InstrumentWithKeyOffStillReleasesTheKey) {
    // The cell carries both a key-off and instrument 01, and the instrument must not cancel the
    // release.
    HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", "=== 01 .. ..."}));
    ASSERT_NE(play.song(), nullptr);
    skip_rows(play, 1);
    const TickSnapshot t = play.tick();
    EXPECT_EQ(t.channel.key_off, 1);
    EXPECT_EQ(t.channel.volume_env.out, 0);
}

struct SongFieldCase {
    const char* effect;
    int32_t speed;
    int32_t samples_per_tick;
    int32_t global_volume;
};

// F below 0x20 sets the speed (0x1F = 31, 0 kept as 0), and from 0x20 up it sets the tempo. 3445
// and 432 match 220500 / (2 × tempo), rounded down, for 32 and 255. G clamps at 64, so 0x50 gives
// 64.
TEST(RowStart, SpeedTempoAndGlobalVolume) {
    const SongFieldCase cases[] = {
        {"F1F", 31, 882, 64}, {"F20", 6, 3445, 64}, {"F00", 0, 882, 64}, {"FFF", 6, 432, 64},
        {"G50", 6, 882, 64},  {"G20", 6, 882, 32},  {"G00", 6, 882, 0},
    };
    for (const SongFieldCase& c : cases) {
        SCOPED_TRACE(c.effect);
        HarnessPlayback play(harness_module(1, {std::string("C-4 01 .. ") + c.effect}));
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        // Speed and samples per tick are read from the playback state once tick 0 has run, so the
        // row's own effect is already in them.
        EXPECT_EQ(play.state().speed, c.speed);
        EXPECT_EQ(play.state().samples_per_tick, c.samples_per_tick);
        EXPECT_EQ(t.global_volume, c.global_volume);
    }
}

TEST(RowStart, SetVolumeAboveRangeIsKeptUntilASlideBringsItBack) {
    // C50 sets 0x50 = 80, above 64. A10 on row 1 then slides it up.
    HarnessPlayback play(harness_module(1, {"C-4 01 .. C50", "... .. .. A10"}));
    ASSERT_NE(play.song(), nullptr);
    EXPECT_EQ(play.tick().channel.volume, 80);
    play.run(5);
    // Row 1's tick 0 does not run the volume slide, so 80 survives.
    EXPECT_EQ(play.tick().channel.volume, 80);
    // The first slide tick clamps to 64 instead of going from 80 to 81.
    EXPECT_EQ(play.tick().channel.volume, 64);
}

TEST(RowStart, SampleOffset) {
    {
        SCOPED_TRACE("inside the sample: the new note starts there");
        // 902 puts the start at 2 × 256 = 512 and remembers 2.
        HarnessPlayback play(harness_module(1, {"C-4 01 .. 902"}));
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.voice.start_position, 512);
        EXPECT_EQ(t.channel.sample_offset_memory, 2);
    }
    {
        SCOPED_TRACE("at or beyond the loop end: restart without trigger");
        // 904 asks for 0x400 = 1024, at or beyond the loop end of the default sample. D-4 takes no
        // new voice and restarts the old one.
        HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", "D-4 .. .. 904"}));
        ASSERT_NE(play.song(), nullptr);
        play.run(6);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.update_flags & trigger, 0);
        EXPECT_EQ(t.channel.voice, 0);
        EXPECT_EQ(t.voice.restarts, 1u);
        // 7680 - 64 × 50 for D-4.
        EXPECT_EQ(t.channel.period, 4480);   // with the new pitch
    }
    {
        SCOPED_TRACE("at the loop end of a looped sample, inside its data: restart");
        XmModuleDesc module = harness_module(1, {"C-4 01 .. ...", "C-4 01 .. 902"});
        XmSampleDesc& sample = module.instruments[0].samples[0];
        sample.loop = XmLoop::forward;
        // Loop 256..512. 902 lands exactly on the loop end, which still lies inside the data, so
        // only the restart bit is set.
        sample.loop_start = 256;
        sample.loop_length = 256;
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        play.run(6);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.update_flags & (trigger | update_restart), update_restart);
        EXPECT_EQ(t.channel.voice, 0);
        EXPECT_EQ(t.voice.restarts, 1u);
    }
    {
        SCOPED_TRACE("on a row without a note: armed for the next trigger");
        // Row 1 carries 903 with no note, and row 2 plays D-4.
        HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", "... .. .. 903", "D-4 .. .. ..."}));
        ASSERT_NE(play.song(), nullptr);
        play.run(6);
        // The playing voice is moved to 100, so it can be checked that arming the offset does not
        // move it.
        play.state().voices[play.channel(0).voice].position = 100;
        const TickSnapshot armed = play.tick();
        // 3 × 256 = 768 is stored for the next start, while the current position stays 100.
        EXPECT_EQ(armed.voice.start_offset, 768u);
        EXPECT_EQ(armed.voice.position, 100);
        play.run(5);
        const TickSnapshot started = play.tick();
        // D-4 starts on a voice other than 0, at the armed 768.
        EXPECT_EQ(started.channel.voice, 32);
        EXPECT_EQ(started.voice.start_position, 768);
    }
    {
        SCOPED_TRACE("900 uses the memory");
        // 900 reuses the remembered 1, so it starts at 256.
        HarnessPlayback play(harness_module(1, {"C-4 01 .. 901", "C-4 01 .. 900"}));
        ASSERT_NE(play.song(), nullptr);
        play.run(6);
        EXPECT_EQ(play.tick().voice.start_position, 256);
    }
}

TEST(RowStart, SetEnvelopePositionOnlyWithVolumeEnvelopeOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        XmModuleDesc module = harness_module(1, {"C-4 01 .. L05"});
        XmEnvelopeDesc& env = module.instruments[0].volume_envelope;
        // Points (0, 64) and (10, 0): at envelope tick 5 the output is halfway, 32.
        env.points = {{0, 64}, {10, 0}};
        env.on = on;
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.volume_env.tick, on ? 5 : 0);
        // With the envelope off, L05 is ignored: tick 0, output 64.
        EXPECT_EQ(t.channel.volume_env.out, on ? 32 : 64);
    }
}

// The offset of the last tremolo tick stays in the volume when the tremolo ends.
TEST(RowStart, TremoloLeavesItsOffsetInTheVolume) {
    // Volume column 30 gives 32, and 744 is a tremolo with speed 4 and depth 4 on row 0 only.
    HarnessPlayback play(harness_module(1, {"C-4 01 30 744", "... .. .. ..."}));
    ASSERT_NE(play.song(), nullptr);
    const std::vector<TickSnapshot> row = play.run(6);
    EXPECT_EQ(row[5].channel.volume, 32);
    EXPECT_EQ(row[5].channel.volume_delta, 15);
    const TickSnapshot next = play.tick();
    // 32 + the last delta of 15 becomes the stored volume, and the delta is cleared.
    EXPECT_EQ(next.channel.volume, 47);
    EXPECT_EQ(next.channel.volume_delta, 0);
}

// E5y changes the sample's finetune for every later note of the play, through the
// playback copy: the loaded song keeps its value.
TEST(RowStart, SetFinetuneChangesTheSharedSampleForItsNextNote) {
    HarnessPlayback play(harness_module(1, {"C-4 01 .. E58", "C-4 .. .. ..."}));
    ASSERT_NE(play.song(), nullptr);
    // The note on the same row is computed before E58 takes effect, so it keeps 4608.
    EXPECT_EQ(play.tick().channel.period, 4608);
    // The new finetune lives in the playback's own table, indexed by instrument and sample, so the
    // loaded song stays at 0.
    EXPECT_EQ(play.state().finetune[0][0], 8);
    EXPECT_EQ(play.song()->instruments[0].samples[0]->finetune, 0);
    play.run(5);
    // The next C-4 uses finetune 8: 4608 - 8 / 2 = 4604.
    EXPECT_EQ(play.tick().channel.period, 4604);
}

struct SetterCase {
    const char* effect;
    int32_t panning;
    uint8_t vibrato_waveform;
    uint8_t tremolo_waveform;
    uint8_t flags;
};

TEST(RowStart, PanningAndWaveformSetters) {
    // 8xx sets panning directly, and E8x sets x × 16 (15 gives 240). E4x and E7x set the vibrato
    // and tremolo waveforms. P12 only raises the panning flag on tick 0 and leaves 128, while P00
    // raises nothing.
    const SetterCase cases[] = {
        {"880", 0x80, 0, 0, update_panning}, {"8FF", 0xFF, 0, 0, update_panning},
        {"E8F", 240, 0, 0, update_panning},  {"E47", 128, 7, 0, 0},
        {"E75", 128, 0, 5, 0},               {"P00", 128, 0, 0, 0},
        {"P12", 128, 0, 0, update_panning},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.effect);
        HarnessPlayback play(harness_module(1, {"C-4 01 .. ...", std::string("... .. .. ") + c.effect}));
        ASSERT_NE(play.song(), nullptr);
        play.run(6);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.panning, c.panning);
        EXPECT_EQ(t.channel.vibrato.waveform, c.vibrato_waveform);
        EXPECT_EQ(t.channel.tremolo.waveform, c.tremolo_waveform);
        EXPECT_EQ(t.channel.update_flags & update_panning, c.flags);
    }
}

// A waveform number of 4 or more keeps the vibrato running through a new instrument.
TEST(RowStart, InstrumentResetKeepsTheVibratoPositionForWaveformsFrom4) {
    // Row 0 sets the waveform, row 1 runs vibrato 4F1, and row 2 brings instrument 01 again.
    for (const char* waveform : {"E40", "E44"}) {
        SCOPED_TRACE(waveform);
        HarnessPlayback play(
            harness_module(1, {std::string("... .. .. ") + waveform, "C-4 01 .. 4F1", "C-4 01 .. ..."}));
        ASSERT_NE(play.song(), nullptr);
        play.run(12);
        // Five slide ticks × speed 15 = 75, and 75 - 64 = 11.
        EXPECT_EQ(play.channel(0).vibrato.pos, 11);   // 5 x 15 wrapped into -32..31
        // waveform[2] is the digit after E4: 4 keeps the position and 0 resets it.
        EXPECT_EQ(play.tick().channel.vibrato.pos, waveform[2] == '4' ? 11 : 0);
    }
}

struct MemoryCase {
    const char* name;
    const char* first;
    const char* second;
    int32_t period_after_first;
    int32_t period_after_second;
    int32_t volume_after_second;
};

// Fine slides act once at the row start; a zero parameter repeats the last one.
TEST(RowStart, FineSlidesAndTheirMemories) {
    // E1y and E2y move the period by 4 × y, and X1y and X2y by y. E12 gives 4608 - 8 = 4600, and
    // E10 repeats it down to 4592. Volume starts at 32: EA5 gives 37 then 42, EB5 gives 27 then
    // 22, and EBF gives 32 - 15 - 15 = 2.
    const MemoryCase cases[] = {
        {"E1y fine porta up", "E12", "E10", 4600, 4592, 32},
        {"E2y fine porta down", "E23", "E20", 4620, 4632, 32},
        {"X1y extra fine up", "X13", "X10", 4605, 4602, 32},
        {"X2y extra fine down", "X25", "X20", 4613, 4618, 32},
        {"EAy fine volume up", "EA5", "EA0", 4608, 4608, 42},
        {"EBy fine volume down", "EB5", "EB0", 4608, 4608, 22},
        {"EBy stops at 0", "EBF", "EBF", 4608, 4608, 2},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Volume column 30 sets the volume to 32 before the fine volume slides.
        HarnessPlayback play(harness_module(1, {std::string("C-4 01 30 ") + c.first, std::string("... .. .. ") + c.second}));
        ASSERT_NE(play.song(), nullptr);
        const std::vector<TickSnapshot> first = play.run(6);
        EXPECT_EQ(first[5].channel.period, c.period_after_first);
        const TickSnapshot second = play.tick();
        EXPECT_EQ(second.channel.period, c.period_after_second);
        EXPECT_EQ(second.channel.volume, c.volume_after_second);
    }
}

struct OddCellCase {
    const char* name;
    uint8_t note;
    uint8_t instrument;
    uint8_t channel_note;
    int32_t volume;
    bool silent;
};

// Out-of-range instruments select the empty instrument and the silent sample; cell notes
// 97..254 count as no note.
TEST(RowStart, OddInstrumentsAndNotesAreSafe) {
    // Cell notes count from 1, so cell note 49 becomes channel note 48, C-4, and still gets period
    // 4608 on the silent sample. Notes 98..254 leave note 0, start no sample and keep volume 64.
    const OddCellCase cases[] = {
        {"instrument beyond the count", 49, 5, 48, 0, true},
        {"note 98 is no note", 98, 1, 0, 64, false},
        {"note 200 is no note", 200, 1, 0, 64, false},
        {"note 254 is no note", 254, 1, 0, 64, false},
    };
    for (const OddCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        XmModuleDesc module = harness_module(1, {});
        // The cell is built directly because these note and instrument values have no text form.
        module.patterns[0].cells[0] = XmCell{c.note, c.instrument, 0, 0, 0};
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.channel.note, c.channel_note);
        EXPECT_EQ(t.channel.volume, c.volume);
        if (c.silent) {
            EXPECT_EQ(t.voice.start_sample, &silent_sample);
            EXPECT_EQ(t.channel.note_period, 4608);
        } else {
            EXPECT_EQ(t.channel.update_flags & trigger, 0);
            EXPECT_EQ(t.voice.start_sample, nullptr);
        }
    }
}

// A sample map entry of 16 or more, and a slot without a sample, play the silent sample.
TEST(RowStart, SampleMapBeyondTheSamplesSelectsSilence) {
    // Slot 3 is a free slot, while 16 and 255 lie beyond any sample index.
    for (uint8_t slot : {uint8_t{3}, uint8_t{16}, uint8_t{255}}) {
        SCOPED_TRACE(slot);
        XmModuleDesc module = harness_module(1, {"C-4 01 .. ..."});
        // Entry 48 is the map entry for C-4, the note the cell plays.
        module.instruments[0].sample_map[48] = slot;
        HarnessPlayback play(module);
        ASSERT_NE(play.song(), nullptr);
        const TickSnapshot t = play.tick();
        EXPECT_EQ(t.voice.start_sample, &silent_sample);
        EXPECT_EQ(t.channel.volume, 0);
        play.run(5);   // and the later ticks look it up the same way
    }
}

}  // namespace
