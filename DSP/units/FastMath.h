#pragma once

// Exponentials and logarithms for per-sample use in the units' feedback
// loops. libm's powf(10, x) takes the general pow path every call; these
// evaluate in double with a 32-entry table and a cubic, so the float result
// is the correctly rounded one except within about 1e-9 of a rounding
// boundary (then one ulp off). Overflow, underflow and NaN follow libm.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orv::Dax::FX::Sable::FastMath
{
namespace Detail
{
constexpr int kTableBits = 5;
constexpr int kTableSize = 1 << kTableBits;

// 2^(i/32) as bits, with i << 47 taken off so that adding k << 47 for any
// integer k = 32 q + i puts q into the exponent.
struct Exp2Table
{
    std::uint64_t bits[kTableSize];
    Exp2Table()
    {
        for (int i = 0; i < kTableSize; ++i)
        {
            const double v = std::exp2(double(i) / kTableSize);
            std::uint64_t u;
            std::memcpy(&u, &v, sizeof u);
            bits[i] = u - (std::uint64_t(i) << (52 - kTableBits));
        }
    }
};

inline const Exp2Table gExp2Table;

constexpr double kShift = 0x1.8p52; // adding it rounds to an integer in the low bits
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLog2Of10 = 3.32192809488736234787;
constexpr double kLog2OfE = 1.44269504088896340736;
// Taylor terms of 2^(r/32), |r| <= 1/2: the next term is below 6e-10.
constexpr double kC1 = kLn2 / kTableSize;
constexpr double kC2 = kC1 * kC1 / 2.0;
constexpr double kC3 = kC2 * kC1 / 3.0;

// 2^(k / 32) for the integer k in the low bits of ki (z + kShift as bits).
inline double TableScale(std::uint64_t ki)
{
    const std::uint64_t sBits = gExp2Table.bits[ki % kTableSize] + (ki << (52 - kTableBits));
    double s;
    std::memcpy(&s, &sBits, sizeof s);
    return s;
}

// 2^(z / 32) for |z| below about 4800 (callers range-check first).
inline double Exp2Scaled(double z)
{
    double kd = z + kShift;
    std::uint64_t ki;
    std::memcpy(&ki, &kd, sizeof ki);
    kd -= kShift;
    const double r = z - kd;
    const double s = TableScale(ki);
    const double r2 = r * r;
    return s * ((kC3 * r + kC2) * r2 + (kC1 * r + 1.0));
}

// 2^t in float for t in double; outside the float range, 0 or infinity.
inline float Exp2Float(double t, float nanSource)
{
    if (t < 128.0 && t > -150.0)
        return float(Exp2Scaled(t * kTableSize));
    if (t >= 128.0)
        return HUGE_VALF;
    if (t <= -150.0)
        return 0.0f;
    return nanSource; // NaN in, NaN out
}
} // namespace Detail

// 10^x.
inline float Pow10(float x)
{
    return Detail::Exp2Float(double(x) * Detail::kLog2Of10, x);
}

// e^x.
inline float Exp(float x)
{
    return Detail::Exp2Float(double(x) * Detail::kLog2OfE, x);
}

// log10(x) through libm's double log2 (a fast one, unlike its log10), so
// the float result is rounded once from a nearly exact value.
inline float Log10(float x)
{
    constexpr double kLog10Of2 = 0.30102999566398119521;
    return float(std::log2(double(x)) * kLog10Of2);
}

// Pow10 over an array, two at a time in the lanes of SSE2 doubles: the same
// double operations in the same order, so every lane rounds as the scalar
// call does (a pair with a value outside the table's range takes the call).
inline void Pow10Block(const float* x, float* out, int count)
{
    int k = 0;
#if defined(__SSE2__)
    using namespace Detail;
    const __m128d upper = _mm_set1_pd(128.0), lower = _mm_set1_pd(-150.0);
    for (; k + 2 <= count; k += 2)
    {
        const __m128d t = _mm_mul_pd(
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + k)))),
            _mm_set1_pd(kLog2Of10));
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(t, upper), _mm_cmpgt_pd(t, lower))) != 3)
        {
            out[k] = Pow10(x[k]);
            out[k + 1] = Pow10(x[k + 1]);
            continue;
        }
        const __m128d z = _mm_mul_pd(t, _mm_set1_pd(double(kTableSize)));
        __m128d kd = _mm_add_pd(z, _mm_set1_pd(kShift));
        const __m128i ki = _mm_castpd_si128(kd);
        kd = _mm_sub_pd(kd, _mm_set1_pd(kShift));
        const __m128d r = _mm_sub_pd(z, kd);
        alignas(16) std::uint64_t lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ki);
        const __m128d scale = _mm_set_pd(TableScale(lanes[1]), TableScale(lanes[0]));
        const __m128d r2 = _mm_mul_pd(r, r);
        const __m128d poly =
            _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(kC3), r), _mm_set1_pd(kC2)), r2),
                       _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kC1), r), _mm_set1_pd(1.0)));
        const __m128 result = _mm_cvtpd_ps(_mm_mul_pd(scale, poly));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_castps_si128(result));
    }
#endif
    for (; k < count; ++k)
        out[k] = Pow10(x[k]);
}
} // namespace Orv::Dax::FX::Sable::FastMath
