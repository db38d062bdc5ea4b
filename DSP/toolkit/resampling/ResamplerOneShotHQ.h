#pragma once

#include "toolkit/filters/FilterLinearPhaseLP.h"
#include "ResamplerSinc.h"

// Converts one whole buffer (an impulse response) with no delay, keeping its
// gain: the low-pass's delay is skipped and its tail flushed, and the output
// is scaled by in / out so that its sum (the gain at 0 Hz) matches the
// source's. Only a multiple of four outputs is produced; the rest is zero.
namespace Orv::Dax::TK
{
class ResamplerOneShotHQ
{
public:
    ResamplerOneShotHQ() = default;
    ~ResamplerOneShotHQ();
    ResamplerOneShotHQ(const ResamplerOneShotHQ&) = delete;
    ResamplerOneShotHQ& operator=(const ResamplerOneShotHQ&) = delete;

    void Initialize(float inRate, float outRate, int maxLength, int firTaps, int sincTaps);
    void Deinitialize();
    bool IsInitialized() const { return initialized; }

    // srcCount at most maxLength. Each call is independent of the ones before.
    void Resample(const float* src, int srcCount, float* dst, int dstCount);

    bool IsPrefilterOn() const { return prefilterOn; }
    bool IsPassThrough() const { return passThrough; }

private:
    bool initialized = false;
    bool prefilterOn = false;
    bool passThrough = false;
    int prefilterDelay = 0;
    int maximumLength = 0;
    float inputRate = 0.0f;
    float outputRate = 0.0f;
    float* work = nullptr;
    Filter::FilterLinearPhaseLP prefilter;
    ResamplerSinc sinc;
};
} // namespace Orv::Dax::TK
