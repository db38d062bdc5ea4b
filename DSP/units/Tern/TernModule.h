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

// One delay line read at several delays. The samples are written twice, half
// a buffer apart, so every read is a plain index without a wrap test.
template <int Taps>
class TapDelayLine
{
public:
    void Allocate(int newCapacity)
    {
        capacity = newCapacity < 1 ? 1 : newCapacity;
        samples.ResizeCleared(2 * capacity);
        writeIndex = 0;
        // Like a fresh DelayLine: no delay until the next SetDelay or Reset.
        for (int& d : active)
            d = 0;
    }
    // Clamped to [0, capacity - 1], so the read never overtakes the write.
    void SetDelay(int tap, int d)
    {
        const int maxDelay = capacity > 0 ? capacity - 1 : 0;
        delay[tap] = d < 0 ? 0 : (d > maxDelay ? maxDelay : d);
        active[tap] = delay[tap];
    }
    void Reset()
    {
        writeIndex = 0;
        for (int k = 0; k < Taps; ++k)
            active[k] = delay[k];
        samples.Clear();
    }
    void Free()
    {
        samples.Free();
        capacity = 0;
        writeIndex = 0;
    }
    bool Empty() const { return samples.Empty(); }

    // Writes x and fills out with the taps' outputs (a delay of 0 gives x).
    inline void Step(float x, float (&out)[Taps])
    {
        float* s = samples.Data();
        s[writeIndex] = x;
        s[writeIndex + capacity] = x;
        const float* base = s + writeIndex + capacity;
        for (int k = 0; k < Taps; ++k)
            out[k] = base[-active[k]];
        if (++writeIndex == capacity)
            writeIndex = 0;
    }

    int delay[Taps] = {};  // as set
    int active[Taps] = {}; // in effect
    int capacity = 0;
    int writeIndex = 0;
    TK::AlignedBuffer<float> samples;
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
    // Every window sees the same signal, so one line serves them all.
    TapDelayLine<kWindows> windowDelay[2];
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
