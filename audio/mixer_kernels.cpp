// The mixer's inner loops. The portable loops are the reference; the AVX2 and AVX-512
// loops do the same operations on four or eight frames at once:
//
//   v * 2^31 = s0 * 2^31 + (frac >> 1) * (s1 - s0), an integer below 2^48 and so exact
//              as a double, whether formed in 64-bit integers or by exact double products
//              and sums;
//   acc      = (float)((double)acc + v * factor): one rounded product, one rounded sum.
//
// The running factors of a ramp are sums rounded one by one; the AVX-512 loop forms them
// directly only when none of those sums rounds (mixer_ramp_is_exact).
//
// None of them may fuse a multiply and an add: the project builds with -ffp-contract=off
// and the vector targets name no FMA extension.
#include "audio/mixer_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIXER_X86_KERNELS 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr double frac_unit = static_cast<double>(1.0f / 2147483648.0f);   // 2^-31

// The frame at position r: its whole part, the high 32 bits.
inline const int16_t* mixer_frame(const int16_t* data, uint64_t r)
{
    return data + static_cast<int32_t>(static_cast<int64_t>(r) >> 32);
}

// The two sample values of that frame as one word, for the vector loops: the frame's value
// in the low half, the next one's in the high half.
[[maybe_unused]] inline int32_t mixer_word(const int16_t* data, uint64_t r)
{
    int32_t word;
    std::memcpy(&word, mixer_frame(data, r), sizeof word);
    return word;
}

// The interpolated sample value at r (lowest bit already clear) times 2^31, formed exactly
// in integers: s0 * 2^31 + (frac >> 1) * (s1 - s0), below 2^48, so the double is exact.
// The kernels take their factors times 2^-31 instead; scaling by a power of two commutes
// with every rounding here, so the products, sums and the running ramp values are
// bit-identical to those of v = s0 + t * (s1 - s0) with the unscaled factors.
inline double mixer_sample_scaled(const int16_t* data, uint64_t r)
{
    const int16_t* p = mixer_frame(data, r);
    const int64_t half_frac = static_cast<uint32_t>(r) >> 1;
    return static_cast<double>(int64_t{p[0]} * (int64_t{1} << 31) + half_frac * (p[1] - p[0]));
}

inline void mixer_add_frame(float* out, double v, double left, double right)
{
    out[0] = static_cast<float>(static_cast<double>(out[0]) + v * left);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + v * right);
}

// Two frames per pass, then an odd last one. (The browser's set has loops of its own.)
[[maybe_unused]] void mixer_kernel_portable(const KernelChunk& c, GainPair factors)
{
    const double l = factors.left * frac_unit;
    const double rt = factors.right * frac_unit;
    float* out = c.out;
    uint64_t r = c.first;
    const int32_t pairs = c.count & ~1;
    for (int32_t i = 0; i < pairs; i += 2) {
        mixer_add_frame(out, mixer_sample_scaled(c.data, r), l, rt);
        mixer_add_frame(out + 2, mixer_sample_scaled(c.data, r + c.step), l, rt);
        r += 2 * c.step;
        out += 4;
    }
    if (pairs != c.count) mixer_add_frame(out, mixer_sample_scaled(c.data, r), l, rt);
}

[[maybe_unused]] void mixer_kernel_ramp_portable(const KernelChunk& c, GainPair& factors, GainPair steps)
{
    double l = factors.left * frac_unit;
    double rt = factors.right * frac_unit;
    const double sl = steps.left * frac_unit;
    const double sr = steps.right * frac_unit;
    float* out = c.out;
    uint64_t r = c.first;
    for (int32_t i = 0; i < c.count; ++i) {
        mixer_add_frame(out, mixer_sample_scaled(c.data, r), l, rt);
        l += sl;
        rt += sr;
        r += c.step;
        out += 2;
    }
    factors.left = l * 2147483648.0;
    factors.right = rt * 2147483648.0;
}

#if defined(__wasm_simd128__)

