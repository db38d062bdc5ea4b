/*
 * Designs second-order filter sections: a Butterworth low-pass by the bilinear transform, and
 * low-shelf, peaking and high-shelf filters from the RBJ cookbook formulas. Results are divided by
 * a0, so b holds the three numerator terms and a holds a1 and a2 of a denominator 1 + a1 z^-1 + a2
 * z^-2. The extra linear gain scales b alone and leaves the poles where they are.
 */
#include "Filter.h"

#include "toolkit/core/Utils.h"

#include <cmath>

namespace Orv::Dax::TK::Filter
{
namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt2 = 1.4142135f;

// The cookbook's common terms: A = 10^(gainDb/40) and the cosine and sine of
// the normalised frequency.
struct RBJTerms
{
    float A;
    float cs;
    float sn;
};

RBJTerms MakeRBJTerms(float gainDb, float frequencyHz, float sampleRate)
{
    // The result must lie in 0 to 2 pi, the range of FastCos and FastSin; 1000 Hz at 48000 Hz
    // gives about 0.131.
    const float w0 = frequencyHz * kTwoPi / sampleRate;
    return {powf(10.0f, gainDb * 0.025f), Utils::FastCos(w0), Utils::FastSin(w0)};
}

// a0 comes before the b terms, and all arguments are floats, so the compiler would not notice a
// swapped pair.
void Store(float (&b)[3], float (&a)[2], float gain, float a0, float b0, float b1, float b2, float a1, float a2)
{
    const float inv = 1.0f / a0;
    b[0] = b0 * inv * gain;
    b[1] = b1 * inv * gain;
    b[2] = b2 * inv * gain;
    a[0] = a1 * inv;
    a[1] = a2 * inv;
}

float ShelfAlpha(const RBJTerms& t, float slope)
{
    // At slope 1 the first product vanishes and alpha is sn / 2 * sqrt(2) at any gain. slope must
    // not be zero.
    return t.sn / 2.0f * sqrtf((t.A + 1.0f / t.A) * (1.0f / slope - 1.0f) + 2.0f);
}
} // namespace

void MakeButterworthLowPass(float (&b)[3], float (&a)[2], float gain, float cutoffHz, float sampleRate)
{
    // Keeps the corner below half the rate, where the tangent grows without bound: at 48000 Hz,
    // 22000 becomes 21600.
    const float limit = 0.45f * sampleRate;
    const float fc = limit <= cutoffHz ? limit : cutoffHz;
    const float theta = cutoffHz > 0.0f ? fc * kPi / sampleRate : 0.0f;
    const float t = tanf(theta);
    // Prewarped analog corner 2 fs tan(pi fc / fs) of 1 / (tau^2 s^2 + sqrt2 tau s + 1).
    const float w = t * (sampleRate / kPi) * kTwoPi;
    const float tau = 1.0f / w;
    const float k = 2.0f * sampleRate;
    // k * tau equals 1 / t. For 12000 Hz at 48000 Hz t is 1, so e2 = 1, e1 = 1.414, inv = 0.293,
    // a[0] = 0 and a[1] = 0.172.
    const float e2 = k * k * tau * tau;
    const float e1 = k * (kSqrt2 * tau);
    const float inv = 1.0f / (e1 + (e2 + 1.0f));
    b[0] = inv * gain;
    b[1] = 2.0f * inv * gain;
    b[2] = inv * gain;
    a[0] = 2.0f * (1.0f - e2) * inv;
    a[1] = (e2 + 1.0f - e1) * inv;
}

void MakeRBJLowShelving(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float slope,
                        float sampleRate)
{
    const RBJTerms t = MakeRBJTerms(gainDb, frequencyHz, sampleRate);
    const float A = t.A;
    const float beta = 2.0f * sqrtf(A) * ShelfAlpha(t, slope);
    // The gain at 0 Hz works out as A * A, which is gainDb in full, and at half the rate as 1.
    Store(b, a, gain,
          (A + 1.0f) + (A - 1.0f) * t.cs + beta,
          A * ((A + 1.0f) - (A - 1.0f) * t.cs + beta),
          2.0f * A * ((A - 1.0f) - (A + 1.0f) * t.cs),
          A * ((A + 1.0f) - (A - 1.0f) * t.cs - beta),
          -2.0f * ((A - 1.0f) + (A + 1.0f) * t.cs),
          (A + 1.0f) + (A - 1.0f) * t.cs - beta);
}

void MakeRBJPeaking(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float q,
                    float sampleRate)
{
    const RBJTerms t = MakeRBJTerms(gainDb, frequencyHz, sampleRate);
    const float A = t.A;
    // q must not be zero. At 0 dB A is 1, so numerator and denominator agree and only gain
    // remains.
    const float alpha = t.sn / (2.0f * q);
    Store(b, a, gain,
          1.0f + alpha / A,
          1.0f + alpha * A,
          -2.0f * t.cs,
          1.0f - alpha * A,
          -2.0f * t.cs,
          1.0f - alpha / A);
}

void MakeRBJHighShelving(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float slope,
                         float sampleRate)
{
    const RBJTerms t = MakeRBJTerms(gainDb, frequencyHz, sampleRate);
    const float A = t.A;
    const float beta = 2.0f * sqrtf(A) * ShelfAlpha(t, slope);
    // The low shelf with the sign of each cosine term turned, which moves the boost to the upper
    // end.
    Store(b, a, gain,
          (A + 1.0f) - (A - 1.0f) * t.cs + beta,
          A * ((A + 1.0f) + (A - 1.0f) * t.cs + beta),
          -2.0f * A * ((A - 1.0f) + (A + 1.0f) * t.cs),
          A * ((A + 1.0f) + (A - 1.0f) * t.cs - beta),
          2.0f * ((A - 1.0f) - (A + 1.0f) * t.cs),
          (A + 1.0f) - (A - 1.0f) * t.cs - beta);
}
} // namespace Orv::Dax::TK::Filter
