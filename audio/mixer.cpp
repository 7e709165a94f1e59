// The voice mixer: adds the first 64 voices into the block's float frames.
//
// The output is compared bit for bit, so every rounding below is deliberate.
//
//   Stored values are floats: the mix buffer accumulators, ramp_step_*, and the per-chunk
//   factors g_l, g_r, c_l, c_r. Everything between two stores is double, rounded to float
//   when stored. The constants are floats: inv255f = 1/255 (0x3B808081), 1/256, 2^-31.
//
//   t    = (double)(frac >> 1) * 2^-31                                (exact)
//   v    = (double)s0 + t * (double)(s1 - s0)                         (exact: 48 bits at most)
//          (formed as v * 2^31, see mixer_kernels.cpp)
//   acc  = (float)((double)acc + v * (double)factor)                  (product and sum rounded)
//   g    = (float)((double)gain * (double)inv255f)
//   c    = (float)((double)(int32)ramp_gain * (double)(1/256.f) * (double)inv255f)
//   step = (float)((double)diff * (double)inv255f * (double)inv_ramp)   (0 when diff is 0)
//   ramp: the running c starts as (double)c and gets c += (double)step after each frame,
//         staying double through the chunk;
//   ramp_gain = nearest-even integer of (c * 255) * 256 from the running double c.
//
// Positions: P = position * 2^32 + frac, stepped as P = (P & ~1) +/- S. With the lowest bit
// cleared first, the positions a chunk reads form an arithmetic sequence R_k = R_0 + k * delta
// with R_0 = P & ~1 and delta = S & ~1 forward, -(S + (S & 1)) backward; after c >= 1 frames
// P = R_c + (S & 1). The kernels therefore need no per-frame branch and serve both directions.
#include "audio/mixer.h"

#include <cmath>
#include <cstdint>

#include "audio/mixer_kernels.h"

namespace {

constexpr float inv255f = 1.0f / 255.0f;
constexpr float inv256f = 1.0f / 256.0f;
constexpr int64_t one_frame = int64_t{1} << 32;
constexpr int64_t unlimited_distance = int64_t{1} << 56;
constexpr uint64_t substitute_step = 0x17C6F8C;   // 256 Hz at 44100 Hz
constexpr uint64_t fraction_mask = 0xFFFFFFFF;

inline int64_t mixer_position(const Voice& v)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(v.position)) << 32) |
                                v.position_frac);
}

inline void mixer_store_position(Voice& v, int64_t p)
{
    v.position = static_cast<int32_t>(p >> 32);
    v.position_frac = static_cast<uint32_t>(p);
}

inline void mixer_end_voice(Voice& v)
{
    v.sample = nullptr;
    v.position = 0;
    v.position_frac = 0;
}

// Rounds to single precision and keeps it so. g++ 12's SLP vectorizer (-O2) drops a
// double -> float -> double round trip when two of them sit side by side; the empty asm
// makes the float value opaque so the rounding stays (in a register where the target
// names one: through memory it costs a store-to-load round trip per chunk).
inline float mixer_round_float(double x)
{
    float f = static_cast<float>(x);
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(f));
#else
    asm("" : "+m"(f));
#endif
    return f;
}

inline float mixer_gain_factor(int32_t gain)
{
    return mixer_round_float(static_cast<double>(gain) * static_cast<double>(inv255f));
}

inline float mixer_ramp_factor(uint32_t ramp_gain)
{
    return mixer_round_float(static_cast<double>(static_cast<int32_t>(ramp_gain)) *
                             static_cast<double>(inv256f) * static_cast<double>(inv255f));
}

inline float mixer_ramp_step(int64_t diff)
{
    return mixer_round_float(static_cast<double>(diff) * static_cast<double>(inv255f) *
                             static_cast<double>(inv_ramp));
}

inline uint32_t mixer_ramp_gain(double factor)
{
    return static_cast<uint32_t>(std::llrint(factor * 255.0 * 256.0));
}