// The browser's loops (built with -msimd128), two frames per pass. The two sample values of
// a frame are read as one 32-bit word; v * 2^31 = s0 * 2^31 + (frac >> 1) * (s1 - s0) is
// formed in doubles from 32-bit lanes: both products are below 2^48 and so is their sum,
// so every step is exact and v is the same double the portable loop forms in integers.
// Each frame's left and right sums then sit side by side in one vector of two doubles:
// lane by lane the same products and sums as the portable loop, so the same bits.
inline v128_t mixer_pair_scaled_simd128(const int16_t* data, uint64_t r0, uint64_t r1)
{
    const v128_t words = wasm_i32x4_make(mixer_word(data, r0), mixer_word(data, r1),
                                         static_cast<int32_t>(static_cast<uint32_t>(r0) >> 1),
                                         static_cast<int32_t>(static_cast<uint32_t>(r1) >> 1));
    const v128_t s0 = wasm_i32x4_shr(wasm_i32x4_shl(words, 16), 16);
    const v128_t diff = wasm_i32x4_sub(wasm_i32x4_shr(words, 16), s0);
    const v128_t half_frac = wasm_i32x4_shuffle(words, words, 2, 3, 2, 3);
    return wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(s0), wasm_f64x2_splat(2147483648.0)),
                          wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(half_frac),
                                         wasm_f64x2_convert_low_i32x4(diff)));
}

// Adds v0 * factors0 into the frame at out and v1 * factors1 into the next one.
inline void mixer_add_pair_simd128(float* out, v128_t v, v128_t factors0, v128_t factors1)
{
    const v128_t acc = wasm_v128_load(out);
    const v128_t sum0 = wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(acc),
                                       wasm_f64x2_mul(wasm_i64x2_shuffle(v, v, 0, 0), factors0));
    const v128_t sum1 = wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(acc, acc, 2, 3, 2, 3)),
                                       wasm_f64x2_mul(wasm_i64x2_shuffle(v, v, 1, 1), factors1));
    wasm_v128_store(out, wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(sum0),
                                            wasm_f32x4_demote_f64x2_zero(sum1), 0, 1, 4, 5));
}

// An odd last frame.
inline void mixer_add_frame_simd128(float* out, const int16_t* data, uint64_t r, v128_t factors)
{
    const v128_t v = mixer_pair_scaled_simd128(data, r, r);
    const v128_t acc = wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(out));
    const v128_t sum = wasm_f64x2_add(acc, wasm_f64x2_mul(wasm_i64x2_shuffle(v, v, 0, 0), factors));
    wasm_v128_store64_lane(out, wasm_f32x4_demote_f64x2_zero(sum), 0);
}

// Both sides, or only the side (0 left, 1 right) whose factor is not 0: the other would add
// +-0, which leaves every float as it is (see mixer.cpp). One side's sums of two frames
// share a vector, picked out of the frames and put back beside the other side's floats.
template <int Side>
void mixer_kernel_sides_simd128(const KernelChunk& c, GainPair factors)
{
    const v128_t f = wasm_f64x2_make(factors.left * frac_unit, factors.right * frac_unit);
    const v128_t side_factor = wasm_f64x2_splat((Side == 1 ? factors.right : factors.left) * frac_unit);
    float* out = c.out;
    uint64_t r = c.first;
    const int32_t pairs = c.count & ~1;
    for (int32_t i = 0; i < pairs; i += 2) {
        const v128_t v = mixer_pair_scaled_simd128(c.data, r, r + c.step);
        if constexpr (Side < 0) {
            mixer_add_pair_simd128(out, v, f, f);
        } else {
            const v128_t acc = wasm_v128_load(out);
            const v128_t mine = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(acc, acc, Side, 2 + Side, 0, 0));
            const v128_t sum = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(mine, wasm_f64x2_mul(v, side_factor)));
            if constexpr (Side == 0)
                wasm_v128_store(out, wasm_i32x4_shuffle(sum, acc, 0, 5, 1, 7));
            else
                wasm_v128_store(out, wasm_i32x4_shuffle(acc, sum, 0, 4, 2, 5));
        }
        r += 2 * c.step;
        out += 4;
    }
    if (pairs != c.count) mixer_add_frame_simd128(out, c.data, r, f);
}

void mixer_kernel_simd128(const KernelChunk& c, GainPair factors)
{
    if (factors.left == 0.0)
        mixer_kernel_sides_simd128<1>(c, factors);
    else if (factors.right == 0.0)
        mixer_kernel_sides_simd128<0>(c, factors);
    else
        mixer_kernel_sides_simd128<-1>(c, factors);
}

