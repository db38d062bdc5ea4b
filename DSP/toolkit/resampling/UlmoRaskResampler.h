#pragma once

// Light four-point (Catmull-Rom) converter: each call stretches numInput
// inputs onto numOutput outputs, so a block's rate is numInput / numOutput
// and nothing fractional is carried between calls. Three input samples are
// kept across calls; the output is delayed by two input samples.
namespace Orv::Dax::FX::Ulmo::Rask
{
class Resampler
{
public:
    Resampler() = default;

    void Reset()
    {
        history[0] = history[1] = history[2] = 0.0f;
    }

    // numInput must be 3 or more.
    void Process(const float* input, int numInput, float* output, int numOutput)
    {
        const float h0 = history[0];
        const float h1 = history[1];
        const float h2 = history[2];
        // x[-3], x[-2], x[-1] are the history; the first outputs reach into it.
        const auto at = [&](int index) {
            if (index >= 0)
                return input[index];
            return index == -1 ? h2 : (index == -2 ? h1 : h0);
        };
        const float inCount = float(numInput);
        const float outCount = float(numOutput);
        for (int i = 0; i < numOutput; ++i)
        {
            const float pos = float(i) * inCount / outCount;
            const int d = int(pos);
            const float t = pos - float(d);
            const float p0 = at(d - 3);
            const float p1 = at(d - 2);
            const float p2 = at(d - 1);
            const float p3 = at(d);
            const float k1 = 0.5f * (p2 - p0);
            const float k2 = 2.0f * p2 + (p0 - 2.5f * p1) - 0.5f * p3;
            const float k3 = 1.5f * (p1 - p2) + 0.5f * (p3 - p0);
            output[i] = ((k3 * t + k2) * t + k1) * t + p1;
        }
        history[0] = input[numInput - 3];
        history[1] = input[numInput - 2];
        history[2] = input[numInput - 1];
    }

    const float* GetHistory() const { return history; }

private:
    float history[3] = {0.0f, 0.0f, 0.0f}; // oldest first
};
} // namespace Orv::Dax::FX::Ulmo::Rask
