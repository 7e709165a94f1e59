#include "audio/pcm.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// Clipping before rounding gives the same result as after (the limits are integers); a
// NaN ends up at the lower limit.
inline float pcm_clip(float v)
{
    v = v > -32768.0f ? v : -32768.0f;
    return v < 32767.0f ? v : 32767.0f;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen values a pass, as the SSE2 loop below: max(v, lo) gives lo for a NaN, the
// conversion rounds to nearest even, and the clipped values narrow without saturating.
// Returns the values done. (g++ 12 takes the deliberately undefined halves inside its
// AVX-512 intrinsics for uninitialised values.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"))) int32_t pcm_convert_avx512(int16_t* dst, const float* src,
                                                                      int32_t count)
{
    const __m512 lo = _mm512_set1_ps(-32768.0f);
    const __m512 hi = _mm512_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 v = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(src + i), lo), hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(v)));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

// Values `from` on, eight at a time and then one by one.
void pcm_convert_from(int16_t* dst, const float* src, int32_t count, int32_t from) {
    int32_t i = from;
#if defined(__SSE2__)
    // Eight values per pass. max(v, lo) gives lo for a NaN, like pcm_clip; the conversion
    // rounds in the current rounding mode (nearest, ties to even) and the clipped values
    // fit the 16-bit pack without saturating.
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + i), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + i + 4), lo), hi);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packed);
    }
#elif defined(__wasm_simd128__)
    // The same in wasm SIMD: pmax(lo, v) is v > lo ? v : lo, so a NaN gives lo; nearest
    // rounds ties to even, and the clipped integers convert and narrow unchanged.
    const v128_t lo = wasm_f32x4_splat(-32768.0f);
    const v128_t hi = wasm_f32x4_splat(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const v128_t a = wasm_f32x4_pmin(hi, wasm_f32x4_pmax(lo, wasm_v128_load(src + i)));
        const v128_t b = wasm_f32x4_pmin(hi, wasm_f32x4_pmax(lo, wasm_v128_load(src + i + 4)));
        const v128_t packed = wasm_i16x8_narrow_i32x4(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(a)),
                                                      wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(b)));
        wasm_v128_store(dst + i, packed);
    }
#endif
    // Adding and removing 1.5 x 2^23 leaves a float in range rounded to an integer in the
    // current rounding mode (nearest, ties to even), without a library call.
    constexpr float round_magic = 12582912.0f;
    for (; i < count; ++i) {
        const float v = (pcm_clip(src[i]) + round_magic) - round_magic;
        dst[i] = static_cast<int16_t>(static_cast<int32_t>(v));
    }
}

}   // namespace

void float_to_pcm16(int16_t* dst, const float* src, int32_t frames) {
    if (frames <= 0 || !dst || !src) return;
    pcm_convert_from(dst, src, frames * 2, 0);
}

void float_to_pcm16(int16_t* dst, const float* src, int32_t frames, MixerKernel kernel) {
    if (frames <= 0 || !dst || !src) return;
    int32_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == MixerKernel::avx512) done = pcm_convert_avx512(dst, src, frames * 2);
#else
    (void)kernel;
#endif
    pcm_convert_from(dst, src, frames * 2, done);
}
