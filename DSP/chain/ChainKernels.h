#pragma once

// The chain's block loops between the units: gains and ramps, the meters'
// low-passes, the bass push sections, the shaper, the clamp and the dither.
// Private to the chain's sources.

#include <chain/ChainModule.h>

#include <cstdint>
#include <cstring>

namespace Orv::Dax::FX::Quellan::Chain::Kernels
{
inline void Scale(float* x, int n, float g)
{
    for (int i = 0; i < n; i += 4)
    {
        x[i] *= g;
        x[i + 1] *= g;
        x[i + 2] *= g;
        x[i + 3] *= g;
    }
}

inline void ScaleByRamp(float* x, const float* ramp, int n)
{
    for (int i = 0; i < n; i += 4)
    {
        x[i] *= ramp[i];
        x[i + 1] *= ramp[i + 1];
        x[i + 2] *= ramp[i + 2];
        x[i + 3] *= ramp[i + 3];
    }
}

// The meter low-pass as a state-space step over four samples at once, in
// double. Only its last output of a block is read, so the recursion may be
// regrouped: the same filter, rounded differently, with a quarter of the
// serial latency of stepping sample by sample.
struct MeterStepper
{
    explicit MeterStepper(const TK::Filter::FilterOrder2& f)
    {
        // State (z1, z2): s' = A s + B u, A = [-a1 1; -a2 0].
        const double a1 = f.a1, a2 = f.a2, b0 = f.b0;
        const double A[2][2] = {{-a1, 1.0}, {-a2, 0.0}};
        double power[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
        double column[2] = {double(f.b1) - a1 * b0, double(f.b2) - a2 * b0};
        // Input k of four enters as A^(3-k) B.
        for (int k = 3; k >= 0; --k)
        {
            weight[0][k] = column[0];
            weight[1][k] = column[1];
            const double c0 = A[0][0] * column[0] + A[0][1] * column[1];
            const double c1 = A[1][0] * column[0] + A[1][1] * column[1];
            column[0] = c0;
            column[1] = c1;
        }
        for (int k = 0; k < 4; ++k)
        {
            double next[2][2];
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    next[r][c] = A[r][0] * power[0][c] + A[r][1] * power[1][c];
            std::memcpy(power, next, sizeof power);
        }
        std::memcpy(a4, power, sizeof a4);
        z1 = f.z1;
        z2 = f.z2;
    }

    inline void Step4(const float* x)
    {
        double u[4];
        for (int k = 0; k < 4; ++k)
            u[k] = double(x[k] * x[k]);
        const double v1 = (weight[0][0] * u[0] + weight[0][1] * u[1]) + (weight[0][2] * u[2] + weight[0][3] * u[3]);
        const double v2 = (weight[1][0] * u[0] + weight[1][1] * u[1]) + (weight[1][2] * u[2] + weight[1][3] * u[3]);
        const double n1 = a4[0][0] * z1 + a4[0][1] * z2 + v1;
        const double n2 = a4[1][0] * z1 + a4[1][1] * z2 + v2;
        z1 = n1;
        z2 = n2;
    }

    // The last up to four samples stepped one by one, for the output.
    float Finish(TK::Filter::FilterOrder2& f, const float* x, int count) const
    {
        f.z1 = float(z1);
        f.z2 = float(z2);
        float y = 0.0f;
        for (int i = 0; i < count; ++i)
            y = f.Process(x[i] * x[i]);
        return y;
    }

    double weight[2][4];
    double a4[2][2];
    double z1, z2;
};

// Feeds x^2 through a meter low-pass and returns its last output.
inline float MeterBlock(TK::Filter::FilterOrder2& f, const float* x, int n)
{
    if (n <= 0)
        return 0.0f;
    MeterStepper s(f);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
        s.Step4(x + i);
    return s.Finish(f, x + head, n - head);
}

// Both channels' meters in one loop: the two recursions are independent, so
// their latencies overlap.
inline void MeterBlock(TK::Filter::FilterOrder2& fl, TK::Filter::FilterOrder2& fr, const float* l, const float* r,
                       int n, float& yl, float& yr)
{
    if (n <= 0)
    {
        yl = yr = 0.0f;
        return;
    }
    MeterStepper sl(fl), sr(fr);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
    {
        sl.Step4(l + i);
        sr.Step4(r + i);
    }
    yl = sl.Finish(fl, l + head, n - head);
    yr = sr.Finish(fr, r + head, n - head);
}

inline void BiquadBlock(TK::Filter::FilterOrder2& f, float* x, int n)
{
    TK::Filter::Order2Locals s(f);
    for (int i = 0; i < n; ++i)
        x[i] = s.Step(x[i]);
    s.StoreTo(f);
}

// Two sections in series on each of two channels.
inline void BiquadPairBlock(TK::Filter::FilterOrder2 (&f)[4], float* l, float* r, int n)
{
    TK::Filter::Order2Locals l1(f[0]), r1(f[1]), l2(f[2]), r2(f[3]);
    for (int i = 0; i < n; ++i)
    {
        const float a = l2.Step(l1.Step(l[i]));
        const float b = r2.Step(r1.Step(r[i]));
        l[i] = a;
        r[i] = b;
    }
    l1.StoreTo(f[0]);
    r1.StoreTo(f[1]);
    l2.StoreTo(f[2]);
    r2.StoreTo(f[3]);
}

inline void ShapeBlock(DCBlocker& dc, float* x, int n, float k)
{
    DCBlocker local = dc;
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        x[i] = local.Process(v + k * v * v);
    }
    dc.state = local.state;
}

inline void ShapeBlock(DCBlocker (&dc)[2], float* l, float* r, int n, float k)
{
    DCBlocker dl = dc[0], dr = dc[1];
    for (int i = 0; i < n; ++i)
    {
        const float a = l[i];
        const float b = r[i];
        l[i] = dl.Process(a + k * a * a);
        r[i] = dr.Process(b + k * b * b);
    }
    dc[0].state = dl.state;
    dc[1].state = dr.state;
}

inline void ClampBlock(float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        x[i] = v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v);
    }
}

// Rectangular value in [-level, level) from the low 30 bits of the state.
inline float DitherValue(std::int32_t r)
{
    const std::uint32_t q = std::uint32_t(r) & 0x3FFFFFFFu;
    return (float(q) * 1.86264515e-9f - 1.0f) * gcDitherNoiseLevel; // 2^-29
}

// A smoother's ramp for n samples, or nullptr when the block is longer than
// its capacity (the caller silences what it scales).
inline const float* Ramp(Sable::ParameterSmoother& s, int n)
{
    s.Process(n);
    return s.rampLength == n ? s.ramp.get() : nullptr;
}
} // namespace Orv::Dax::FX::Quellan::Chain::Kernels