// The distance q * 2^32 + r (|r| < 2^32) from a position to a boundary, where q is the
// difference of their whole frames. Only its sign and its values below unlimited_distance
// matter, so q is limited first: the product cannot overflow, and a distance too large or
// too far negative to compute stays on its side of both limits.
inline int64_t mixer_distance(int64_t q, int64_t r)
{
    constexpr int64_t q_max = (unlimited_distance >> 32) + 1;
    q = q < -2 ? -2 : q > q_max ? q_max : q;
    return q * one_frame + r;
}

// Frames (0..chunk) after which the position reaches the boundary D away, and whether that
// is within the chunk.
inline bool mixer_boundary_frames(int64_t distance, uint64_t step, int32_t& chunk)
{
    if (distance < 0) {
        chunk = 0;
        return true;
    }
    if (distance >= unlimited_distance) return false;
    uint64_t d = static_cast<uint64_t>(distance >> 8);
    uint64_t s = (step == 0 ? substitute_step : step) >> 8;
    if (s == 0) {   // a step below 2^-24 frame: count exactly rather than divide by zero
        d = static_cast<uint64_t>(distance);
        s = step;
    }
    // n = ceil(d / s) > chunk exactly when d > chunk * s: most chunks need no division.
    // A product beyond 64 bits is beyond d. Every real step (below 256 frames a frame) has
    // s below 2^32, and such a product fits: no 128-bit multiply in a 32-bit build.
    uint64_t reach;
    bool fits;
    if (s >> 32 == 0) {
        reach = s * static_cast<uint64_t>(chunk);
        fits = true;
    } else {
        fits = !__builtin_mul_overflow(s, static_cast<uint64_t>(chunk), &reach);
    }
    if (fits && reach < d) return false;
    const uint64_t n = d / s + (d % s != 0 ? 1 : 0);
    if (n > static_cast<uint64_t>(chunk)) return false;
    chunk = static_cast<int32_t>(n);
    return true;
}

// Reflects the position of a ping-pong loop at the end just passed, then folds it back into
// the loop for as long as it lies beyond the other end. A reflection at end X maps P to
// 2X - P - 1; reflections repeat with period 2W (W = loop length), so a position beyond the
// other end needs its offset k from there modulo 2W. As 2W = loop_length * 2^33, only the
// whole frames of k take part in the division: k is kept as frames and fraction, and the
// result modulo 2^64, which is all the voice stores.
int64_t mixer_reflect(int64_t p, LoopDirection& direction, uint32_t loop_start, uint32_t loop_length)
{
    const int64_t frame = p >> 32;
    const uint64_t fraction = static_cast<uint64_t>(p) & fraction_mask;
    const uint64_t a = uint64_t{loop_start} << 32;
    const uint64_t b = (uint64_t{loop_start} + loop_length) << 32;
    const uint64_t w = uint64_t{loop_length} << 32;
    const uint64_t u = static_cast<uint64_t>(p);
    // k = whole * 2^32 + part; k mod 2W = folded * 2^32 + part, in the first half (moving
    // away from the end it was measured from) when folded < loop_length.
    int64_t whole;
    uint64_t part;
    if (direction == LoopDirection::forward) {
        direction = LoopDirection::backward;
        // Reflected at the end: 2B - p - 1, beyond the start when p >= (start + 2L) * 2^32.
        const int64_t fold_frame = int64_t{loop_start} + 2 * int64_t{loop_length};
        if (frame < fold_frame) return static_cast<int64_t>(2 * b - u - 1);
        whole = frame - fold_frame;   // k = p - fold_frame * 2^32
        part = fraction;
    } else {
        direction = LoopDirection::forward;
        // Reflected at the start: 2A - p - 1, beyond the end when p < (start - L) * 2^32.
        const int64_t fold_frame = int64_t{loop_start} - int64_t{loop_length};
        if (frame >= fold_frame) return static_cast<int64_t>(2 * a - u - 1);
        whole = fold_frame - frame - 1;   // k = fold_frame * 2^32 - 1 - p
        part = fraction_mask - fraction;
    }
    const uint64_t folded = static_cast<uint64_t>(whole >> 1) % loop_length * 2 +
                            static_cast<uint64_t>(whole & 1);
    const uint64_t k = (folded << 32) + part;
    const bool first_half = folded < loop_length;
    if (direction == LoopDirection::forward) {   // came backward, folded from beyond the end
        if (first_half) {
            direction = LoopDirection::backward;
            return static_cast<int64_t>(b - k - 1);
        }
        return static_cast<int64_t>(b - 2 * w + k);
    }
    if (first_half) {   // came forward, folded from beyond the start
        direction = LoopDirection::forward;
        return static_cast<int64_t>(a + k);
    }
    return static_cast<int64_t>(a + 2 * w - 1 - k);
}