void mixer_kernel_ramp_simd128(const KernelChunk& c, GainPair& factors, GainPair steps)
{
    v128_t f = wasm_f64x2_make(factors.left * frac_unit, factors.right * frac_unit);
    const v128_t step = wasm_f64x2_make(steps.left * frac_unit, steps.right * frac_unit);
    float* out = c.out;
    uint64_t r = c.first;
    const int32_t pairs = c.count & ~1;
    for (int32_t i = 0; i < pairs; i += 2) {
        const v128_t f1 = wasm_f64x2_add(f, step);
        mixer_add_pair_simd128(out, mixer_pair_scaled_simd128(c.data, r, r + c.step), f, f1);
        f = wasm_f64x2_add(f1, step);
        r += 2 * c.step;
        out += 4;
    }
    if (pairs != c.count) {
        mixer_add_frame_simd128(out, c.data, r, f);
        f = wasm_f64x2_add(f, step);
    }
    factors.left = wasm_f64x2_extract_lane(f, 0) * 2147483648.0;
    factors.right = wasm_f64x2_extract_lane(f, 1) * 2147483648.0;
}

#endif

#ifdef MIXER_X86_KERNELS

// Whether a ramp of `count` frames may form its running factors directly.
inline bool mixer_ramp_direct(const KernelChunk& c, GainPair factors, GainPair steps)
{
    return mixer_ramp_is_exact(factors.left, steps.left, c.count) &&
           mixer_ramp_is_exact(factors.right, steps.right, c.count);
}

// The factors after `count` frames of a ramp whose running values are exact.
inline void mixer_ramp_skip(GainPair& factors, GainPair steps, int32_t count)
{
    factors.left += count * steps.left;
    factors.right += count * steps.right;
}

// Which sides of a frame a loop adds to: a side whose factor is 0 would add +-0, which
// leaves every float as it is (see mixer.cpp), so it is left alone.
enum class Sides { both, left, right };

