#include "FilterLinearPhaseLP.h"

#include <cmath>
#include <vector>

namespace Orv::Dax::TK::Filter
{
namespace
{
constexpr float scTwoPi = 6.2831855f;
constexpr float scPi = 3.1415927f;
constexpr int scBlockSize = 64;
} // namespace

FilterLinearPhaseLP::~FilterLinearPhaseLP()
{
    if (initialized)
        Deinitialize();
}

void FilterLinearPhaseLP::Initialize()
{
    module.Initialize();
    initialized = true;
}

void FilterLinearPhaseLP::DesignKernel(float* h, int n, float fc, float fs)
{
    const int c = n / 2;
    const float w = scTwoPi * fc / fs;
    // Every tap is written: the Hann window is zero at k = 0, but only a
    // written zero makes it so.
    for (int k = 0; k < n; ++k)
        h[k] = 0.0f;
    for (int j = 1; j < c; ++j)
    {
        const float d = float(j - c);
        const float v = std::sin(w * d) / (d * scPi);
        h[j] = v;
        h[n - j] = v;
    }
    h[c] = 2.0f * fc / fs;
    for (int k = 0; k < n; ++k)
        h[k] *= 0.5f + 0.5f * std::cos(float(k - c) * scTwoPi / float(n));
}

void FilterLinearPhaseLP::UpdateFilter()
{
    // Odd or tiny tap counts have no centred kernel; a rate of 0 has no
    // design. The current kernel stays.
    if (taps < 4 || (taps & 1) != 0 || !(sampleRate > 0.0f))
        return;
    std::vector<float> h(std::size_t(taps), 0.0f);
    DesignKernel(h.data(), taps, cutoff, sampleRate);
    if (taps <= scMaxDirectTaps)
    {
        if (!useDirect)
            direct.Reset(); // whatever it held is not this stream's
        direct.SetIR(h.data(), taps);
        useDirect = true;
        return;
    }
    auto next = std::make_unique<Conv::IR>(h.data(), taps, true, scBlockSize);
    if (module.SetIR(next.get()))
    {
        response = std::move(next); // the old response goes only after the swap
        if (useDirect)
            module.Reset();
        useDirect = false;
    }
}

void FilterLinearPhaseLP::SetMaxBufferSize(int maxBlock)
{
    module.SetMaxBufferSize(maxBlock > taps / 2 ? maxBlock : taps / 2);
    direct.SetMaxBlock(maxBlock);
}

void FilterLinearPhaseLP::Deinitialize()
{
    module.Deinitialize();
    response.reset();
    direct.Free();
    useDirect = false;
    initialized = false;
}
} // namespace Orv::Dax::TK::Filter
