#pragma once

#include <toolkit/core/AlignedBuffer.h>
#include <toolkit/filters/Filter.h>
#include <toolkit/core/Utils.h>
#include <units/HoldPeakFollower.h>
#include <units/UniformInterpCurve.h>

#include <atomic>

namespace Orv::Dax::FX::Sable::Plover
{
// Split-band de-esser: the band above 550 Hz is reduced in mid/side form by a
// linked detector that emphasises the sibilance range. The owner writes the
// thresholds directly or through SetThreshold, and reads the gain reduction.
class Module
{
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float newRate);
    void UpdateFilters();
    void SetMaxBufferSize(int n);
    void Reset();

    // Linear threshold of both detectors.
    void SetThreshold(float linear);

    // in and out may be the same arrays. n at most the maximum block.
    void Process(float const** in, float** out, int n);
    void Process(float const* in, float* out, int n);

    // dB, 0 or more: the larger of the two peak-held reductions.
    float GetPeakGainReduction() const;

    bool initialised = false;
    float rate = 0.0f;
    int maxBlockSize = 0;
    float thresholdMid = 0.1f;  // -20 dB
    float thresholdSide = 0.1f; // -20 dB
    float activityTimeMs = 4.0f;
    float activityLevel = 0.0f; // decibel-samples above which reduction engages
    float activityCap = 0.0f;
    float activityLeakPerMs = 0.85f;
    float activityMid = 0.0f;
    float activitySide = 0.0f;
    float leakPerSample = 0.01f;
    // Read by the user interface while the unit runs.
    std::atomic<float> grMid{0.0f};
    std::atomic<float> grSide{0.0f};

    // 2 x maxBlockSize + 2 samples each: mid/side pairs of the high band, the
    // detectors' ratios to the threshold and their decibel estimates.
    TK::AlignedBuffer<float> highBandL;
    TK::AlignedBuffer<float> highBandR;
    TK::AlignedBuffer<float> dbEstimate;

    TK::Filter::FilterOrder2 splitL, splitR;
    TK::Filter::FilterOrder2 detectorMid, detectorSide;
    // Instantaneous (no attack, hold or release, as Initialize sets them):
    // the block loops pass the level straight on and track only whether a
    // follower has gone NaN.
    HoldPeakFollower levelMid, levelSide;
    HoldPeakFollower excessMid, excessSide;
    HoldPeakFollower grFollowerMid, grFollowerSide;
    UniformInterpCurve gainCurve;

private:
    void FreeBuffers();
    // Where the two-lane kernels do not build (not x86).
    void ProcessPieceScalar(float const* inL, float const* inR, float* outL, float* outR, int count);
    void ProcessPieceScalar(float const* x, float* y, int count);
};
} // namespace Orv::Dax::FX::Sable::Plover