// Four frames per pass, the rest by the portable loops. With `Ramp` the factors of frame k
// are left + k * step_left and right + k * step_right, which the caller has made sure are
// the running values (see mixer_ramp_is_exact).
template <bool Ramp, Sides Side = Sides::both>
__attribute__((target("avx2"))) void mixer_kernel_avx2_passes(const KernelChunk& c, GainPair g,
                                                              GainPair steps)
{
    const double l = g.left * frac_unit;
    const double rt = g.right * frac_unit;
    const __m256d first_factors = _mm256_setr_pd(l, rt, l, rt);
    const __m256d step_factors = _mm256_setr_pd(steps.left * frac_unit, steps.right * frac_unit,
                                                 steps.left * frac_unit, steps.right * frac_unit);
    __m256d factors_lo = first_factors;
    __m256d factors_hi = first_factors;
    __m256d frames_lo = _mm256_setr_pd(0, 0, 1, 1);
    __m256d frames_hi = _mm256_setr_pd(2, 2, 3, 3);
    const __m256d four = _mm256_set1_pd(4);
    const __m256d side_factor = _mm256_set1_pd(Side == Sides::right ? rt : l);
    const __m256d sample_scale = _mm256_set1_pd(2147483648.0);
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const uint64_t r = c.first;
    const uint64_t delta = c.step;
    const __m256i step4 = _mm256_set1_epi64x(static_cast<int64_t>(4 * delta));
    __m256i pos = _mm256_setr_epi64x(static_cast<int64_t>(r), static_cast<int64_t>(r + delta),
                                     static_cast<int64_t>(r + 2 * delta),
                                     static_cast<int64_t>(r + 3 * delta));
    float* out = c.out;
    const int16_t* data = c.data;
    const int32_t quads = c.count & ~3;
    for (int32_t i = 0; i < quads; i += 4) {
        const __m128i frac = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pos, low_words));
        // data[index] in the low half, data[index + 1] in the high half of each word. Four
        // loads rather than a gather, which is slower than the portable loop on some AMD
        // processors.
        const uint64_t at = r + static_cast<uint64_t>(i) * delta;
        const __m128i pair = _mm_setr_epi32(mixer_word(data, at), mixer_word(data, at + delta),
                                            mixer_word(data, at + 2 * delta), mixer_word(data, at + 3 * delta));
        const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
        const __m128i diff = _mm_sub_epi32(_mm_srai_epi32(pair, 16), s0);
        const __m256d v = _mm256_add_pd(
            _mm256_mul_pd(_mm256_cvtepi32_pd(s0), sample_scale),
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(frac, 1)), _mm256_cvtepi32_pd(diff)));
        if constexpr (Side != Sides::both) {
            // One float of each frame: picked out, summed, and blended back into its place.
            constexpr int s = Side == Sides::left ? 0 : 1;
            const __m256 acc = _mm256_loadu_ps(out);
            const __m128 mine = _mm256_castps256_ps128(
                _mm256_permutevar8x32_ps(acc, _mm256_setr_epi32(s, 2 + s, 4 + s, 6 + s, 0, 0, 0, 0)));
            const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(mine), _mm256_mul_pd(v, side_factor));
            const __m256 back = _mm256_permutevar8x32_ps(_mm256_set_m128(_mm_setzero_ps(), _mm256_cvtpd_ps(sum)),
                                                         _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
            _mm256_storeu_ps(out, _mm256_blend_ps(acc, back, s == 0 ? 0x55 : 0xAA));
            pos = _mm256_add_epi64(pos, step4);
            out += 8;
            continue;
        }
        if constexpr (Ramp) {
            factors_lo = _mm256_add_pd(first_factors, _mm256_mul_pd(frames_lo, step_factors));
            factors_hi = _mm256_add_pd(first_factors, _mm256_mul_pd(frames_hi, step_factors));
            frames_lo = _mm256_add_pd(frames_lo, four);
            frames_hi = _mm256_add_pd(frames_hi, four);
        }
        const __m256 acc = _mm256_loadu_ps(out);
        const __m256d lo = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(acc)),
                                         _mm256_mul_pd(_mm256_permute4x64_pd(v, 0x50), factors_lo));
        const __m256d hi = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(acc, 1)),
                                         _mm256_mul_pd(_mm256_permute4x64_pd(v, 0xFA), factors_hi));
        _mm256_storeu_ps(out, _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)));
        pos = _mm256_add_epi64(pos, step4);
        out += 8;
    }
    if (quads != c.count) {
        const KernelChunk rest{out, c.count - quads, data, c.readable_end,
                               r + static_cast<uint64_t>(quads) * delta, delta};
        if constexpr (Ramp) {
            mixer_ramp_skip(g, steps, quads);
            mixer_kernel_ramp_portable(rest, g, steps);
        } else {
            mixer_kernel_portable(rest, g);
        }
    }
}

__attribute__((target("avx2"))) void mixer_kernel_avx2(const KernelChunk& c, GainPair factors)
{
    const GainPair none{0.0, 0.0};
    if (factors.left == 0.0)
        mixer_kernel_avx2_passes<false, Sides::right>(c, factors, none);
    else if (factors.right == 0.0)
        mixer_kernel_avx2_passes<false, Sides::left>(c, factors, none);
    else
        mixer_kernel_avx2_passes<false>(c, factors, none);
}

__attribute__((target("avx2"))) void mixer_kernel_ramp_avx2(const KernelChunk& c, GainPair& factors,
                                                            GainPair steps)
{
    if (c.count < 4 || !mixer_ramp_direct(c, factors, steps)) {
        mixer_kernel_ramp_portable(c, factors, steps);
        return;
    }
    mixer_kernel_avx2_passes<true>(c, factors, steps);
    mixer_ramp_skip(factors, steps, c.count);   // exact, as every running value is
}

