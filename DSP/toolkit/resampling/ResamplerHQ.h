#pragma once

#include "toolkit/filters/FilterLinearPhaseLP.h"
#include "ResamplerSincBuffered.h"

// Streaming converter for one channel: a linear-phase anti-alias low-pass in
// front of the windowed-sinc stage when the rate goes down, so that the sinc
// ring only ever holds a signal band-limited to 0.46 x the output rate.
// Equal rates pass through. Latency, in input samples: the sinc stage's
// taps + 1 plus half the low-pass's taps.
namespace Orv::Dax::TK
{
class ResamplerHQ
{
public:
    ResamplerHQ() = default;
    ~ResamplerHQ();
    ResamplerHQ(const ResamplerHQ&) = delete;
    ResamplerHQ& operator=(const ResamplerHQ&) = delete;

    // maxBlock is the largest output count per block.
    void Initialize(float inRate, float outRate, int maxBlock, bool antiAlias, int taps);
    void Deinitialize();
    bool IsInitialized() const { return initialized; }

    // Returns the number of inputs the next Process consumes.
    int PrepareBlock(int numOutputs);
    // Consumes the prepared inputs and writes the prepared outputs; does
    // nothing without a prepared block.
    void Process(const float* input, float* output);
    // Back to the start of a stream: counts, sinc ring and phase, and the
    // low-pass's history.
    void Reset();

    int GetLatency() const { return passThrough ? 0 : GetSincDelay() + prefilterDelay; }
    int GetSincDelay() const { return passThrough ? 0 : sinc.GetDelay(); }
    int GetPrefilterDelay() const { return prefilterDelay; }
    bool IsPassThrough() const { return passThrough; }
    bool IsPrefilterActive() const { return prefilterActive; }
    const Filter::FilterLinearPhaseLP& GetPrefilter() const { return prefilter; }
    int GetWorkBufferSize() const { return workSize; }

private:
    bool initialized = false;
    bool blockPending = false;
    bool prefilterActive = false;
    bool passThrough = false;
    int prefilterDelay = 0;
    int maximumBlock = 0;
    float inputRate = 0.0f;
    float outputRate = 0.0f;
    int outputCount = 0;
    int inputCount = 0;
    float* work = nullptr;
    int workSize = 0;
    Filter::FilterLinearPhaseLP prefilter;
    ResamplerSincBuffered sinc;
};
} // namespace Orv::Dax::TK
