#pragma once

#include <toolkit/core/AlignedBuffer.h>
#include <toolkit/filters/Filter.h>
#include <toolkit/core/Utils.h>
#include <toolkit/resampling/OversampleSinc2X.h>
#include <units/HoldPeakFollower.h>

#include <cstddef>
#include <cstring>


namespace Orv::Dax::FX::Sable::Tern
{
// Delay of whole samples, read at up to Taps delays, for one channel or two
// interleaved (left, right), kept as one straight buffer: the newest
// capacity - 1 frames sit just before the write position, so a block writes
// and reads plain indices. The history moves back to the front only when the
// room after it runs out, once every few blocks.
template <int Taps, int Channels = 1>
class DelayLine
{
public:
    // Longest block one Prepare takes.
    static constexpr int kRoom = 2048;

    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    void Allocate(int newCapacity)
    {
        capacity = newCapacity < 1 ? 1 : newCapacity;
        samples.ResizeCleared(Channels * (capacity - 1 + kRoom));
        if (Channels > 1)
            parked.ResizeCleared(capacity - 1);
        writeIndex = capacity - 1;
        // A fresh line has no delay until the next SetDelay or Reset.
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
        writeIndex = capacity > 0 ? capacity - 1 : 0;
        for (int k = 0; k < Taps; ++k)
            active[k] = delay[k];
        samples.Clear();
        parked.Clear();
    }
    void Free()
    {
        samples.Free();
        parked.Free();
        capacity = 0;
        writeIndex = 0;
    }
    bool Empty() const { return samples.Empty(); }

    // Where frame 0 of the next n <= kRoom frames goes (channel c of frame i
    // at [Channels i + c]). Once frame i is written, tap k reads it back
    // Channels active[k] floats earlier (a delay of 0 gives the frame itself).
    float* Prepare(int n)
    {
        const int history = capacity - 1;
        if (writeIndex + n > history + kRoom)
        {
            std::memmove(samples.Data(), samples.Data() + Channels * (writeIndex - history),
                         sizeof(float) * std::size_t(Channels * history));
            writeIndex = history;
        }
        return samples.Data() + Channels * writeIndex;
    }
    void Advance(int n) { writeIndex += n; }

    // While only the left channel runs, the right one's history waits aside
    // and comes back unchanged.
    void ParkRight()
    {
        const float* s = samples.Data() + Channels * (writeIndex - (capacity - 1));
        for (int j = 0; j < capacity - 1; ++j)
            parked[j] = s[Channels * j + 1];
    }
    void RestoreRight()
    {
        float* s = samples.Data() + Channels * (writeIndex - (capacity - 1));
        for (int j = 0; j < capacity - 1; ++j)
            s[Channels * j + 1] = parked[j];
    }

    int delay[Taps] = {};  // as set
    int active[Taps] = {}; // in effect
    int capacity = 0;
    int writeIndex = 0;
    TK::AlignedBuffer<float> samples;
    TK::AlignedBuffer<float> parked;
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
    // Both channels in each: one load reads a left and right pair.
    DelayLine<1, 2> audioDelay;
    // Every window sees the same signal, so one line serves them all.
    DelayLine<kWindows, 2> windowDelay;
    HoldPeakFollower windowFollower[kWindows][2];
    HoldPeakFollower preGainFollower[2];
    TK::OversampleSinc2X oversampler[2];
    DelayLine<1> alignmentDelay[2];
    // Set while one-channel blocks run: the right channel's history is parked.
    bool rightParked = false;
    TK::AlignedBuffer<float> upSampled[2];
    TK::Filter::FilterOrder2 gainFilter[2];

private:
    // channels 1 runs the left channel alone (x[1] is then x[0]).
    void ProcessBlock(float* const* x, int channels, int frames);
    void SamplePeak(float* const* x, int channels, int frames);
    void InterSample(float* const* x, int channels, int frames);
    void Bypass(float* const* x, int channels, int frames);
};
} // namespace Orv::Dax::FX::Sable::Tern