// Eight frames per pass. Each frame's position sits in a 64-bit lane, its frame offset
// from the window's first index in word 2, its fraction below. The sample pairs come from
// one 32-frame window, picked out by a word permute into the top word of each lane,
// whenever the frames span no more than a window (steps up to about 4.2 frames) and the
// window lies inside the readable frames; otherwise from a gather. Then
// v * 2^31 = (s0 << 31) + (frac >> 1) * (s1 - s0) is formed in 64-bit integers and
// converted exactly (below 2^48). The lanes hold the frames in the order 0 4 1 5 2 6 3 7,
// so that interleaving the left and right products within each 128-bit lane puts frames
// 0..3 in one register and 4..7 in the other. The last pass of a count that is not a
// multiple of 8 is masked: it reads and writes only its frames' floats and gathers only
// their samples.
//
// With `Ramp` the factors of frame k are left + k * step_left and right + k * step_right,
// which the caller has made sure are the running values (see mixer_ramp_is_exact).
//
// g++ 12 takes the deliberately undefined upper halves inside its AVX-512 conversion
// intrinsics for uninitialised values.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <bool Ramp, Sides Side = Sides::both>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void mixer_kernel_avx512_passes(
    const KernelChunk& c, GainPair g, GainPair steps)
{
    float* out = c.out;
    const int32_t count = c.count;
    const int16_t* data = c.data;
    const int64_t readable_end = c.readable_end;
    uint64_t r = c.first;
    const uint64_t delta = c.step;
    const double left = g.left;
    const double right = g.right;
    const double step_left = steps.left;
    const double step_right = steps.right;
    __m512d factor_left = _mm512_set1_pd(left * frac_unit);
    __m512d factor_right = _mm512_set1_pd(right * frac_unit);
    const __m512d step_left_scaled = _mm512_set1_pd(step_left * frac_unit);
    const __m512d step_right_scaled = _mm512_set1_pd(step_right * frac_unit);
    const __m512d first_left = factor_left;
    const __m512d first_right = factor_right;
    __m512d frame_numbers = _mm512_setr_pd(0, 4, 1, 5, 2, 6, 3, 7);
    const __m512d eight = _mm512_set1_pd(8);
    // Word 4k + 2 (lane k's frame offset, below 32) to word 4k + 3; the other words are
    // masked to zero by top_words.
    const __m512i to_top_word = _mm512_set_epi16(30, 0, 0, 0, 26, 0, 0, 0, 22, 0, 0, 0, 18, 0, 0, 0,
                                                 14, 0, 0, 0, 10, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0);
    const __mmask32 top_words = 0x88888888u;
    const __m512i next_frame = _mm512_set1_epi64(int64_t{1} << 48);
    const __m512i frame_dwords = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 1, 3, 5, 7, 9, 11, 13, 15);

    // Frame k of a pass reads index(r) + shift + rel_k, rel_k = (frac(r) + k * delta) >> 32
    // - shift; with the window the shift is the lowest of them, so that rel_k >= 0.
    const bool backward = static_cast<int64_t>(delta) < 0;
    const uint64_t widest = (uint64_t{30} << 32) / 7;   // then rel_k + 1 <= 31
    const bool windowed = backward ? uint64_t{0} - delta <= widest : delta <= widest;
    const int64_t shift = windowed && backward ? static_cast<int64_t>(7 * delta) >> 32 : 0;
    const uint64_t base_shift = static_cast<uint64_t>(shift) << 32;
    const __m512i offsets = _mm512_setr_epi64(
        static_cast<int64_t>(0 - base_shift), static_cast<int64_t>(4 * delta - base_shift),
        static_cast<int64_t>(delta - base_shift), static_cast<int64_t>(5 * delta - base_shift),
        static_cast<int64_t>(2 * delta - base_shift), static_cast<int64_t>(6 * delta - base_shift),
        static_cast<int64_t>(3 * delta - base_shift), static_cast<int64_t>(7 * delta - base_shift));
    // A window reaching beyond readable_end is moved back to end there: it still holds
    // every frame the pass reads, now at rel_k + (start - window start). A window that
    // would then begin below frame -1 (a sample shorter than 23 frames, or a backward pass
    // whose lowest estimate lies one below frame -1) is not used: the pass is gathered.
    const int64_t last_window = windowed ? readable_end - 32 : INT64_MAX;

    // Lanes of the frames below n, for the frame order above.
    static constexpr __mmask8 lanes_below[9] = {0x00, 0x01, 0x05, 0x15, 0x55, 0x57, 0x5F, 0x7F, 0xFF};

    for (int32_t i = 0; i < count; i += 8) {
        const int32_t n = count - i < 8 ? count - i : 8;
        const int64_t start = (static_cast<int64_t>(r) >> 32) + shift;
        int64_t window_start = start < last_window ? start : last_window;
        const bool in_window = windowed && window_start >= -1;
        if (!in_window) window_start = start;
        const int16_t* base = data + window_start;
        const uint64_t first_position = (static_cast<uint64_t>(start - window_start) << 32) |
                                        static_cast<uint32_t>(r);
        const __m512i pos =
            _mm512_add_epi64(_mm512_set1_epi64(static_cast<int64_t>(first_position)), offsets);
        __m512i s0_scaled;   // s0 << 31
        __m512i diff;        // s1 - s0
        if (in_window) {
            const __m512i window = _mm512_loadu_si512(base);
            const __m512i at = _mm512_permutexvar_epi16(to_top_word, pos);
            const __m512i s0_top = _mm512_maskz_permutexvar_epi16(top_words, at, window);
            const __m512i s1_top =
                _mm512_maskz_permutexvar_epi16(top_words, _mm512_add_epi64(at, next_frame), window);
            s0_scaled = _mm512_srai_epi64(s0_top, 17);
            diff = _mm512_srai_epi64(_mm512_sub_epi64(_mm512_srai_epi64(s1_top, 17), s0_scaled), 31);
        } else {
            const __m256i rel = _mm512_castsi512_si256(_mm512_permutexvar_epi32(frame_dwords, pos));
            // data[i] in the low half, data[i + 1] in the high half of each word.
            const __m256i pair = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes_below[n], rel,
                                                              base, 2);
            const __m512i s0 = _mm512_cvtepi32_epi64(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16));
            const __m512i s1 = _mm512_cvtepi32_epi64(_mm256_srai_epi32(pair, 16));
            s0_scaled = _mm512_slli_epi64(s0, 31);
            diff = _mm512_sub_epi64(s1, s0);
        }
        // The low dword of each lane: frac >> 1 (below 2^31) and s1 - s0, multiplied signed.
        const __m512d v = _mm512_cvtepi64_pd(
            _mm512_add_epi64(_mm512_mul_epi32(_mm512_srli_epi32(pos, 1), diff), s0_scaled));
        if constexpr (Ramp) {
            factor_left = _mm512_add_pd(first_left, _mm512_mul_pd(frame_numbers, step_left_scaled));
            factor_right = _mm512_add_pd(first_right, _mm512_mul_pd(frame_numbers, step_right_scaled));
            frame_numbers = _mm512_add_pd(frame_numbers, eight);
        }
        if constexpr (Side != Sides::both) {
            // One float of each frame: picked out of the 16 into lane order, summed, and put
            // back into its place; the other side's floats are not written.
            constexpr int s = Side == Sides::left ? 0 : 1;
            const __m512i pick = _mm512_setr_epi32(s, 8 + s, 2 + s, 10 + s, 4 + s, 12 + s, 6 + s, 14 + s,
                                                   0, 0, 0, 0, 0, 0, 0, 0);
            // Float 2k + s comes from the lane of frame k: 2k for k < 4, 2(k - 4) + 1 above.
            const __m512i place = _mm512_setr_epi32(0, 0, 2, 2, 4, 4, 6, 6, 1, 1, 3, 3, 5, 5, 7, 7);
            const auto floats = static_cast<__mmask16>(((1u << (2 * n)) - 1) & (s == 0 ? 0x5555u : 0xAAAAu));
            const __m512 acc = _mm512_maskz_loadu_ps(floats, out);
            const __m512d part = _mm512_mul_pd(v, Side == Sides::left ? factor_left : factor_right);
            const __m512d sum = _mm512_add_pd(
                _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutexvar_ps(pick, acc))), part);
            const __m512 back = _mm512_permutexvar_ps(place, _mm512_castps256_ps512(_mm512_cvtpd_ps(sum)));
            _mm512_mask_storeu_ps(out, floats, back);
            r += 8 * delta;
            out += 16;
            continue;
        }
        const __m512d left_part = _mm512_mul_pd(v, factor_left);
        const __m512d right_part = _mm512_mul_pd(v, factor_right);
        const __m512d first_part = _mm512_unpacklo_pd(left_part, right_part);
        const __m512d second_part = _mm512_unpackhi_pd(left_part, right_part);
        if (n == 8) {
            const __m512d first = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out)), first_part);
            const __m512d second = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out + 8)), second_part);
            _mm256_storeu_ps(out, _mm512_cvtpd_ps(first));
            _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(second));
        } else {
            const auto first_floats = static_cast<__mmask8>((1u << (2 * (n < 4 ? n : 4))) - 1);
            const auto second_floats = static_cast<__mmask8>((1u << (2 * (n > 4 ? n - 4 : 0))) - 1);
            const __m512d first =
                _mm512_add_pd(_mm512_cvtps_pd(_mm256_maskz_loadu_ps(first_floats, out)), first_part);
            const __m512d second = _mm512_add_pd(
                _mm512_cvtps_pd(_mm256_maskz_loadu_ps(second_floats, out + 8)), second_part);
            _mm256_mask_storeu_ps(out, first_floats, _mm512_cvtpd_ps(first));
            _mm256_mask_storeu_ps(out + 8, second_floats, _mm512_cvtpd_ps(second));
        }
        r += 8 * delta;
        out += 16;
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void mixer_kernel_avx512(
    const KernelChunk& c, GainPair factors)
{
    const GainPair none{0.0, 0.0};
    if (factors.left == 0.0)
        mixer_kernel_avx512_passes<false, Sides::right>(c, factors, none);
    else if (factors.right == 0.0)
        mixer_kernel_avx512_passes<false, Sides::left>(c, factors, none);
    else
        mixer_kernel_avx512_passes<false>(c, factors, none);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void mixer_kernel_ramp_avx512(
    const KernelChunk& c, GainPair& factors, GainPair steps)
{
    if (c.count < 4 || !mixer_ramp_direct(c, factors, steps)) {
        mixer_kernel_ramp_portable(c, factors, steps);
        return;
    }
    mixer_kernel_avx512_passes<true>(c, factors, steps);
    mixer_ramp_skip(factors, steps, c.count);   // exact, as every running value is
}

#pragma GCC diagnostic pop

struct MixerCpu {
    bool avx2;
    bool avx512;
};

// Asked once, at the first use; constant from then on.
const MixerCpu& mixer_cpu()
{
    static const MixerCpu found = [] {
        __builtin_cpu_init();
        return MixerCpu{__builtin_cpu_supports("avx2") != 0,
                        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                            __builtin_cpu_supports("avx512vl") != 0 &&
                            __builtin_cpu_supports("avx512dq") != 0};
    }();
    return found;
}


#endif


// The loops of each variant, narrowest first.
constexpr KernelSet kernel_sets[] = {
#if defined(__wasm_simd128__)
    {.constant = mixer_kernel_simd128, .ramp = mixer_kernel_ramp_simd128},
#else
    {.constant = mixer_kernel_portable, .ramp = mixer_kernel_ramp_portable},
#endif
#ifdef MIXER_X86_KERNELS
    {.constant = mixer_kernel_avx2, .ramp = mixer_kernel_ramp_avx2},
    {.constant = mixer_kernel_avx512, .ramp = mixer_kernel_ramp_avx512},
#endif
};
constexpr int kernel_set_count = sizeof kernel_sets / sizeof kernel_sets[0];

}   // namespace

