#pragma once

#include <toolkit/filters/Filter.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace Orv::Dax::FX::Sable
{
// A control value smoothed by a first-order low-pass into a ramp buffer, so
// control changes never step. Owners write target, call Process once per
// block (or Process(1) per sample) and read ramp[0 .. rampLength).
struct ParameterSmoother
{
    bool initialised = false;
    float rate = 0.0f;
    int maxBlock = 1;
    int rampLength = 1;
    float cutoffHz = 100.0f;
    float target = 1.0f;
    TK::Filter::FilterOrder1 lowpass;
    std::unique_ptr<float[]> ramp{new float[1]()};
    int rampCapacity = 1;

    void SetTarget(float value) { target = value; }

    void SetSampleRate(float newRate)
    {
        rate = newRate;
        float b[2];
        TK::Filter::MakeFirstOrderLowPass(b, lowpass.a1, 1.0f, cutoffHz, rate);
        lowpass.b0 = b[0];
        lowpass.b1 = b[1];
    }

    // Allocates: call between blocks only. Also reallocates when a
    // Deinitialize has freed the ramp, so a later Process stays in bounds.
    void SetMaxBufferSize(int n)
    {
        if (n == maxBlock && rampCapacity == maxBlock)
            return;
        maxBlock = n == 0 ? 1 : n;
        ramp.reset(new float[std::size_t(maxBlock)]());
        rampCapacity = maxBlock;
    }

    // From a reset the ramp starts at b0 target and rises to the target.
    void Reset() { lowpass.state = 0.0f; }

    // A block longer than maxBlock cannot be smoothed: the ramp is maxBlock
    // zeros, rampLength tells the owner, and the low-pass is not stepped.
    void Process(int n)
    {
        if (rampCapacity < maxBlock)
        {
            rampLength = 0; // ramp freed by Deinitialize
            return;
        }
        float* out = ramp.get();
        if (maxBlock < n)
        {
            rampLength = maxBlock;
            for (int i = 0; i < maxBlock; ++i)
                out[i] = 0.0f;
            return;
        }
        rampLength = n == 0 ? 1 : n;
        const float b0 = lowpass.b0, b1 = lowpass.b1, a1 = lowpass.a1, x = target;
        float state = lowpass.state;
        for (int i = 0; i < rampLength; ++i)
        {
            const float before = state;
            out[i] = TK::Filter::StepOrder1(x, b0, b1, a1, state);
            // Settled: the step is a function of the state alone, so every
            // further value repeats this one exactly.
            if (state == before)
            {
                std::fill(out + i + 1, out + rampLength, out[i]);
                break;
            }
        }
        lowpass.state = state;
    }

    void Deinitialize()
    {
        ramp.reset();
        rampCapacity = 0;
        initialised = false;
    }
};
} // namespace Orv::Dax::FX::Sable