// Whether the frames of a chunk read only inside the data: frames -1 .. length + 7 exist.
// Playable voices always pass; the test only stops a corrupted voice from reading stray memory.
// The reads start at r0 and move `count` - 1 times by step - odd forward or step + odd
// backward (up to 2^64, more than 64 bits can hold with a sign), so the distance covered
// is formed as whole frames and fraction, neither of which can overflow.
inline bool mixer_reads_inside(int64_t r0, bool forward, uint64_t step, uint64_t odd,
                               int32_t count, uint32_t length)
{
    const int64_t frame = r0 >> 32;
    if (frame < -1 || frame >= int64_t{length} + 7) return false;
    const uint64_t low = forward ? (step & fraction_mask) - odd : (step & fraction_mask) + odd;
    const uint64_t move_whole = (step >> 32) + (low >> 32);   // at most 2^32
    const uint64_t move_part = low & fraction_mask;
    const uint64_t n = static_cast<uint64_t>(count - 1);      // below 2^31
    const uint64_t span_part = n * move_part;
    const uint64_t span_whole = n * move_whole + (span_part >> 32);
    const uint64_t fraction = static_cast<uint64_t>(r0) & fraction_mask;
    const uint64_t carry = (fraction + (span_part & fraction_mask)) >> 32;
    if (forward) {   // the last frame read is frame + span_whole + carry
        return span_whole + carry < static_cast<uint64_t>(int64_t{length} + 7 - frame);
    }
    // going backward, the last frame read is frame - span_whole - borrow
    const uint64_t borrow = fraction < (span_part & fraction_mask) ? 1 : 0;
    return span_whole + borrow <= static_cast<uint64_t>(frame + 1);
}

// Takes what the sequencer ordered since the voice was last mixed: a new note starts from
// its frame, going forward, its ramp from silence; a rewind goes back to frame 0.
inline void mixer_take_orders(Voice& v)
{
    if (v.ramp_note != v.note_starts) {
        v.ramp_note = v.note_starts;
        v.restarts_taken = v.restarts;
        v.sample = v.start_sample;
        v.position = v.start_position;
        v.position_frac = 0;
        v.direction = LoopDirection::forward;
        v.ramp_gain_right = 0;
        v.ramp_gain_left = 0;
        v.ramp_left = 0;
    } else if (v.restarts_taken != v.restarts) {
        v.restarts_taken = v.restarts;
        v.position = 0;
        v.position_frac = 0;
    }
}

// A voice its channel has left, silent and no longer ramping: nothing will read it before
// a new note replaces it, so it ends rather than move on through silent frames.
inline bool mixer_faded_out(const Voice& v)
{
    return v.left_behind && v.gain_left == 0 && v.gain_right == 0 && v.ramp_left == 0 &&
           v.ramp_gain_left == 0 && v.ramp_gain_right == 0;
}