// Whether every running value start, start + step, ... after up to `count` additions is
// exact, so that the k-th equals start + k * step and can be formed directly. Both are
// single-precision values, multiples of 2^(lowest exponent - 23); a sum of such multiples
// below 2^52 of them (one bit to spare for the rounding of the bound) is a double.
bool mixer_ramp_is_exact(double start, double step, int32_t count)
{
    if (step == 0.0) return true;
    auto exponent = [](double x) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023;
    };
    int32_t lowest = exponent(step);
    if (start != 0.0 && exponent(start) < lowest) lowest = exponent(start);
    const double bound = std::fabs(start) + static_cast<double>(count) * std::fabs(step);
    return exponent(bound) - (lowest - 23) <= 51;
}

MixerKernel mixer_kernel_widest()
{
#ifdef MIXER_X86_KERNELS
    if (mixer_cpu().avx512) return MixerKernel::avx512;
    if (mixer_cpu().avx2) return MixerKernel::avx2;
#endif
    return MixerKernel::portable;
}

MixerKernel mixer_kernel_at_most(MixerKernel wanted)
{
    const MixerKernel widest = mixer_kernel_widest();
    return static_cast<int>(wanted) < static_cast<int>(widest) ? wanted : widest;
}

const KernelSet& mixer_kernels(MixerKernel kernel)
{
    const int i = static_cast<int>(kernel);
    return kernel_sets[i < kernel_set_count ? i : 0];
}

const KernelSet* mixer_kernels_if_runnable(MixerKernel kernel)
{
    if (mixer_kernel_at_most(kernel) != kernel) return nullptr;
    return &mixer_kernels(kernel);
}
