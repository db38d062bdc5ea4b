#pragma once

// The chain's fixed shaping stages after the units: the soft clipper and the
// DC blocker behind the shaper.

namespace Orv::Dax::FX::Quellan::Chain
{
// Soft clipper: straight up to +-0.99, quadratic knees that reach +-1 with
// slope 0 at +-1.01.
struct SoftClipper
{
    float kneeLow = -0.99f;
    float kneeHigh = 0.99f;
    float fullLow = -1.01f;
    float fullHigh = 1.01f;
    float outLow = -1.0f;
    float outHigh = 1.0f;
    // Upper knee a v^2 + b v + c with a = 1 / (2 (0.99 - 1.01)),
    // b = -2 a 1.01, c = 0.99 - a 0.99^2 - b 0.99; the lower one mirrored.
    float aHigh = -25.0000248f;
    float bHigh = 50.5000496f;
    float cHigh = -24.5025253f;
    float aLow = 25.0000248f;
    float bLow = 50.5000496f;
    float cLow = 24.5025253f;

    inline float Process(float v) const
    {
        if (v < fullLow)
            return outLow;
        if (v < kneeLow)
            return (aLow * v + bLow) * v + cLow;
        if (v < kneeHigh)
            return v;
        if (v < fullHigh)
            return (aHigh * v + bHigh) * v + cHigh;
        return outHigh;
    }

    // Process over a block as selects, the lowest matching range applied
    // last, so the loop vectorises; the same value for every input.
    void ProcessBlock(float* x, int n) const
    {
        const SoftClipper c = *this;
        for (int i = 0; i < n; ++i)
        {
            const float v = x[i];
            const float low = (c.aLow * v + c.bLow) * v + c.cLow;
            const float high = (c.aHigh * v + c.bHigh) * v + c.cHigh;
            float y = v < c.fullHigh ? high : c.outHigh;
            y = v < c.kneeHigh ? v : y;
            y = v < c.kneeLow ? low : y;
            x[i] = v < c.fullLow ? c.outLow : y;
        }
    }
};

// 1 Hz first-order high-pass after the shaper: removes the DC that the
// even-order term x + k x^2 creates.
struct DCBlocker
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float state = 0.0f;

    inline float Process(float x)
    {
        const float y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};
} // namespace Orv::Dax::FX::Quellan::Chain
