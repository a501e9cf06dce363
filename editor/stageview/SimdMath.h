#pragma once

// Four-lane single-precision helpers on SSE2, the x86-64 baseline, so the same
// code builds for every target without a run-time check. Each is accurate to a
// few parts in 10^6 or better over the arguments the floor pattern meets, and
// stays finite and bounded for any finite input.

#include <emmintrin.h>

namespace velmora::simd
{

using F4 = __m128;
using I4 = __m128i;

inline F4 splat (float v) noexcept { return _mm_set1_ps (v); }

// NaN maps to 0, as the scalar clamp does.
inline F4 clamp01 (F4 v) noexcept { return _mm_min_ps (_mm_max_ps (v, _mm_setzero_ps()), splat (1.0f)); }

inline F4 select (F4 mask, F4 ifTrue, F4 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline I4 select (I4 mask, I4 ifTrue, I4 ifFalse) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, ifTrue), _mm_andnot_si128 (mask, ifFalse));
}

inline F4 abs (F4 v) noexcept { return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

// Exact for |v| < 2^31, like std::floor.
inline F4 floor (F4 v) noexcept
{
    const auto t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (v));
    return _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, v), splat (1.0f)));
}

// Distance to the nearest integer, for |v| < 2^31.
inline F4 distanceToInteger (F4 v) noexcept { return abs (_mm_sub_ps (v, _mm_cvtepi32_ps (_mm_cvtps_epi32 (v)))); }

// Remainder of a positive v after division by a positive period, within an ulp of
// fmodf for v up to a few hundred periods: the period is split so that q * hi is
// exact. Next to a multiple of the period the result may land a hair below 0 or
// at the period instead, which is the same distance to the nearest multiple.
inline F4 remainder (F4 v, float period) noexcept
{
    const auto hi = (float) (int) (period * 4096.0f) / 4096.0f;
    const auto lo = period - hi;
    const auto q = floor (_mm_mul_ps (v, splat (1.0f / period)));
    return _mm_sub_ps (_mm_sub_ps (v, _mm_mul_ps (q, splat (hi))), _mm_mul_ps (q, splat (lo)));
}

// Sine with the argument reduced by pi in three parts, then an odd polynomial on
// [-pi/2, pi/2]: within 4e-6 of the true value for |x| up to a thousand.
inline F4 sin (F4 x) noexcept
{
    const auto n = _mm_cvtps_epi32 (_mm_mul_ps (x, splat (0.31830988618379067f)));
    const auto fn = _mm_cvtepi32_ps (n);
    auto r = _mm_sub_ps (x, _mm_mul_ps (fn, splat (3.140625f)));
    r = _mm_sub_ps (r, _mm_mul_ps (fn, splat (9.67502593994140625e-4f)));
    r = _mm_sub_ps (r, _mm_mul_ps (fn, splat (1.509957990978376432e-7f)));
    const auto r2 = _mm_mul_ps (r, r);

    auto p = _mm_add_ps (_mm_mul_ps (splat (2.7525562e-6f), r2), splat (-1.9840874e-4f));
    p = _mm_add_ps (_mm_mul_ps (p, r2), splat (8.3333310e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r2), splat (-1.6666667e-1f));
    p = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r2), r), r);

    // An odd multiple of pi turns the sign.
    const auto sign = _mm_castsi128_ps (_mm_slli_epi32 (n, 31));
    return _mm_max_ps (_mm_min_ps (_mm_xor_ps (p, sign), splat (1.0f)), splat (-1.0f));
}

// e^x for x <= 0, through 2^n times a polynomial on [-ln2/2, ln2/2]; tiny
// arguments flush to 0.
inline F4 expNegative (F4 x) noexcept
{
    x = _mm_max_ps (x, splat (-87.0f));
    const auto n = _mm_cvtps_epi32 (_mm_mul_ps (x, splat (1.44269504088896341f)));
    const auto fn = _mm_cvtepi32_ps (n);
    auto r = _mm_sub_ps (x, _mm_mul_ps (fn, splat (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (fn, splat (-2.12194440e-4f)));
    const auto r2 = _mm_mul_ps (r, r);

    auto p = _mm_add_ps (_mm_mul_ps (splat (1.9875691500e-4f), r), splat (1.3981999507e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), splat (8.3334519073e-3f));
    p = _mm_add_ps (_mm_mul_ps (p, r), splat (4.1665795894e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, r), splat (1.6666665459e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, r), splat (5.0000001201e-1f));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, r2), r), splat (1.0f));

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (p, scale);
}

// Opaque ARGB words, each channel clamped to 0..1 (NaN to 0), times 255, plus a
// half, truncated: lane for lane what packColour makes of one colour.
inline I4 packColours (F4 red, F4 green, F4 blue) noexcept
{
    const auto byte = [] (F4 v) { return _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (clamp01 (v), splat (255.0f)), splat (0.5f))); };
    return _mm_or_si128 (_mm_set1_epi32 ((int) 0xff000000u),
                         _mm_or_si128 (_mm_or_si128 (_mm_slli_epi32 (byte (red), 16), _mm_slli_epi32 (byte (green), 8)),
                                       byte (blue)));
}

// A channel of ARGB words as 0..1, as the byte divided by 255.
inline F4 channel (I4 argb, int shift) noexcept
{
    const auto bytes = _mm_and_si128 (_mm_srli_epi32 (argb, shift), _mm_set1_epi32 (0xff));
    return _mm_div_ps (_mm_cvtepi32_ps (bytes), splat (255.0f));
}

} // namespace velmora::simd