// The running gain factors after `count` frames of a ramp, as every kernel leaves them
// (the portable loop's sums, which the others reproduce bit for bit): in one step where no
// sum rounds, as the AVX-512 loop forms them.
inline void mixer_ramp_advance(GainPair& factors, GainPair steps, int32_t count)
{
    if (mixer_ramp_is_exact(factors.left, steps.left, count) &&
        mixer_ramp_is_exact(factors.right, steps.right, count)) {
        factors.left += count * steps.left;
        factors.right += count * steps.right;
        return;
    }
    double l = factors.left * (1.0 / 2147483648.0);
    double r = factors.right * (1.0 / 2147483648.0);
    const double sl = steps.left * (1.0 / 2147483648.0);
    const double sr = steps.right * (1.0 / 2147483648.0);
    for (int32_t i = 0; i < count; ++i) {
        l += sl;
        r += sr;
    }
    factors.left = l * 2147483648.0;
    factors.right = r * 2147483648.0;
}

// A voice's progress through one call: its sample, its position as one 64-bit value, and
// the output still to fill.
struct VoiceRun {
    const Sample& sample;
    int64_t loop_end;
    uint64_t step;
    int64_t p;
    float* out;
    int32_t remaining;
};

// What the ramp set-up decided for the next chunk: its frames (0: no ramp) and the change
// of the factors per frame.
struct RampPlan {
    int32_t frames;
    GainPair steps;
};

// Cuts `chunk` to the frames after which the position reaches the loop boundary (or the end
// of the data) in its direction; whether that boundary lies within.
inline bool mixer_to_boundary(const Voice& v, const VoiceRun& run, int32_t& chunk)
{
    const int64_t p = run.p;
    const int64_t p_frac = static_cast<int64_t>(static_cast<uint64_t>(p) & fraction_mask);
    int64_t distance;
    if (v.direction == LoopDirection::forward) {
        const int64_t end = (p >> 32) > run.loop_end ? int64_t{run.sample.length} : run.loop_end;
        distance = mixer_distance(end - (p >> 32), -p_frac);
    } else {
        distance = mixer_distance((p >> 32) - int64_t{run.sample.loop_start}, p_frac);
    }
    return mixer_boundary_frames(distance, run.step, chunk);
}

// The ramp that runs on, or a new one of ramp_frames when a gain has changed since the
// running one was set up.
inline RampPlan mixer_ramp_setup(Voice& v)
{
    if (v.ramp_left != 0 && v.gain_right == v.last_gain_right && v.gain_left == v.last_gain_left)
        return RampPlan{v.ramp_left, GainPair{v.ramp_step_left, v.ramp_step_right}};
    v.last_gain_right = v.gain_right;
    v.last_gain_left = v.gain_left;
    const int64_t diff_r = int64_t{v.gain_right} - (v.ramp_gain_right >> 8);
    const int64_t diff_l = int64_t{v.gain_left} - (v.ramp_gain_left >> 8);
    v.ramp_step_right = diff_r != 0 ? mixer_ramp_step(diff_r) : 0.0f;
    v.ramp_step_left = diff_l != 0 ? mixer_ramp_step(diff_l) : 0.0f;
    v.ramp_left = (diff_r != 0 || diff_l != 0) ? ramp_frames : 0;
    return RampPlan{v.ramp_left, GainPair{v.ramp_step_left, v.ramp_step_right}};
}

