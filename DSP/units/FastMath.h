#pragma once

// Exponentials and logarithms for per-sample use in the units' feedback
// loops. libm's powf(10, x) takes the general pow path every call; these
// evaluate in double with a 32-entry table and a cubic, so the float result
// is the correctly rounded one except within about 1e-9 of a rounding
// boundary (then one ulp off). Overflow, underflow and NaN follow libm.

#include <cmath>
#include <cstdint>
#include <cstring>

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

// 2^(z / 32) for |z| below about 4800 (callers range-check first).
inline double Exp2Scaled(double z)
{
    constexpr double kShift = 0x1.8p52; // rounds z to an integer in the low bits
    constexpr double kLn2 = 0.69314718055994530942;
    // Taylor terms of 2^(r/32), |r| <= 1/2: the next term is below 6e-10.
    constexpr double c1 = kLn2 / kTableSize;
    constexpr double c2 = c1 * c1 / 2.0;
    constexpr double c3 = c2 * c1 / 3.0;
    double kd = z + kShift;
    std::uint64_t ki;
    std::memcpy(&ki, &kd, sizeof ki);
    kd -= kShift;
    const double r = z - kd;
    const std::uint64_t sBits = gExp2Table.bits[ki % kTableSize] + (ki << (52 - kTableBits));
    double s;
    std::memcpy(&s, &sBits, sizeof s);
    const double r2 = r * r;
    return s * ((c3 * r + c2) * r2 + (c1 * r + 1.0));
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
    constexpr double kLog2Of10 = 3.32192809488736234787;
    return Detail::Exp2Float(double(x) * kLog2Of10, x);
}

// e^x.
inline float Exp(float x)
{
    constexpr double kLog2OfE = 1.44269504088896340736;
    return Detail::Exp2Float(double(x) * kLog2OfE, x);
}

// log10(x) through libm's double log2 (a fast one, unlike its log10), so
// the float result is rounded once from a nearly exact value.
inline float Log10(float x)
{
    constexpr double kLog10Of2 = 0.30102999566398119521;
    return float(std::log2(double(x)) * kLog10Of2);
}
} // namespace Orv::Dax::FX::Sable::FastMath
