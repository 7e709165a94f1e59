// The voice mixer against hand-worked cases and against a plain frame-by-frame model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "audio/mixer.h"
#include "audio/player.h"
#include "sequencer/voice.h"
#include "module/song.h"
#include "support/owned_sample.h"

namespace {

constexpr LoopDirection F = LoopDirection::forward;
constexpr LoopDirection B = LoopDirection::backward;


// The voices these tests mix, as the player's playback record holds them.
Voice voices[voice_count + 1];   // one beyond the table: never touched

constexpr int64_t frame_unit = int64_t{1} << 32;
const double inv255 = static_cast<double>(1.0f / 255.0f);

// Rounds to float through memory: g++ 12 at -O2 can otherwise vectorize away a
// double -> float -> double round trip.
float to_float(double x)
{
    volatile float f = static_cast<float>(x);
    return f;
}

uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::vector<int16_t> rising_frames(int count, int first, int stride)
{
    std::vector<int16_t> f(count);
    for (int i = 0; i < count; ++i) f[i] = static_cast<int16_t>(first + i * stride);
    return f;
}

// A playing voice whose ramp has settled at its gains (no ramp pending).
Voice steady_voice(const Sample* s, uint64_t step, int32_t gain_left, int32_t gain_right)
{
    // Builds a voice whose ramp has nothing left to do: the last gains equal the targets and the
    // ramp gains are the targets in 8 fraction bits, so both sides' differences are 0 and the
    // model keeps the ramp count at 0. The 32.32 step is split into its whole and fraction words;
    // the position stays at 0.
    Voice v{};
    v.sample = s;
    v.step_int = static_cast<int32_t>(step >> 32);
    v.step_frac = static_cast<uint32_t>(step);
    v.direction = F;
    v.gain_left = v.last_gain_left = gain_left;
    v.gain_right = v.last_gain_right = gain_right;
    v.ramp_gain_left = static_cast<uint32_t>(gain_left) * 256;
    v.ramp_gain_right = static_cast<uint32_t>(gain_right) * 256;
    return v;
}

void set_position(Voice& v, int64_t p)
{
    v.position = static_cast<int32_t>(p >> 32);
    v.position_frac = static_cast<uint32_t>(p);
}

// Reassembles the 32.32 position through an unsigned 32-bit cast, so a negative frame stays
// negative: frame -1 with fraction 0xFFFFFFFF gives -1 as a whole 64-bit value.
int64_t position_of(const Voice& v)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(v.position)) << 32) |
                                v.position_frac);
}