// Mixes (Mix) or only steps over `chunk` frames, moving the position on and `running`, the
// ramp's factors, with it. False when the chunk would read outside the data: the voice ends.
template <bool Mix>
bool mixer_mix_chunk(Voice& v, VoiceRun& run, int32_t chunk, const RampPlan& ramp,
                     GainPair& running, const KernelSet& kernels)
{
    if (chunk == 0) return true;
    const bool forward = v.direction == LoopDirection::forward;
    const uint64_t step = run.step;
    const uint64_t odd = step & 1;
    const int64_t r0 = run.p & ~int64_t{1};
    if (!mixer_reads_inside(r0, forward, step, odd, chunk, run.sample.length)) {
        mixer_end_voice(v);
        return false;
    }
    const uint64_t d = forward ? step - odd : 0 - step - odd;   // backward: wrapped
    const uint64_t r = static_cast<uint64_t>(r0);
    const int64_t readable_end = int64_t{run.sample.length} + 8;   // the data's guard frames
    if (!Mix) {
        if (ramp.frames > 0) mixer_ramp_advance(running, ramp.steps, chunk);
    } else if (ramp.frames > 0) {
        kernels.ramp(KernelChunk{run.out, chunk, run.sample.data, readable_end, r, d}, running,
                     ramp.steps);
    } else {
        // A zero factor adds v * 0 = +-0 to every float, which leaves it as it is: the
        // floats start as +0 and a sum is -0 only when both terms are, so no float is ever
        // -0, and x + +-0 = x for every other x. Such frames are skipped; the position
        // still advances below as if they were mixed.
        // An odd last frame takes the factors of the ramp's gains; where those are the
        // gains (always, but after a ramp cut short by a change that left the integer gains
        // where they were), the factors are the same and the kernel mixes it too.
        const bool tail_alike = v.ramp_gain_left == static_cast<uint32_t>(v.gain_left) * 256u &&
                                v.ramp_gain_right == static_cast<uint32_t>(v.gain_right) * 256u;
        const int32_t even = tail_alike ? chunk : chunk & ~1;
        if (v.gain_left != 0 || v.gain_right != 0) {
            kernels.constant(KernelChunk{run.out, even, run.sample.data, readable_end, r, d},
                             GainPair{mixer_gain_factor(v.gain_left), mixer_gain_factor(v.gain_right)});
        }
        if (even != chunk && (v.ramp_gain_left != 0 || v.ramp_gain_right != 0)) {
            GainPair factors{mixer_ramp_factor(v.ramp_gain_left), mixer_ramp_factor(v.ramp_gain_right)};
            kernels.ramp(KernelChunk{run.out + 2 * even, 1, run.sample.data, readable_end,
                                     r + even * d, d},
                         factors, GainPair{0.0, 0.0});
        }
    }
    run.p = static_cast<int64_t>(r + static_cast<uint64_t>(chunk) * d + odd);
    return true;
}

// What follows a chunk's ramp bookkeeping.
enum class AfterRamp { go_on, next_chunk, ended };

// Keeps the ramp's factors in 8 fraction bits and counts its frames down; at its end the
// gains are reached. A ramp that ends before the boundary leaves the rest of the stretch to
// the next chunk.
inline AfterRamp mixer_ramp_bookkeeping(Voice& v, const RampPlan& ramp, GainPair running,
                                        int32_t chunk, int32_t boundary_chunk)
{
    if (ramp.frames == 0) return AfterRamp::go_on;
    v.ramp_gain_right = mixer_ramp_gain(running.right);
    v.ramp_gain_left = mixer_ramp_gain(running.left);
    v.ramp_left -= chunk;
    if (v.ramp_left != 0) return AfterRamp::go_on;
    v.ramp_step_right = 0.0f;
    v.ramp_step_left = 0.0f;
    v.ramp_gain_right = static_cast<uint32_t>(v.gain_right) * 256u;
    v.ramp_gain_left = static_cast<uint32_t>(v.gain_left) * 256u;
    if (mixer_faded_out(v)) {
        mixer_end_voice(v);
        return AfterRamp::ended;
    }
    return chunk < boundary_chunk ? AfterRamp::next_chunk : AfterRamp::go_on;
}

