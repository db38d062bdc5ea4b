#pragma once

#include "AlignedBuffer.h"
#include "FilterLinearPhaseLP.h"

namespace Orv::Dax::TK
{
// 2x rate change by zero-stuffing (up) and decimation (down) around two
// linear-phase low-passes. Up then down delays by exactly scLatency base-rate
// samples; Upsample alone by scLatency samples of the 2x stream. Blocks longer
// than the maximum are taken in pieces.
class OversampleSinc2X
{
public:
    static constexpr int scTaps = 256;
    static constexpr float scCutoffHz = 20600.0f;
    static constexpr float scDesignRateHz = 88200.0f;
    // Base-rate samples of delay of Upsample followed by Downsample.
    static constexpr int scLatency = scTaps / 2;

    OversampleSinc2X() = default;
    ~OversampleSinc2X();
    OversampleSinc2X(const OversampleSinc2X&) = delete;
    OversampleSinc2X& operator=(const OversampleSinc2X&) = delete;

    void Initialize();
    // Largest base-rate block.
    void SetMaxBufferSize(int maxBlock);
    void Reset();
    // n base-rate samples in, 2n out.
    void Upsample(const float* in, float* out, int n);
    // 2n samples in, n base-rate samples out.
    void Downsample(const float* in, float* out, int n);
    void Deinitialize();

    bool IsInitialized() const { return initialized; }

private:
    bool initialized = false;
    int maxBlockSize = 0;
    AlignedBuffer<float> upBuffer;
    AlignedBuffer<float> downBuffer;
    Filter::FilterLinearPhaseLP upFilter;
    Filter::FilterLinearPhaseLP downFilter;
};
} // namespace Orv::Dax::TK