// The voice table lives at namespace scope and is shared by every test, so it is cleared before
// and after each one.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& v : voices) v = Voice{};
    }
    void TearDown() override
    {
        for (auto& v : voices) v = Voice{};
    }
    // Returns an interleaved stereo buffer, left then right for each frame, zero-filled so the
    // mixer's sums can be read directly. Mixing always goes through the widest kernel.
    std::vector<float> mix(int32_t frames)
    {
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        mix_voices(voices, out.data(), frames, mixer_kernel_widest());
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// Plain model: one frame at a time, loops and reflections repeated literally.

int64_t model_ceil_div(int64_t a, int64_t b) { return a / b + (a % b != 0); }

// Repeats one pass per chunk: count the frames to the next loop boundary, mix that many frames
// (fewer if a gain ramp ends first), then wrap, reflect or end the voice at the boundary. The
// mixer must match this output bit for bit.
void model_mix_voice(Voice& v, float* out, int32_t frames)
{
    const Sample& s = *v.sample;
    // E is the frame where the loop ends. S and P are the step and the position in 32.32 units.
    const int64_t E = int64_t{s.loop_start} + s.loop_length;
    const int64_t S = (int64_t{v.step_int} << 32) + v.step_frac;
    int64_t P = (int64_t{v.position} << 32) + v.position_frac;
    int32_t done = 0;
    while (true) {
        int32_t chunk = frames - done;
        bool at_boundary = false;
        int64_t D;
        if (v.direction == F) {
            // When moving forward, the boundary is the loop end. Once the current frame is already
            // past it, the boundary is the sample length instead.
            const int64_t end = (P >> 32) > E ? int64_t{s.length} : E;
            D = end * frame_unit - P;
        } else {
            D = P - int64_t{s.loop_start} * frame_unit;
        }
        // A negative distance means the position is already past the boundary. No frame is mixed,
        // and the boundary is handled first.
        if (D < 0) {
            chunk = 0;
            at_boundary = true;
        } else if (D < (int64_t{1} << 56)) {
            const int64_t shifted = S == 0 ? (0x17C6F8C >> 8) : (S >> 8);
            const int64_t n = model_ceil_div(D >> 8, shifted);
            if (n <= chunk) {
                chunk = static_cast<int32_t>(n);
                at_boundary = true;
            }
        }

        int32_t ramp;
        float step_r, step_l;
        // A ramp carries on only if gains have not changed since it began. Any gain change, or no
        // ramp in progress, starts a fresh ramp from the current ramp gain.
        if (v.ramp_left != 0 && v.gain_right == v.last_gain_right && v.gain_left == v.last_gain_left) {
            ramp = v.ramp_left;
            step_r = v.ramp_step_right;
            step_l = v.ramp_step_left;
        } else {
            v.last_gain_right = v.gain_right;
            v.last_gain_left = v.gain_left;
            // Ramp gains keep 8 fraction bits, so shifting right by 8 gives their whole part.
            // Example: a fresh voice with target 100 and ramp gain 0 gives a difference of 100 and
            // a step of 100 / 255 / 128, about 0.0030637, per frame.
            const int32_t diff_r = v.gain_right - static_cast<int32_t>(v.ramp_gain_right >> 8);
            const int32_t diff_l = v.gain_left - static_cast<int32_t>(v.ramp_gain_left >> 8);
            step_r = diff_r == 0 ? 0.0f : to_float(diff_r * inv255 * static_cast<double>(inv_ramp));
            step_l = diff_l == 0 ? 0.0f : to_float(diff_l * inv255 * static_cast<double>(inv_ramp));
            v.ramp_step_right = step_r;
            v.ramp_step_left = step_l;
            ramp = (diff_r != 0 || diff_l != 0) ? ramp_frames : 0;
            v.ramp_left = ramp;
        }
        const int32_t chunk_before_ramp = chunk;
        // The chunk is cut at the ramp's end, so the ramp's final value lands exactly at a chunk
        // edge.
        if (ramp > 0 && chunk > ramp) chunk = ramp;

        // g is the target factor, used for frames without a ramp. c is the current ramp value,
        // which advances each ramped frame.
        const float g_r = to_float(v.gain_right * inv255);
        const float g_l = to_float(v.gain_left * inv255);
        double c_r = to_float(static_cast<int32_t>(v.ramp_gain_right) / 256.0 * inv255);
        double c_l = to_float(static_cast<int32_t>(v.ramp_gain_left) / 256.0 * inv255);

        for (int32_t f = 0; f < chunk; ++f) {
            const int64_t pos = P >> 32;
            const double s0 = s.data[pos];
            const double s1 = s.data[pos + 1];
            // The interpolation weight uses only the top 31 fraction bits. Example: fraction
            // 0x80000000 gives t = 0.5.
            const double t = static_cast<double>(static_cast<uint32_t>(P) >> 1) / 2147483648.0;
            const double val = s0 + t * (s1 - s0);
            // The lowest fraction bit is dropped before each step, forward or backward. Expected
            // positions in the tests follow (p & ~1) + step.
            P = (P & ~int64_t{1}) + (v.direction == F ? S : -S);
            double left, right;
            // Without a ramp, frames use g, except the last frame of an odd-length chunk, which
            // uses c.
            const bool constant = ramp == 0 && !(chunk % 2 == 1 && f == chunk - 1);
            if (constant) {
                left = g_l;
                right = g_r;
            } else {
                left = c_l;
                right = c_r;
            }
            float* o = out + 2 * (done + f);
            // Each addition is rounded through float, as in a float output buffer, so accumulated
            // results match the mixer's rounding.
            o[0] = to_float(o[0] + val * left);
            o[1] = to_float(o[1] + val * right);
            if (ramp > 0) {
                c_l += step_l;
                c_r += step_r;
            }
        }
        done += chunk;

        if (ramp > 0) {
            // The ramp value is stored back with 8 fraction bits. Example: after 40 of 128 frames
            // from 0 towards 100, the ramp gain is 8000, which is 40/128 of 25600.
            v.ramp_gain_right = static_cast<uint32_t>(std::nearbyint(c_r * 255 * 256));
            v.ramp_gain_left = static_cast<uint32_t>(std::nearbyint(c_l * 255 * 256));
            v.ramp_left -= chunk;
            // A finished ramp snaps to the exact target gains and clears its steps. If the ramp
            // ended before the boundary, the loop continues without handling the boundary, since
            // it was not reached.
            if (v.ramp_left == 0) {
                v.ramp_step_right = v.ramp_step_left = 0;
                v.ramp_gain_right = v.gain_right * 256;
                v.ramp_gain_left = v.gain_left * 256;
                if (chunk < chunk_before_ramp) continue;
            }
        }
        if (!at_boundary) break;
        // A forward loop subtracts the loop length until the frame is below E. Example: from 10.5
        // in loop 4..10, the position becomes 4.5.
        if (s.loop_mode == loop_mode_forward) {
            P -= int64_t{s.loop_length} << 32;
            while ((P >> 32) >= E) P -= int64_t{s.loop_length} << 32;
        } else if (s.loop_mode == loop_mode_pingpong) {
            // Reflects about the loop end or the loop start, one unit short, and reverses
            // direction. It repeats while the result is still outside the loop. Example with loop
            // 4..6 from 10: 2 - u, then 6, then 6 - u going backward.
            bool again = true;
            while (again) {
                if (v.direction == F) {
                    P = 2 * E * frame_unit - P - 1;
                    v.direction = B;
                    again = (P >> 32) < s.loop_start;
                } else {
                    P = 2 * int64_t{s.loop_start} * frame_unit - P - 1;
                    v.direction = F;
                    again = (P >> 32) >= E;
                }
            }
        } else {
            // Without a loop, the voice ends: the sample is cleared and the position is zeroed.
            v.sample = nullptr;
            P = 0;
            break;
        }
        // When all frames are mixed, the boundary just handled is kept in the stored position.
        if (done == frames) break;
    }
    set_position(v, P);
}

// ---------------------------------------------------------------------------------------

TEST_F(MixerTest, SilentVoicesAndZeroLengthSamples)
{
    // The zero-length sample and the silent sample both end at once without sound. Voice 64 is
    // outside the mixed range, so its position must stay 0.
    OwnedSample empty({}, loop_mode_none, 0, 0);
    OwnedSample tone(rising_frames(100, 1000, 7), loop_mode_forward, 0, 100);
    voices[3] = steady_voice(&empty.sample, frame_unit, 100, 100);
    voices[3].position = 0;
    voices[4] = steady_voice(&silent_sample, frame_unit, 100, 100);
    voices[64] = steady_voice(&tone.sample, frame_unit, 100, 100);   // beyond the mixed voices

    const auto out = mix(50);
    for (float f : out) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(voices[3].sample, nullptr);
    EXPECT_EQ(voices[4].sample, nullptr);
    EXPECT_EQ(voices[64].position, 0);

    // Zero frames with a null buffer must not write anything.
    EXPECT_TRUE(mix(0).empty());
    mix_voices(voices, nullptr, 0, mixer_kernel_widest());
}

// Rounds the gain factor through float in the same way as the model's target factor.
double gain_factor(int32_t gain) { return to_float(gain * inv255); }

// 1768 frames over a 1000-frame sample with step 1: the first call stops at frame 884, and the
// second runs off the end and ends the voice.
TEST_F(MixerTest, StepOneEndsSampleWithoutLoop)
{
    std::vector<int16_t> frames(1000);
    std::mt19937 rng(7);
    for (auto& f : frames) f = static_cast<int16_t>(rng());
    OwnedSample s(frames, loop_mode_none, 0, 0);
    voices[0] = steady_voice(&s.sample, frame_unit, 127, 64);

    std::vector<float> out = mix(884);
    EXPECT_EQ(voices[0].sample, &s.sample);
    EXPECT_EQ(voices[0].position, 884);
    const std::vector<float> second = mix(884);
    out.insert(out.end(), second.begin(), second.end());

    EXPECT_EQ(voices[0].sample, nullptr);
    EXPECT_EQ(voices[0].position, 0);
    EXPECT_EQ(voices[0].position_frac, 0u);
    for (int f = 0; f < 1000; ++f) {   // t = 0 throughout: the guard frame never weighs in
        ASSERT_EQ(out[2 * f], static_cast<float>(frames[f] * gain_factor(127))) << f;
        ASSERT_EQ(out[2 * f + 1], static_cast<float>(frames[f] * gain_factor(64))) << f;
    }
    for (size_t i = 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

// Step 0.75 from 0 towards E = 10 reaches the boundary after n = 14 frames, at P = 10.5.
TEST_F(MixerTest, LoopBoundaryAfterFractionalSteps)
{
    // Loop 4..6 puts E at 10 in a 16-frame sample. The unlooped sample is 10 frames long.
    struct Case {
        uint8_t mode;
        int32_t position;
        uint32_t frac;
        LoopDirection direction;
        const Sample* sample_after;   // null: ended
    };
    OwnedSample forward(rising_frames(16, 100, 50), loop_mode_forward, 4, 6);
    OwnedSample pingpong(rising_frames(16, 100, 50), loop_mode_pingpong, 4, 6);
    OwnedSample none(rising_frames(10, 100, 50), loop_mode_none, 0, 0);
    const struct {
        OwnedSample* s;
        Case want;
    } cases[] = {
        {&forward, {loop_mode_forward, 4, 0x80000000u, F, &forward.sample}},
        {&pingpong, {loop_mode_pingpong, 9, 0x7FFFFFFFu, B, &pingpong.sample}},
        {&none, {loop_mode_none, 0, 0, F, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.want.mode});
        voices[0] = steady_voice(&c.s->sample, 0xC0000000u, 60, 60);
        mix(13);
        // After 13 frames of 0.75, the position is 9.75, one frame short of the boundary. The
        // fourteenth frame lands at 10.5 and triggers the loop handling.
        EXPECT_EQ(position_of(voices[0]), 9 * frame_unit + 0xC0000000u);   // not yet there
        mix(1);
        EXPECT_EQ(voices[0].position, c.want.position);
        EXPECT_EQ(voices[0].position_frac, c.want.frac);
        EXPECT_EQ(voices[0].direction, c.want.direction);
        EXPECT_EQ(voices[0].sample, c.want.sample_after);
    }
}

// Steps larger than the loop, and a position exactly on a ping-pong end.
TEST_F(MixerTest, WrapsAndReflectionsLandInsideLoop)
{
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t loop_start, loop_length;
        int64_t step;
        int32_t frames;
        int64_t position;
        LoopDirection direction;
    };
    const int64_t quarter = frame_unit / 4;
    const Case cases[] = {
        // 0, 5, then 10: 10 - 2 - 2 - 2 = 4
        {"forward, step 5, loop 4..6", loop_mode_forward, 4, 2, 5 * frame_unit, 2, 4 * frame_unit, F},
        // 10 -> 2 - u -> 6 -> 6 - u: three reflections in one boundary step
        {"ping-pong, step 5, loop 4..6", loop_mode_pingpong, 4, 2, 5 * frame_unit, 2,
         6 * frame_unit - 1, B},
        // 20 * 0.5 lands exactly on E = 10 and comes back one unit below, going backward
        {"ping-pong, exactly on the end", loop_mode_pingpong, 2, 8, 2 * quarter, 20,
         10 * frame_unit - 1, B},
        // 9.25: 9 - 3 - 3 = 3
        {"forward, step 9.25, loop 2..5", loop_mode_forward, 2, 3, 37 * quarter, 1,
         13 * quarter, F},
        // 9.25 -> 0.75 - u -> 3.25
        {"ping-pong, step 9.25, loop 2..5", loop_mode_pingpong, 2, 3, 37 * quarter, 1,
         13 * quarter, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedSample s(rising_frames(16, -3000, 401), c.mode, c.loop_start, c.loop_length);
        voices[0] = steady_voice(&s.sample, static_cast<uint64_t>(c.step), 30, 90);
        // A copy of the starting voice is run through the model. Both the final position and every
        // output float must agree.
        Voice model = voices[0];
        std::vector<float> want(2 * static_cast<size_t>(c.frames), 0.0f);
        model_mix_voice(model, want.data(), c.frames);
        const auto out = mix(c.frames);
        EXPECT_EQ(position_of(voices[0]), c.position);
        EXPECT_EQ(voices[0].direction, c.direction);
        EXPECT_EQ(position_of(model), c.position);
        EXPECT_EQ(out, want);
        voices[0] = Voice{};
    }
}

// A note the sequencer has ordered (counted in note_starts) replaces what the voice played
// and ramps from silence whatever the ramp state it found, as a fresh voice does; a rewind
// (counted in restarts) only moves the position back to frame 0.
TEST_F(MixerTest, OrderedNoteAndRewindAreTakenAtTheNextMix)
{
    // Flat samples of 1000 and -700 make any trace of the replaced note show up in the output.
    OwnedSample s(std::vector<int16_t>(400, 1000), loop_mode_none, 0, 0);
    OwnedSample other(std::vector<int16_t>(400, -700), loop_mode_none, 0, 0);
    Voice fresh{};
    fresh.sample = &s.sample;
    fresh.step_int = 1;
    fresh.direction = F;
    fresh.gain_left = fresh.gain_right = 100;
    voices[0] = fresh;
    const auto want = mix(60);

    // note_starts is one ahead of ramp_note, so the mixer starts the note from start_sample at
    // start_position. It also ramps from silence even though a ramp of 17 frames was in progress.
    Voice ordered = fresh;   // a sounding voice with a note ordered on it
    ordered.sample = &other.sample;
    ordered.position = 123;
    ordered.position_frac = 77;
    ordered.direction = B;
    ordered.ramp_gain_left = ordered.ramp_gain_right = 100 * 256;
    ordered.last_gain_left = ordered.last_gain_right = 100;
    ordered.ramp_left = 17;
    ordered.start_sample = &s.sample;
    ordered.start_position = 0;
    ordered.note_starts = 5;
    ordered.ramp_note = 4;
    ordered.restarts = 3;   // an older rewind is overtaken by the note
    voices[0] = ordered;
    EXPECT_EQ(mix(60), want);
    // Both counters catch up: ramp_note to note_starts, and restarts_taken to restarts without a
    // separate rewind.
    EXPECT_EQ(voices[0].ramp_note, 5u);
    EXPECT_EQ(voices[0].restarts_taken, 3u);
    EXPECT_EQ(voices[0].ramp_left, 128 - 60);

    // A fresh rewind discards the fraction 9 and moves to frame 0 before the frame is mixed, so
    // one frame later the position is 1.
    voices[0].position_frac = 9;
    ++voices[0].restarts;
    mix(1);
    EXPECT_EQ(voices[0].restarts_taken, 4u);
    EXPECT_EQ(voices[0].sample, &s.sample);
    EXPECT_EQ(voices[0].position, 1);   // from frame 0, one frame on
    EXPECT_EQ(voices[0].position_frac, 0u);
    EXPECT_EQ(voices[0].ramp_left, 128 - 61);   // the ramp runs on
}

// A voice its channel has left ends once its ramp down is done; a silent voice that its
// channel still drives moves on, as the channel may raise its volume again.
TEST_F(MixerTest, LeftBehindVoiceEndsAfterItsRampDown)
{
    OwnedSample s(std::vector<int16_t>(4000, 1000), loop_mode_none, 0, 0);
    for (const bool left_behind : {true, false}) {
        SCOPED_TRACE(left_behind);
        Voice v{};
        v.sample = &s.sample;
        v.step_int = 1;
        v.direction = F;
        v.gain_left = v.gain_right = 100;
        voices[0] = v;
        // After 200 frames the ramp from silence has finished. Dropping both gains to 0 then
        // starts a 128-frame ramp down.
        mix(200);
        voices[0].gain_left = voices[0].gain_right = 0;
        voices[0].left_behind = left_behind;
        const auto out = mix(100);
        EXPECT_NE(out[2 * 99], 0.0f);   // still ramping down
        EXPECT_EQ(voices[0].sample, &s.sample);
        // 100 + 28 frames complete the ramp. A voice still driven by its channel is at 200 + 128 =
        // 328.
        mix(28);
        EXPECT_EQ(voices[0].sample, left_behind ? nullptr : &s.sample);
        EXPECT_EQ(voices[0].position, left_behind ? 0 : 328);
        voices[0] = Voice{};
    }
}

// A new note fades in from silence over 128 frames; a call boundary inside the ramp carries
// its value over in 8 fraction bits.
TEST_F(MixerTest, RampFromSilence)
{
    OwnedSample s(std::vector<int16_t>(400, 1000), loop_mode_none, 0, 0);
    Voice fresh{};
    fresh.sample = &s.sample;
    fresh.step_int = 1;
    fresh.direction = F;
    fresh.gain_left = fresh.gain_right = 100;

    voices[0] = fresh;
    const auto whole = mix(128);
    // The model steps c only after mixing a frame, so frame 0 uses c = 0.
    EXPECT_EQ(whole[0], 0.0f);   // the first frame is mixed with factor 0
    EXPECT_EQ(whole[1], 0.0f);
    // 25600 is 100 * 256, the target gain with its 8 fraction bits.
    EXPECT_EQ(voices[0].ramp_gain_left, 25600u);
    EXPECT_EQ(voices[0].ramp_gain_right, 25600u);
    EXPECT_EQ(voices[0].ramp_left, 0);
    EXPECT_EQ(voices[0].ramp_step_left, 0.0f);
    EXPECT_EQ(voices[0].ramp_step_right, 0.0f);
    EXPECT_EQ(voices[0].last_gain_left, 100);

    voices[0] = fresh;
    auto split = mix(40);
    EXPECT_EQ(voices[0].ramp_left, 88);
    EXPECT_EQ(float_bits(voices[0].ramp_step_right), float_bits(0.0030637258f));
    EXPECT_EQ(voices[0].ramp_step_left, voices[0].ramp_step_right);
    EXPECT_EQ(voices[0].ramp_gain_right, 8000u);   // 40 / 128 of 25600
    const auto rest = mix(88);
    split.insert(split.end(), rest.begin(), rest.end());
    EXPECT_EQ(voices[0].ramp_gain_right, 25600u);
    EXPECT_EQ(voices[0].ramp_left, 0);

    Voice model = fresh;
    std::vector<float> want(256, 0.0f);
    model_mix_voice(model, want.data(), 40);
    model_mix_voice(model, want.data() + 80, 88);
    EXPECT_EQ(split, want);
    // The carried value keeps 8 fraction bits, so past the cut the two may part in the last bit.
    for (int i = 0; i < 80; ++i) ASSERT_EQ(split[i], whole[i]) << i;
    for (int i = 80; i < 256; ++i) ASSERT_NEAR(split[i], whole[i], whole[i] * 1e-6) << i;
    // A rising ramp on a constant sample makes each left output strictly larger than the one
    // before.
    for (int f = 1; f < 128; ++f) {
        ASSERT_LT(whole[2 * f - 2], whole[2 * f]) << f;
    }
    // The last frame is mixed at 127/128 of the target, because the first frame took factor 0.
    EXPECT_NEAR(whole[254], 1000.0 * 100.0 / 255.0 * 127.0 / 128.0, 1e-3);
}

// Without a ramp, frames go in pairs at g; an odd last frame uses the ramp value c, which
// differs from g when the ramp value kept a fraction.
TEST_F(MixerTest, OddChunkLastFrameUsesRampValue)
{
    OwnedSample s(std::vector<int16_t>(50, 1000), loop_mode_none, 0, 0);
    voices[0] = steady_voice(&s.sample, frame_unit, 20, 50);
    voices[0].ramp_gain_right = 50 * 256 + 0x80;   // gain 50 and a half: no ramp (diff 0)
    const auto out = mix(3);
    const float g = to_float(50 * inv255);
    const float c = to_float((50 * 256 + 0x80) / 256.0 * inv255);
    // The half in the fraction bits must change the rounded factor, or this test would not
    // separate g from c.
    EXPECT_NE(g, c);
    EXPECT_EQ(out[1], static_cast<float>(1000.0 * g));
    EXPECT_EQ(out[3], static_cast<float>(1000.0 * g));
    EXPECT_EQ(out[5], static_cast<float>(1000.0 * c));
    // The left ramp gain is exactly 20 * 256, so c equals g there, and all three left frames use
    // the plain gain.
    EXPECT_EQ(out[4], static_cast<float>(1000.0 * gain_factor(20)));
    EXPECT_EQ(voices[0].ramp_left, 0);
    EXPECT_EQ(voices[0].ramp_gain_right, 50u * 256 + 0x80);
}

TEST_F(MixerTest, PanningGains)
{
    // Each case checks the integer pan split first, then mixes with it. Example: pan 64 gives 127
    // * 191 / 255 = 95 and 127 * 64 / 255 = 31.
    const struct {
        int32_t pan, left, right;
    } cases[] = {{0, 127, 0}, {255, 0, 127}, {128, 63, 63}, {64, 95, 31}};
    OwnedSample s(std::vector<int16_t>(50, -12345), loop_mode_none, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        const int32_t volume = 127;
        ASSERT_EQ(volume * (255 - c.pan) / 255, c.left);
        ASSERT_EQ(volume * c.pan / 255, c.right);
        voices[0] = steady_voice(&s.sample, frame_unit, c.left, c.right);
        const auto out = mix(4);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(out[2 * f], static_cast<float>(-12345.0 * gain_factor(c.left)));
            EXPECT_EQ(out[2 * f + 1], static_cast<float>(-12345.0 * gain_factor(c.right)));
        }
    }
}

// Positions at or beyond a boundary when the chunk starts are handled before any frame.
TEST_F(MixerTest, PositionAlreadyPastBoundary)
{
    struct Case {
        const char* name;
        uint8_t mode;
        int64_t start;
        LoopDirection direction;
        int64_t after;        // position once the boundary is handled, before any frame
        LoopDirection direction_after;
    };
    // All cases use loop 4..6, so E is 10. Forward: 10 + 5u wraps back 6 frames. Backward 16u
    // below 4 reflects to 8 - (4 - 16u) - u = 4 + 15u. Forward 3u past E reflects to 20 - (10 +
    // 3u) - u = 10 - 4u.
    const Case cases[] = {
        {"forward, 5 units past E", loop_mode_forward, 10 * frame_unit + 5, F, 4 * frame_unit + 5, F},
        {"ping-pong, 16 units below the start", loop_mode_pingpong, 4 * frame_unit - 16, B,
         4 * frame_unit + 15, F},
        {"ping-pong, 3 units past E", loop_mode_pingpong, 10 * frame_unit + 3, F,
         10 * frame_unit - 4, B},
    };
    std::vector<int16_t> frames(16);
    // Squared values make interpolation depend on the frame, so reading at the wrong position
    // changes the output.
    for (int i = 0; i < 16; ++i) frames[i] = static_cast<int16_t>(i * i * 100 - 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedSample s(frames, c.mode, 4, 6);
        voices[0] = steady_voice(&s.sample, frame_unit / 3, 127, 127);
        set_position(voices[0], c.start);
        voices[0].direction = c.direction;
        const auto out = mix(1);
        // The one frame mixed reads at the handled position.
        const int64_t p = c.after;
        const int64_t i = p >> 32;
        const double t = static_cast<double>(static_cast<uint32_t>(p) >> 1) / 2147483648.0;
        const double v = s.sample.data[i] + t * (s.sample.data[i + 1] - s.sample.data[i]);
        EXPECT_EQ(out[0], static_cast<float>(v * gain_factor(127)));
        EXPECT_EQ(voices[0].direction, c.direction_after);
        // After handling, the step takes the sign of the new direction. The lowest fraction bit is
        // dropped first.
        const int64_t step = (c.direction_after == F ? 1 : -1) * ((frame_unit / 3) + 0);
        EXPECT_EQ(position_of(voices[0]), (p & ~int64_t{1}) + step);
    }
}

// Loops starting at frame 0 can leave the position a hair below 0: frame -1 reads as 0 and
// nothing further in front is touched.
TEST_F(MixerTest, FrameBeforeIndexZero)
{
    struct Case {
        const char* name;
        uint8_t mode;
        int64_t start;
        LoopDirection direction;
    };
    const Case cases[] = {
        {"ping-pong reflection at 0", loop_mode_pingpong, 0, B},
        {"forward wrap from just below E", loop_mode_forward, 8 * frame_unit - 1, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedSample s(std::vector<int16_t>(8, 20000), c.mode, 0, 8);
        // Guard values are written in front of the data. A read from any of them would change the
        // expected output.
        for (int i = 2; i <= 8; ++i) s.sample.data[-i] = 30000;   // must never be read
        voices[0] = steady_voice(&s.sample, frame_unit / 2, 127, 127);
        set_position(voices[0], c.start);
        voices[0].direction = c.direction;
        const auto out = mix(1);
        // Both cases end at -u going forward. Backward from 0 reflects to 0 - 0 - u. Forward from
        // 8 - u lies less than 2^8 units short of E, so zero frames are counted, and the wrap
        // gives -u. Frame -1 then weighs as 0.
        const double t = static_cast<double>(0x7FFFFFFF) / 2147483648.0;   // position -1 + (1 - 2^-32)
        EXPECT_EQ(out[0], static_cast<float>(20000.0 * t * gain_factor(127)));
        EXPECT_EQ(voices[0].direction, F);
    }
}

// Compares the state the mixer updates. Ramp steps are compared by bits, so differences in the
// last bit are caught.
void expect_same_voice(const Voice& a, const Voice& b)
{
    EXPECT_EQ(a.sample, b.sample);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.position_frac, b.position_frac);
    EXPECT_EQ(a.direction, b.direction);
    EXPECT_EQ(a.last_gain_left, b.last_gain_left);
    EXPECT_EQ(a.last_gain_right, b.last_gain_right);
    EXPECT_EQ(a.ramp_gain_left, b.ramp_gain_left);
    EXPECT_EQ(a.ramp_gain_right, b.ramp_gain_right);
    EXPECT_EQ(float_bits(a.ramp_step_left), float_bits(b.ramp_step_left));
    EXPECT_EQ(float_bits(a.ramp_step_right), float_bits(b.ramp_step_right));
    EXPECT_EQ(a.ramp_left, b.ramp_left);
}

// 64 random voices over random call lengths, with gain changes and restarts between calls
// as the voice update makes them, against the plain model, bit for bit; moving them on
// without mixing leaves them as mixing does.
TEST_F(MixerTest, MatchesPlainModelOnRandomVoices)
{
    // Six seeds, each running 40 calls over the mixed voices.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto uniform = [&](int64_t lo, int64_t hi) {
            return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
        };
        std::vector<std::unique_ptr<OwnedSample>> samples;
        Voice model[mixed_voices];
        for (int k = 0; k < mixed_voices; ++k) {
            const auto length = static_cast<uint32_t>(uniform(1, 300));
            std::vector<int16_t> frames(length);
            for (auto& f : frames) f = static_cast<int16_t>(uniform(-32768, 32767));
            // Forward and ping-pong loops appear twice in the list, so they are picked twice as
            // often. Any other mode ends the voice at its boundary in the model.
            const uint8_t modes[] = {loop_mode_none, loop_mode_forward, loop_mode_pingpong,
                                     loop_mode_forward, loop_mode_pingpong, 0};
            const uint8_t mode = modes[uniform(0, 5)];
            // The loop start falls within the sample, and the length is chosen so the loop end
            // never passes the sample end.
            const auto loop_start = static_cast<uint32_t>(uniform(0, length - 1));
            const auto loop_length = static_cast<uint32_t>(uniform(1, length - loop_start));
            samples.push_back(std::make_unique<OwnedSample>(frames, mode, loop_start, loop_length));
            const Sample& s = samples.back()->sample;

            // Steps: slow, around 1, large, and beyond the loop.
            const int64_t step_ranges[][2] = {{frame_unit / 500, frame_unit},
                                              {frame_unit / 2, 3 * frame_unit},
                                              {frame_unit, 40 * frame_unit}};
            const auto* range = step_ranges[uniform(0, 2)];
            Voice v = steady_voice(&s, static_cast<uint64_t>(uniform(range[0], range[1])),
                                   static_cast<int32_t>(uniform(0, 127)),
                                   static_cast<int32_t>(uniform(0, 127)));
            const int64_t end = int64_t{s.loop_start} + s.loop_length;
            // Starting positions are below the loop end. Backward ping-pong voices start inside
            // the loop.
            set_position(v, uniform(0, end * frame_unit - 1));
            if (mode == loop_mode_pingpong && uniform(0, 1) == 1) {
                v.direction = B;
                set_position(v, uniform(int64_t{s.loop_start} * frame_unit, end * frame_unit - 1));
            }
            switch (uniform(0, 2)) {
            case 0:   // a note start: fade in from silence
                v.ramp_gain_left = v.ramp_gain_right = 0;
                break;
            case 1:   // gains changed since the last ramp
                v.ramp_gain_left = static_cast<uint32_t>(uniform(0, 127 * 256));
                v.ramp_gain_right = static_cast<uint32_t>(uniform(0, 127 * 256));
                break;
            default:
                break;
            }
            voices[k] = model[k] = v;
        }

        std::vector<float> out, want;
        for (int call = 0; call < 40; ++call) {
            // A quarter of the calls choose only 1 to 3 frames, to exercise short and odd chunks.
            const auto frames = static_cast<int32_t>(uniform(0, 3) == 0 ? uniform(1, 3) : uniform(1, 884));
            out.assign(2 * static_cast<size_t>(frames), 0.0f);
            // Random values are placed in the buffer first, so the mixer must add to the output
            // rather than overwrite it.
            for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(uniform(-100, 100));
            want = out;
            Voice advanced[mixed_voices];   // moved on without mixing: must end where mixing does
            std::copy(voices, voices + mixed_voices, advanced);
            mix_voices(voices, out.data(), frames, mixer_kernel_widest());
            advance_voices(advanced, frames);
            for (int k = 0; k < mixed_voices; ++k) {
                // Voices whose sample was cleared are skipped, as the mixer does not sound them.
                if (model[k].sample != nullptr) model_mix_voice(model[k], want.data(), frames);
            }
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_EQ(float_bits(out[i]), float_bits(want[i])) << "call " << call << " float " << i;
            }
            for (int k = 0; k < mixed_voices; ++k) {
                SCOPED_TRACE(k);
                expect_same_voice(voices[k], model[k]);
                expect_same_voice(advanced[k], voices[k]);
                // Changing the left gain between calls starts a new ramp, or redirects one already
                // running.
                if (uniform(0, 4) == 0) {   // the voice update changes a gain
                    voices[k].gain_left = model[k].gain_left = static_cast<int32_t>(uniform(0, 127));
                }
                // A note start repeats what the voice update writes: frame 0, forward, ramp from
                // silence. The same write goes to both the mixer's voice and the model's voice.
                if (uniform(0, 9) == 0 && samples[k]->sample.length > 0) {   // a note start
                    Voice& v = voices[k];
                    v.sample = &samples[k]->sample;
                    v.position = 0;
                    v.position_frac = 0;
                    v.direction = F;
                    v.ramp_gain_left = v.ramp_gain_right = 0;
                    v.ramp_left = 0;
                    model[k] = v;
                }
            }
            // Stops at the first failing call, so one mismatch does not flood the log.
            if (HasFailure()) return;
        }
    }
}

