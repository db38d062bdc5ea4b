#pragma once

#include <toolkit/filters/EnvelopeFollower.h>
#include <units/ParameterSmoother.h>

#include <atomic>

namespace Orv::Dax::FX::Sable::FinchComp
{
// Mid/side feedback compressor: each gain cell is controlled by a diode-fed
// two-capacitor RC network that listens to the cell's own output through a
// shelving side-chain filter.
class Module
{
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float rate);
    void Reset();
    void ComputeTime();

    // Times in seconds; values at or below zero are raised to the shortest
    // time the network model accepts.
    void SetAttack(float seconds);
    void SetRelease(float seconds);
    void SetInputGain(float dB);
    void SetWidth(float dB);
    void SetRatio(float k);
    void SetSideChainFreq(float hz);
    void SetOutputGain(float linear);

    // out may be in. n <= 0 changes nothing.
    void Process(float const** in, float** out, int n);
    void Process(float const* in, float* out, int n);

    // Smoothed |combined cell factor|, linear, 1 = no reduction.
    float GetMeterGain() const { return meterGain.load(std::memory_order_relaxed); }

    // First-order section y = b0 x + b1 x_prev + a y_prev.
    struct Section
    {
        double b0 = 0.0, b1 = 0.0, a = 0.0, xPrev = 0.0, yPrev = 0.0;
    };
    // Section 1 runs on both charging paths with its own memories per path.
    struct SharedSection
    {
        double b0 = 0.0, b1 = 0.0, a = 0.0;
        double x1 = 0.0, y1 = 0.0; // path 1
        double x2 = 0.0, y2 = 0.0; // path 2
    };
    struct Detector
    {
        Section shelf;
        SharedSection section1;
        Section section2; // path 1, gives V1
        Section section3; // path 2, gives V2
    };

    bool initialised = false;
    float sampleRate = 1.0f;
    float attack = 0.02f; // s
    float release = 3.0f; // s
    float inputGain = 6.0f; // dB
    float width = 0.0f; // dB
    float sideChainFreq = 110.0f; // Hz
    std::atomic<float> meterGain{1.0f};
    double voltages[4] = {0.0, 0.0, 0.0, 0.0}; // mid V1, mid V2, side V1, side V2
    Detector mid;
    Detector side;
    double dischargeFactors[4] = {0.0, 0.0, 0.0, 0.0};
    ParameterSmoother midInputGain;
    ParameterSmoother sideInputGain;
    ParameterSmoother midRatio;
    ParameterSmoother sideRatio;
    ParameterSmoother sideOutputGain;
    ParameterSmoother outputGain;
    TK::EnvelopeFollower meterFollower;

private:
    void UpdateGainTargets();
    void DesignShelf();
};
} // namespace Orv::Dax::FX::Sable::FinchComp
