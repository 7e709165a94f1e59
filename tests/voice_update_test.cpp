/*
 * Tests how a channel's state reaches its mixer voice. note_to_period and voice_frequency turn
 * notes and periods into hertz for the Amiga and linear tables, voice_set_step turns hertz into a
 * 32.32 step at the output rate, and update_voice applies the channel's update flags to the voice
 * the channel owns. The fixture builds a Playback with playback_start and a channel on voice 5
 * with one looped sample. Each test sets channel or voice fields first and then calls run(). In
 * these cases a note start moves the channel to the other voice of its pair when the current voice
 * still has a sample, and leaves the old voice silenced to ramp down.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sequencer/voice.h"
#include "sequencer/voice_pitch.h"
#include "sequencer/voice_update.h"

namespace {

// Voices and channel as a start of playback leaves them, with one sample on hand.
class VoiceUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // Every field is reset on each test, so the cases never carry state between tests; flags
        // start as a linear-table song.
        song = Song{};
        song.song_flags = song_flag_linear;
        song.default_global_volume = 64;
        playback_start(&play, &song);
        channel = ChannelState{};
        channel.voice = 5;
        channel.volume = 64;
        // A volume envelope output of 64 and a fadeout of 65536 are the full values, so only the
        // channel volume scales the voice until a case changes them.
        channel.volume_env.out = 64;
        // A panning envelope output of 32 is its centre, which leaves the channel panning
        // unshifted.
        channel.panning_env.out = 32;
        channel.fadeout_volume = 65536;
        sample = Sample{};
        sample.length = 1000;
        sample.loop_start = 200;
        // The loop ends at 200 + 300 = 500, halfway through the 1000-frame sample; the
        // start-offset cases below depend on that end.
        sample.loop_length = 300;
    }

    // update_voice reads the flags from the channel, so they are set there before each call; the
    // call may clear bits it could not apply (see ZeroPeriodKeepsThePreviousStep).
    void run(uint8_t flags) {
        channel.update_flags = flags;
        update_voice(&play, &channel, &sample);
    }

    Song song{};
    Playback play{};
    // Points into play's voice array, which is valid only because play is declared before this
    // member and so is built first.
    Voice* voices = play.voices;
    ChannelState channel{};
    Sample sample{};
};

TEST(NoteToPeriod, AmigaTableWithFinetune) {
    struct Case { int32_t note, finetune, period; };
    // Note 48 at finetune 0 is period 1712; four octaves down (note 0) it is 1712 * 16 = 27392,
    // four up (note 96) 1712 / 16 = 107. A positive finetune shortens the period and a negative
    // one lengthens it; notes past the table give 0.
    const Case cases[] = {
        {48, 0, 1712}, {48, 127, 1616}, {48, -128, 1813}, {60, 16, 850}, {60, -16, 862},
        {0, -128, 28930}, {0, 0, 27392}, {96, 0, 107}, {177, 0, 0}, {250, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(note_to_period(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
}

// The offset of a tick (arpeggio, vibrato, auto-vibrato) raises a linear pitch and lowers
// an Amiga one: the same value bends the two kinds of song in opposite directions.
TEST(VoiceFrequency, BothTablesWithTheTicksOffset) {
    // Linear periods fall 64 per semitone and 768 per octave (4608 gives 8363 Hz, 3840 twice
    // that), and the offset is subtracted: 4608 - 256 = 4352, four semitones up. Amiga periods are
    // inversely proportional to hertz and the offset is added, so 1712 + 5 plays lower.
    struct Case { int32_t period, delta; bool linear; int32_t hz; };
    const Case cases[] = {
        {4608, 0, true, 8363}, {3840, 0, true, 16726}, {5376, 0, true, 4181},
        {4608, 256, true, 10536},   // arpeggio +4 semitones
        {4608, 448, true, 12530},   // arpeggio +7 semitones
        {4608, -24, true, 8183},    // vibrato 448 on its second tick
        {4608, 5, true, 8400},      // sine auto-vibrato, depth 15, rate 16, first tick
        {4864, 256, true, 8363},    // a semitone down, offset a semitone up
        {1712, 0, false, 8362}, {856, 0, false, 16725}, {-5, 0, false, -2863411},
        {1712, 5, false, 8338}, {1712, -5, false, 8387},
    };
    // Amiga hertz are truncated: 1712 gives 8362 where the linear table gives 8363 for its middle
    // period.
    for (const Case& c : cases)
        EXPECT_EQ(voice_frequency(c.period, c.delta, c.linear), c.hz)
            << c.period << " " << c.delta << " " << c.linear;
}

// The period-minus-offset difference is not wrapped: INT32_MIN minus INT32_MAX still reads as the
// highest pitch and INT32_MAX minus INT32_MIN as the lowest, which falls to 0 Hz.
TEST(VoiceFrequency, LinearPitchesFarBeyondTheTableSaturate) {
    EXPECT_EQ(voice_frequency(-9193, 0, true), 2147271494);   // the last that fits in 32 bits
    EXPECT_EQ(voice_frequency(-9194, 0, true), INT32_MAX);
    EXPECT_EQ(voice_frequency(-9000, 194, true), INT32_MAX);
    EXPECT_EQ(voice_frequency(INT32_MIN, INT32_MAX, true), INT32_MAX);
    EXPECT_EQ(voice_frequency(INT32_MAX, INT32_MIN, true), 0);
}

// The step is hertz / 44100 as 32.32 fixed point, truncated: 8363 * 2^32 / 44100 gives 814485521
// with no integer part. Anything below 100 Hz, including negative values, takes the 100 Hz step.
TEST(VoiceStep, ThirtyTwoDotThirtyTwoAtTheOutputRate) {
    struct Case { int32_t hz, step_int; uint32_t step_frac; };
    const Case cases[] = {
        {8363, 0, 814485521u}, {100, 0, 9739154u}, {99, 0, 9739154u}, {-7, 0, 9739154u},
        {44100, 1, 0u}, {88200, 2, 0u},
    };
    for (const Case& c : cases) {
        Voice v{};
        voice_set_step(&v, c.hz);
        EXPECT_EQ(v.step_int, c.step_int) << c.hz;
        EXPECT_EQ(v.step_frac, c.step_frac) << c.hz;
    }
}

// Period 4608 plays at 8363 Hz in the linear table, so the step must equal VoiceStep's 8363 case.
TEST_F(VoiceUpdate, PitchReachesTheVoiceInBothTables) {
    channel.period = 4608;
    run(update_pitch);
    EXPECT_EQ(voices[5].step_int, 0);
    EXPECT_EQ(voices[5].step_frac, 814485521u);

    // Linear: the offset raises the pitch, four semitones to 10536 Hz.
    channel.period_delta = 256;
    run(update_pitch);
    Voice expected{};
    voice_set_step(&expected, 10536);
    EXPECT_EQ(voices[5].step_frac, expected.step_frac);

    // Amiga: a negative period plays at the 100 Hz floor.
    song.song_flags = 0;
    channel.period = 100;
    channel.period_delta = -150;
    run(update_pitch);
    EXPECT_EQ(voices[5].step_frac, 9739154u);
}

// In both tables period plus offset is 40 - 40 = 0 here. update_voice then leaves the step as it
// was and drops only the update_pitch bit; the volume bit stays set.
TEST_F(VoiceUpdate, ZeroPeriodKeepsThePreviousStep) {
    for (uint16_t flags : {uint16_t{0}, song_flag_linear}) {
        song.song_flags = flags;
        voices[5].step_int = 3;
        voices[5].step_frac = 77;
        channel.period = 40;
        channel.period_delta = -40;
        run(update_pitch | update_volume);
        EXPECT_EQ(channel.update_flags, update_volume);
        EXPECT_EQ(voices[5].step_int, 3);
        EXPECT_EQ(voices[5].step_frac, 77u);
    }
}

// Amiga INT32_MAX + 100 falls to the 100 Hz floor. Linear INT32_MIN - (-100) saturates at
// INT32_MAX Hz, whose integer step is INT32_MAX / mix_rate.
TEST_F(VoiceUpdate, ExtremePeriodsStayDefined) {
    song.song_flags = 0;
    channel.period = INT32_MAX;
    channel.period_delta = 100;
    run(update_pitch);
    EXPECT_EQ(voices[5].step_frac, 9739154u);
    song.song_flags = song_flag_linear;
    channel.period = INT32_MIN;
    channel.period_delta = -100;
    run(update_pitch);
    EXPECT_EQ(voices[5].step_int, INT32_MAX / mix_rate);
}

// At full channel volume, envelope, fadeout and global volume the voice volume is 127, and halving
// any one factor gives 63. The channel volume plus its delta is what counts, so 60 + 4 acts as 64
// and 40 - 40 as 0.
TEST_F(VoiceUpdate, VolumeScalesByEnvelopeFadeoutAndGlobalVolume) {
    struct Case { int32_t volume, delta, env, fade, global, expected; };
    const Case cases[] = {
        {64, 0, 64, 65536, 64, 127},
        {64, 0, 64, 65536, 32, 63},
        {40, -40, 64, 65536, 64, 0},
        {60, 4, 64, 65536, 64, 127},
        {64, 0, 32, 65536, 64, 63},
        {64, 0, 64, 32768, 64, 63},
        {255, 0, 64, 65536, 64, 508},   // set-volume parameters above 64 are not reduced
    };
    // With pan 128 the gains split the volume as volume * 128 / 255 to the right and volume * 127
    // / 255 to the left, which gives 63 each for a volume of 127.
    voices[5].pan = 128;
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.volume_delta = c.delta;
        channel.volume_env.out = c.env;
        channel.fadeout_volume = c.fade;
        play.global_volume = c.global;
        run(update_volume);
        EXPECT_EQ(voices[5].volume, c.expected) << c.volume << " " << c.env << " " << c.global;
        EXPECT_EQ(voices[5].gain_right, c.expected * 128 / 255);
        EXPECT_EQ(voices[5].gain_left, c.expected * 127 / 255);
    }
}

// An envelope output of 32 leaves the panning as it is, and 64 or 0 push it to the extremes.
// Out-of-range panning (-40, 300) clamps to 0 and 255. Gains follow the final pan: pan 196 with
// volume 127 gives right 127 * 196 / 255 = 97 and left 127 * 59 / 255 = 29.
TEST_F(VoiceUpdate, PanningEnvelopeShiftsMostNearTheCentre) {
    struct Case { int32_t panning, env, pan, left, right; };
    const Case cases[] = {
        {128, 64, 255, 0, 127}, {128, 0, 0, 127, 0},  {0, 64, 0, 127, 0},
        {255, 0, 255, 0, 127},  {100, 64, 196, 29, 97}, {128, 32, 128, 63, 63},
        {64, 32, 64, 95, 31},   {-40, 32, 0, 127, 0},  {300, 32, 255, 0, 127},
    };
    voices[5].volume = 127;
    for (const Case& c : cases) {
        channel.panning = c.panning;
        channel.panning_env.out = c.env;
        run(update_panning);
        EXPECT_EQ(voices[5].pan, c.pan) << c.panning << " " << c.env;
        EXPECT_EQ(voices[5].gain_left, c.left) << c.panning << " " << c.env;
        EXPECT_EQ(voices[5].gain_right, c.right) << c.panning << " " << c.env;
    }
}

// Both flags in one call: the gains come from the new volume 127 and pan 255 and not from the
// stale 10 and 0, so volume and pan are both applied before the gains are computed.
TEST_F(VoiceUpdate, VolumeAndPanTogetherUseTheNewValuesForTheGains) {
    voices[5].volume = 10;
    voices[5].pan = 0;
    channel.panning = 255;
    run(update_volume | update_panning);
    EXPECT_EQ(voices[5].volume, 127);
    EXPECT_EQ(voices[5].gain_right, 127);
    EXPECT_EQ(voices[5].gain_left, 0);
}

TEST_F(VoiceUpdate, NoteStartsAlternateBetweenTheVoicePair) {
    channel.period = 4608;
    channel.panning = 128;
    // The first note starts where it is because voice 5 has no sample yet; a voice is taken as
    // sounding only once its sample is set.
    run(update_trigger | update_volume | update_pitch | update_panning);
    // The first note finds voice 5 silent and starts there.
    ASSERT_EQ(channel.voice, 5);
    EXPECT_EQ(voices[5].start_sample, &sample);
    // Setting ramp_note and sample by hand mimics the mixer taking up the note, so the next
    // trigger finds voice 5 busy.
    voices[5].ramp_note = voices[5].note_starts;   // taken by the mixer
    voices[5].sample = &sample;
    EXPECT_GT(voices[5].gain_left, 0);

    // Each trigger moves to the other voice of the pair, 5 to 37 and back, because the voice left
    // behind is still sounding.
    for (const int next : {37, 5, 37}) {
        Voice* old = &voices[channel.voice];
        old->position = 123;
        run(update_trigger | update_volume | update_pitch);
        ASSERT_EQ(channel.voice, next);
        const Voice& now = voices[next];
        EXPECT_EQ(now.start_sample, &sample);
        EXPECT_EQ(now.start_position, 0);
        // A note_starts that differs from ramp_note marks a note that the mixer has not yet taken.
        EXPECT_NE(now.note_starts, now.ramp_note);
        EXPECT_EQ(now.volume, 127);
        EXPECT_EQ(now.pan, 128);   // carried over from the old voice
        // The voice left behind keeps playing its sample, silenced for the ramp down.
        EXPECT_EQ(old->sample, &sample);
        EXPECT_EQ(old->position, 123);
        EXPECT_EQ(old->volume, 0);
        EXPECT_EQ(old->gain_left, 0);
        EXPECT_EQ(old->gain_right, 0);
        EXPECT_TRUE(old->left_behind);
        EXPECT_FALSE(now.left_behind);
        // The old voice keeps a nonzero step, so the mixer can keep advancing it while its gain
        // ramps down.
        EXPECT_NE(old->step_frac, 0u);
        voices[next].ramp_note = voices[next].note_starts;   // taken by the mixer
        voices[next].sample = &sample;
    }
}

// Partners are 32 apart in both directions: 5 pairs with 37, and 63 pairs with 31.
TEST_F(VoiceUpdate, PartnerOfAnUpperVoiceIsBelow) {
    channel.voice = 63;
    voices[63].sample = &sample;
    run(update_trigger);
    EXPECT_EQ(channel.voice, 31);
    EXPECT_EQ(voices[31].start_sample, &sample);
    EXPECT_EQ(voices[63].start_sample, nullptr);
}

TEST_F(VoiceUpdate, NoteStartOrdersTheNoteAndConsumesTheStartOffset) {
    struct Case { uint32_t offset, position; };
    // An offset below the loop end (500) is kept; at or past it, even one far beyond the sample's
    // 1000 frames, the note starts at 0.
    const Case cases[] = {{0, 0}, {499, 499}, {500, 0}, {4000000000u, 0}};
    for (const Case& c : cases) {
        Voice& v = voices[5];
        // The voice is rebuilt with no sample each time, so the trigger stays on voice 5 instead
        // of moving to its partner.
        v = Voice{};
        v.start_offset = c.offset;
        v.position_frac = 99;
        v.direction = LoopDirection::backward;
        v.ramp_gain_left = v.ramp_gain_right = 7;
        v.ramp_left = 40;
        v.note_starts = 41;
        v.ramp_note = 41;
        channel.voice = 5;
        run(update_trigger);
        EXPECT_EQ(channel.voice, 5);
        EXPECT_EQ(v.start_sample, &sample);
        EXPECT_EQ(v.start_position, static_cast<int32_t>(c.position)) << c.offset;
        EXPECT_EQ(v.start_offset, 0u);
        // What plays is the mixer's: the note start only orders the note and counts it.
        EXPECT_EQ(v.note_starts, 42u);
        EXPECT_EQ(v.position_frac, 99u);
        EXPECT_EQ(v.direction, LoopDirection::backward);
        EXPECT_EQ(v.ramp_gain_left, 7u);
        EXPECT_EQ(v.ramp_left, 40);
    }
}

// A start offset armed on the old voice moves with the note to voice 37, where it becomes the
// start position, and is cleared there.
TEST_F(VoiceUpdate, ArmedOffsetFollowsTheNoteToThePartner) {
    voices[5].sample = &sample;
    voices[5].start_offset = 256;
    run(update_trigger);
    EXPECT_EQ(channel.voice, 37);
    EXPECT_EQ(voices[37].start_position, 256);
    EXPECT_EQ(voices[37].start_offset, 0u);
}

// A restart only counts a rewind. It does not move to the partner, start a note or touch the ramp
// and gains, but it does consume the armed start offset.
TEST_F(VoiceUpdate, RestartOrdersARewindWithoutRetrigger) {
    Voice& v = voices[5];
    v.sample = &sample;
    v.position = 700;
    v.position_frac = 5;
    v.start_offset = 12;
    v.ramp_left = 64;
    v.gain_left = 40;
    run(update_restart);
    EXPECT_EQ(channel.voice, 5);
    EXPECT_EQ(v.restarts, 1u);
    EXPECT_EQ(v.note_starts, 0u);
    EXPECT_EQ(v.start_offset, 0u);
    EXPECT_EQ(v.ramp_left, 64);
    EXPECT_EQ(v.gain_left, 40);
}

// With no flags the whole Voice stays byte for byte the same, padding included, because memcmp
// compares raw storage.
TEST_F(VoiceUpdate, NoFlagsChangeNothing) {
    voices[5].sample = &sample;
    voices[5].volume = 33;
    const Voice before = voices[5];
    run(0);
    EXPECT_EQ(std::memcmp(&before, &voices[5], sizeof(Voice)), 0);
}

}  // namespace
