#pragma once

#include <cmath>
#include <cstdint>

namespace Orv::Dax::TK::Utils
{
// The library's one decibel rule; the product is formed in float first so
// that inline copies of the rule give the same bits.
inline float dB2Linear(float dB)
{
    return powf(10.0f, dB * 0.05f);
}

// value, or fallback where value is NaN or infinite: the guard between a
// model's state and what it reports or carries into the next block.
inline float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

namespace Detail
{
// Folds a turn onto [0, pi/2]; the limits are the float values of pi/2, pi
// and 3 pi/2, and a value exactly on a limit stays in the lower quadrant.
struct Quadrant
{
    float r;
    float cosSign;
    float sinSign;
};

inline Quadrant Fold(float w)
{
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kPi = 3.1415927f;
    constexpr float kThreeHalfPi = 4.712389f;
    constexpr float kTwoPi = 6.2831855f;
    if (!(w > kHalfPi))
        return {w, 1.0f, 1.0f};
    if (!(w > kPi))
        return {kPi - w, -1.0f, 1.0f};
    if (!(w > kThreeHalfPi))
        return {w - kPi, -1.0f, -1.0f};
    return {kTwoPi - w, 1.0f, -1.0f};
}
} // namespace Detail

// Taylor polynomials on the folded angle, for 0 <= w <= 2 pi. Used in
// coefficient design, where they are cheaper than the library calls and
// give the same coefficients on every platform.
inline float FastCos(float w)
{
    const Detail::Quadrant q = Detail::Fold(w);
    const float s = q.r * q.r;
    return q.cosSign
           * (((((-2.755732e-7f * s + 2.4801588e-5f) * s - 0.0013888889f) * s + 0.041666668f) * s - 0.5f) * s
              + 1.0f);
}

inline float FastSin(float w)
{
    const Detail::Quadrant q = Detail::Fold(w);
    const float s = q.r * q.r;
    return q.sinSign * q.r
           * (((((-2.5052108e-8f * s + 2.7557319e-6f) * s - 0.0001984127f) * s + 0.008333334f) * s - 0.16666667f) * s
              + 1.0f);
}

// The toolkit's random law: a 32-bit linear congruential step,
// r = r * 1103515245 + 12345 modulo 2^32, starting from 1. Each owner keeps
// its own state, so two chains on two threads never share one.
constexpr std::int32_t kRandomSeed = 1;

constexpr std::int32_t NextRandom(std::int32_t r)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(r) * 1103515245u + 12345u);
}

struct Random
{
    std::int32_t state = kRandomSeed;

    // Advances the state and returns the new value.
    std::int32_t Next()
    {
        state = NextRandom(state);
        return state;
    }

    void Reset() { state = kRandomSeed; }
};
} // namespace Orv::Dax::TK::Utils
