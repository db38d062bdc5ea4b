#pragma once

// Single-precision filter sections and their designers. Sections keep a0 = 1
// and store a1, a2 with the sign of the difference equation
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// Designers run between blocks, never per sample.

namespace Orv::Dax::TK::Filter
{
// Second-order section, transposed direct form II. Constructed as a
// pass-through. Owners step it in their sample loops with Process (or the
// free Step on local copies of the state) and reset it by zeroing z1, z2.
struct FilterOrder2
{
    bool initialised = false;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    FilterOrder2() = default;
    FilterOrder2(const FilterOrder2&) = default;
    FilterOrder2& operator=(const FilterOrder2&) = default;
    ~FilterOrder2() { initialised = false; }

    // Stores already normalised z-domain coefficients; the states stay.
    void SetCoeffsZ(float nb0, float nb1, float nb2, float na1, float na2)
    {
        b0 = nb0;
        b1 = nb1;
        b2 = nb2;
        a1 = na1;
        a2 = na2;
    }
    void SetCoeffsZ(const float (&b)[3], const float (&a)[2]) { SetCoeffsZ(b[0], b[1], b[2], a[0], a[1]); }

    void Reset()
    {
        z1 = 0.0f;
        z2 = 0.0f;
    }

    inline float Process(float x);
};

// The one definition of the second-order step, for loops that keep the
// coefficients and states in locals.
inline float StepOrder2(float x, float b0, float b1, float b2, float a1, float a2, float& z1, float& z2)
{
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

inline float FilterOrder2::Process(float x)
{
    return StepOrder2(x, b0, b1, b2, a1, a2, z1, z2);
}

// First-order section, y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1].
struct FilterOrder1
{
    bool initialised = false;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float state = 0.0f;

    FilterOrder1() = default;
    FilterOrder1(const FilterOrder1&) = default;
    FilterOrder1& operator=(const FilterOrder1&) = default;
    ~FilterOrder1() { initialised = false; }

    void SetCoeffsZ(float nb0, float nb1, float na1)
    {
        b0 = nb0;
        b1 = nb1;
        a1 = na1;
    }
    void SetCoeffsZ(const float (&b)[2], float na1) { SetCoeffsZ(b[0], b[1], na1); }

    void Reset() { state = 0.0f; }

    inline float Process(float x);
};

inline float StepOrder1(float x, float b0, float b1, float a1, float& state)
{
    const float y = b0 * x + state;
    state = b1 * x - a1 * y;
    return y;
}

inline float FilterOrder1::Process(float x)
{
    return StepOrder1(x, b0, b1, a1, state);
}

// A section's coefficients and state copied into locals for a block loop, so
// the compiler keeps them in registers instead of reloading them past every
// store of the block; StoreTo writes the state back.
struct Order2Locals
{
    explicit Order2Locals(const FilterOrder2& f) : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), z1(f.z1), z2(f.z2)
    {
    }
    void StoreTo(FilterOrder2& f) const
    {
        f.z1 = z1;
        f.z2 = z2;
    }
    inline float Step(float x) { return StepOrder2(x, b0, b1, b2, a1, a2, z1, z2); }
    float b0, b1, b2, a1, a2, z1, z2;
};

struct Order1Locals
{
    explicit Order1Locals(const FilterOrder1& f) : b0(f.b0), b1(f.b1), a1(f.a1), state(f.state) {}
    void StoreTo(FilterOrder1& f) const { f.state = state; }
    inline float Step(float x) { return StepOrder1(x, b0, b1, a1, state); }
    float b0, b1, a1, state;
};

// Second-order Butterworth low-pass by the prewarped bilinear transform. The
// cutoff is limited to 0.45 sampleRate. gain scales b only.
void MakeButterworthLowPass(float (&b)[3], float (&a)[2], float gain, float cutoffHz, float sampleRate);

// Audio EQ Cookbook sections; sine and cosine come from FastSin/FastCos.
// gainDb is the shelf or peak gain, gain a linear factor on b only. Callers
// keep 0 < frequencyHz < sampleRate / 2.
void MakeRBJLowShelving(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float slope,
                        float sampleRate);
void MakeRBJPeaking(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float q,
                    float sampleRate);
void MakeRBJHighShelving(float (&b)[3], float (&a)[2], float gain, float gainDb, float frequencyHz, float slope,
                         float sampleRate);

// First-order bilinear designs without prewarping, so the digital cutoff is
// (sampleRate / pi) atan(pi cutoffHz / sampleRate), slightly below cutoffHz.
inline void MakeFirstOrderLowPass(float (&b)[2], float& a1, float gain, float cutoffHz, float sampleRate)
{
    const float k = 2.0f * sampleRate;
    const float w = cutoffHz * 6.2831855f;
    const float g = 1.0f / (k + w);
    b[0] = w * g * gain;
    b[1] = w * g * gain;
    a1 = (w - k) * g;
}

inline void MakeFirstOrderHighPass(float (&b)[2], float& a1, float gain, float cutoffHz, float sampleRate)
{
    const float k = 2.0f * sampleRate;
    const float w = cutoffHz * 6.2831855f;
    const float g = 1.0f / (k + w);
    b[0] = k * g * gain;
    b[1] = -k * g * gain;
    a1 = (w - k) * g;
}
} // namespace Orv::Dax::TK::Filter