// A zero step (which the voice update never produces) stands in for 256 Hz when counting
// frames to the boundary, so a stuck voice still reaches its loop handling.
TEST_F(MixerTest, ZeroStepUsesSubstituteStep)
{
    OwnedSample s(rising_frames(16, 500, 100), loop_mode_forward, 4, 6);
    // Step 0 at frame 5 in loop 4..6, with E at 10.
    voices[0] = steady_voice(&s.sample, 0, 100, 100);
    voices[0].position = 5;
    Voice model = voices[0];
    std::vector<float> want(2 * 884, 0.0f);
    model_mix_voice(model, want.data(), 884);
    const auto out = mix(884);
    EXPECT_EQ(out, want);
    expect_same_voice(voices[0], model);
    // 5 * 2^24 / 0x17C6F rounded up: 862 frames at frame 5, then one wrap to frame -1.
    EXPECT_EQ(out[2 * 861], static_cast<float>(1000.0 * gain_factor(100)));
    // After the wrap the position is at frame -1 with no fraction. That frame weighs as 0, so the
    // output there is silent.
    EXPECT_EQ(out[2 * 862], 0.0f);
    EXPECT_EQ(voices[0].position, -1);
}

// Voice states that the voice update never produces must not make the mixer read outside
// the sample's data or loop forever: the mixer ends such a voice instead.
TEST_F(MixerTest, CorruptVoicesStayInsideData)
{
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t loop_start, loop_length;
        int32_t position, step_int;
        LoopDirection direction;
    };
    const Case cases[] = {
        {"stuck voice wrapping below the loop", loop_mode_forward, 4, 6, 5, 0, F},
        {"backward far beyond the data", loop_mode_none, 0, 100, 5000, 1, B},
        {"forward far below the data", loop_mode_forward, 0, 100, -5000, 1, F},
        {"largest step", loop_mode_forward, 10, 20, 0, INT32_MAX, F},
        {"negative step", loop_mode_pingpong, 10, 20, 0, -3, F},
        {"empty forward loop", loop_mode_forward, 10, 0, 0, 1, F},
        {"empty ping-pong loop", loop_mode_pingpong, 10, 0, 0, 1, F},
        {"loop end beyond the data", loop_mode_forward, 50, 100, 0, 3, F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample is built by hand from sample_data_alloc and must be released with
        // sample_data_free after the voice is cleared. Its values i * 300 stay within int16 for
        // 100 frames.
        Sample s{};
        s.length = 100;
        s.data = sample_data_alloc(s.length);
        for (uint32_t i = 0; i < s.length; ++i) s.data[i] = static_cast<int16_t>(i * 300);
        s.loop_mode = c.mode;
        s.loop_start = c.loop_start;
        s.loop_length = c.loop_length;
        voices[0] = steady_voice(&s, 0, 100, 100);
        voices[0].step_int = c.step_int;
        // A nonzero step fraction keeps the step off whole frames.
        voices[0].step_frac = 0x12345;
        voices[0].position = c.position;
        voices[0].direction = c.direction;
        // Up to 20 calls of 884 frames. The loop stops once the mixer ends the voice, and
        // otherwise checks that the frame stays between -1 and 120.
        for (int block = 0; block < 20; ++block) {
            mix(884);
            if (voices[0].sample == nullptr) break;
            ASSERT_GE(voices[0].position, -1);
            ASSERT_LE(voices[0].position, 120);
        }
        voices[0] = Voice{};
        sample_data_free(s.data);
    }
}

}   // namespace
