#pragma once

// Two-lane helpers of the de-esser's block loops: mid in lane 0, side in
// lane 1 (lanes 2 and 3 ride along unused). Every lane operation is the
// single-precision operation of the per-sample form, in the same order, so
// the lanes round exactly as the scalar code does.

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h> // SSE2: part of every x86-64
#define QUELLAN_PLOVER_LANES 1

#include <units/HoldPeakFollower.h>

#include <cstdint>
#include <limits>

namespace Orv::Dax::FX::Sable::Plover::Lanes
{
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// Lanes 0 and 1 exchanged.
inline __m128 Swap(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }

inline __m128 Pair(float lane0, float lane1) { return _mm_unpacklo_ps(_mm_set_ss(lane0), _mm_set_ss(lane1)); }

inline __m128 LoadPair(const float* p)
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

inline void StorePair(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }

inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float Lane1(__m128 v) { return _mm_cvtss_f32(Swap(v)); }

// Relative margin around EstimateDb that is sure to hold the libm figure:
// the estimate is within 1.2e-5 of the true value, libm's log10f within a
// few ulp, twenty times less than the margin.
constexpr float kDbMargin = 1.0f / 4096.0f;

// |20 log10 r| for r above 1 (0 at or below 1 and for NaN, infinity for
// infinity), to a relative 1.2e-5. Only a bound for the exact figure, never
// a replacement of it: r = 2^e (1 + t), ln(1 + t) = t P(t) with P fitted
// through Chebyshev nodes on [0, 1] (9.5e-6 relative, as evaluated in
// float). No division: the pass runs two of these per sample.
inline __m128 EstimateDb(__m128 r)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i bits = _mm_castps_si128(r);
    const __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
    const __m128 mantissa =
        _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    const __m128 t = _mm_sub_ps(mantissa, one);
    // In pairs of terms, for a shorter dependency chain than Horner's.
    const __m128 t2 = _mm_mul_ps(t, t);
    const __m128 p01 = _mm_add_ps(_mm_set1_ps(0.999990582f), _mm_mul_ps(_mm_set1_ps(-0.499314666f), t));
    const __m128 p23 = _mm_add_ps(_mm_set1_ps(0.324849576f), _mm_mul_ps(_mm_set1_ps(-0.209079534f), t));
    const __m128 p45 = _mm_add_ps(_mm_set1_ps(0.10013973f), _mm_mul_ps(_mm_set1_ps(-0.023443656f), t));
    const __m128 p = _mm_add_ps(p01, _mm_mul_ps(t2, _mm_add_ps(p23, _mm_mul_ps(t2, p45))));
    const __m128 ln = _mm_add_ps(_mm_mul_ps(exponent, _mm_set1_ps(0.69314718f)), _mm_mul_ps(t, p));
    const __m128 db = _mm_mul_ps(ln, _mm_set1_ps(8.6858896f)); // 20 / ln 10
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    return Select(_mm_cmpeq_ps(r, infinity), infinity, _mm_and_ps(_mm_cmpgt_ps(r, one), db));
}

inline float EstimateDb(float r) { return Lane0(EstimateDb(_mm_set1_ps(r))); }

// HoldPeakFollower::Process on two followers at once.
struct FollowerPair
{
    FollowerPair(const HoldPeakFollower& a, const HoldPeakFollower& b)
        : envelope(Pair(a.envelope, b.envelope)), attack(Pair(a.attackCoeff, b.attackCoeff)),
          release(Pair(a.releaseCoeff, b.releaseCoeff)), gain(Pair(a.outputGain, b.outputGain)),
          holdCount(_mm_setr_epi32(a.holdCount, b.holdCount, 0, 0)),
          holdSamples(_mm_setr_epi32(a.holdSamples, b.holdSamples, 0, 0))
    {
    }

    void StoreTo(HoldPeakFollower& a, HoldPeakFollower* b) const
    {
        alignas(16) std::int32_t counts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), holdCount);
        a.envelope = Lane0(envelope);
        a.holdCount = counts[0];
        if (b != nullptr)
        {
            b->envelope = Lane1(envelope);
            b->holdCount = counts[1];
        }
    }

    inline __m128 Process(__m128 x)
    {
        x = Abs(x);
        const __m128 rising = _mm_cmpge_ps(x, envelope);
        const __m128i holding =
            _mm_andnot_si128(_mm_castps_si128(rising), _mm_cmplt_epi32(holdCount, holdSamples));
        const __m128 diff = _mm_sub_ps(envelope, x);
        const __m128 attacked = _mm_add_ps(_mm_mul_ps(diff, attack), x);
        const __m128 released = _mm_add_ps(_mm_mul_ps(diff, release), x);
        envelope = Select(_mm_castsi128_ps(holding), envelope, Select(rising, attacked, released));
        // holding is all ones (-1) where the count moves on.
        holdCount = _mm_andnot_si128(_mm_castps_si128(rising), _mm_sub_epi32(holdCount, holding));
        return _mm_mul_ps(envelope, gain);
    }

    __m128 envelope, attack, release, gain;
    __m128i holdCount, holdSamples;
};
} // namespace Orv::Dax::FX::Sable::Plover::Lanes
#endif
