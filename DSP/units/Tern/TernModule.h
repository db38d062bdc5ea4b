#pragma once

#include <toolkit/AlignedBuffer.h>
#include <toolkit/Filter.h>
#include <toolkit/Utils.h>
#include <toolkit/OversampleSinc2X.h>
#include <units/HoldPeakFollower.h>


namespace Orv::Dax::FX::Sable::Tern
{
// Circular delay of whole samples; the write comes before the read, so a
// delay of 0 passes the sample itself.
class DelayLine
{
public:
    DelayLine() = default;
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    void Allocate(int newCapacity);
    // Clamped to [0, capacity - 1], so the read never overtakes the write.
    void SetDelay(int d);
    void Reset();
    void Free();

    inline float Step(float x)
    {
        float* s = samples.Data();
        s[writeIndex] = x;
        const float y = s[readIndex];
        if (++writeIndex == capacity)
            writeIndex = 0;
        if (++readIndex == capacity)
            readIndex = 0;
        return y;
    }

    bool initialised = false;
    int readIndex = 0;
    int writeIndex = 0;
    int delay = 0;
    int capacity = 0;
    TK::AlignedBuffer<float> samples;
    int allocatedLength = 0;
};

// Final look-ahead peak limiter: +2 dB in, slow pre-gain above full scale,
// 1 ms look-ahead windows on the sample peaks or (inter-sample mode) on a 2x
// up-sampled copy, and a -0.2 dB ceiling. The channels are independent.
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
    void SetMaxBufferSize(int frames);
    void Reset();
    void UpdateFilter();

    void LimitIntersample(bool on) { limitIntersample = on; }
    void CompensateLatency(bool on) { compensateLatency = on; }
    int GetLatency() const;

    // In place. frames at most the maximum block; fewer than one changes nothing.
    void Process(float** channels, int frames);
    void Process(float* samples, int frames);

    static constexpr int kWindows = 5;

    bool initialised = false;
    float sampleRate = 0.0f;
    int maximumBlock = 0;
    bool bypass = false; // written directly by the owner
    bool limitIntersample = false;
    bool compensateLatency = false;
    float inputGain[2] = {1.25892544f, 1.25892544f}; // +2 dB
    float ceiling[2] = {0.97723722f, 0.97723722f};   // -0.2 dB
    float differenceWeight = 0.2f;
    DelayLine audioDelay[2];
    DelayLine windowDelay[kWindows][2];
    HoldPeakFollower windowFollower[kWindows][2];
    HoldPeakFollower preGainFollower[2];
    TK::OversampleSinc2X oversampler[2];
    DelayLine alignmentDelay[2];
    TK::AlignedBuffer<float> preGained[2];
    TK::AlignedBuffer<float> upSampled[2];
    TK::Filter::FilterOrder2 gainFilter[2];

private:
    void ProcessChannel(int c, float* x, int frames);
    void SamplePeak(int c, float* x, int frames);
    void InterSample(int c, float* x, int frames);
    void Bypass(int c, float* x, int frames);
};
} // namespace Orv::Dax::FX::Sable::Tern