// At the boundary: back by loop lengths (forward loop), reflected (ping-pong), or the end
// of the note. False when the voice has ended.
inline bool mixer_loop_wrap(Voice& v, VoiceRun& run)
{
    const Sample& sample = run.sample;
    // A loop of no frames (never loaded that way) ends the voice rather than spin.
    const int64_t loop_length = sample.loop_length;
    if (sample.loop_mode == loop_mode_forward && loop_length > 0) {
        // Back by one loop length, then by as many more as keep it at or past the end.
        int64_t position = static_cast<int64_t>(static_cast<int32_t>(run.p >> 32)) - loop_length;
        if (position >= run.loop_end) {
            position -= ((position - run.loop_end) / loop_length + 1) * loop_length;
        }
        run.p = static_cast<int64_t>((static_cast<uint64_t>(position) << 32) |
                                     static_cast<uint32_t>(run.p));
    } else if (sample.loop_mode == loop_mode_pingpong && loop_length > 0) {
        run.p = mixer_reflect(run.p, v.direction, sample.loop_start, sample.loop_length);
    } else {
        mixer_end_voice(v);
        return false;
    }
    mixer_store_position(v, run.p);
    return true;
}

// One voice's frames: mixed into `out` (Mix), or only moved on as mixing would move them:
// position, loop direction, ramp and the end of the note, by the same steps.
template <bool Mix>
void mixer_mix_voice(Voice& v, float* out, int32_t frames, const KernelSet& kernels)
{
    mixer_take_orders(v);
    if (v.sample == nullptr) return;
    if (mixer_faded_out(v)) {
        mixer_end_voice(v);
        return;
    }
    const Sample& sample = *v.sample;
    if (sample.data == nullptr) {   // zero length: nothing to read
        mixer_end_voice(v);
        return;
    }
    VoiceRun run{sample,
                 int64_t{sample.loop_start} + sample.loop_length,
                 (static_cast<uint64_t>(static_cast<uint32_t>(v.step_int)) << 32) | v.step_frac,
                 mixer_position(v),
                 out,
                 frames};
    for (;;) {
        int32_t chunk = run.remaining;
        const bool at_boundary = mixer_to_boundary(v, run, chunk);
        const RampPlan ramp = mixer_ramp_setup(v);
        const int32_t boundary_chunk = chunk;
        if (ramp.frames > 0 && chunk > ramp.frames) chunk = ramp.frames;

        // A factor is 0 exactly when its integer gain is: the smallest non-zero one,
        // 1/256/255, is far from rounding to 0.
        GainPair running{0.0, 0.0};
        if (ramp.frames > 0)
            running = GainPair{mixer_ramp_factor(v.ramp_gain_left), mixer_ramp_factor(v.ramp_gain_right)};
        if (!mixer_mix_chunk<Mix>(v, run, chunk, ramp, running, kernels)) return;
        if (Mix) run.out += 2 * chunk;
        run.remaining -= chunk;

        const AfterRamp after = mixer_ramp_bookkeeping(v, ramp, running, chunk, boundary_chunk);
        if (after == AfterRamp::ended) return;
        if (after == AfterRamp::next_chunk || !at_boundary) {
            mixer_store_position(v, run.p);
            if (after == AfterRamp::next_chunk) continue;
            return;
        }
        if (!mixer_loop_wrap(v, run) || run.remaining == 0) return;
    }
}

}   // namespace

void mix_voices(Voice* voices, float* out, int32_t frames, MixerKernel kernel)
{
    if (frames <= 0 || out == nullptr || voices == nullptr) return;
    const KernelSet& kernels = mixer_kernels(kernel);
    for (int k = 0; k < mixed_voices; ++k) {
        if (voice_sounds(voices[k])) mixer_mix_voice<true>(voices[k], out, frames, kernels);
    }
}

void advance_voices(Voice* voices, int32_t frames)
{
    if (frames <= 0 || voices == nullptr) return;
    for (int k = 0; k < mixed_voices; ++k) {
        if (voice_sounds(voices[k]))
            mixer_mix_voice<false>(voices[k], nullptr, frames, mixer_kernels(MixerKernel::portable));
    }
}
