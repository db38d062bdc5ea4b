#include "TernModule.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Orv::Dax::FX::Sable::Tern
{
namespace
{
constexpr int kDelayCapacity = 1001;     // 1 ms up to 1 MHz
constexpr int kAlignmentCapacity = 129;
constexpr int kAlignmentFrames = 32;
constexpr float kAudioDelayS = 0.001f;
// (0.2 k) x 0.001 rounded to float, k = 1..5.
constexpr float kWindowDelayS[Module::kWindows] = {0.00020000001f, 0.00040000002f, 0.00060000003f,
                                                   0.00080000004f, 0.0010000000f};
constexpr float kGainFilterW0PerHz = 4146.9023f; // 2 pi x 660 Hz
constexpr float kGainFilterTwoQ = 1.3f;          // Q 0.65

struct GainFilter
{
    explicit GainFilter(const TK::Filter::FilterOrder2& f)
        : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), z1(f.z1), z2(f.z2)
    {
    }
    void StoreTo(TK::Filter::FilterOrder2& f) const
    {
        f.z1 = z1;
        f.z2 = z2;
    }
    inline float Step(float x) { return TK::Filter::StepOrder2(x, b0, b1, b2, a1, a2, z1, z2); }
    float b0, b1, b2, a1, a2, z1, z2;
};

// Levels slowly whatever the +2 dB input gain lifts above full scale.
inline float PreGain(float s, float gain, HoldPeakFollower& follower)
{
    float a = s * gain;
    const float e = follower.Process(a);
    if (e > 1.0f)
        a = a * (1.0f / e);
    return a;
}

// Peak envelope over the look-ahead windows, never below 1.
inline float Windows(float p, TapDelayLine<Module::kWindows>& delay, HoldPeakFollower (&followers)[Module::kWindows])
{
    float delayed[Module::kWindows];
    delay.Step(p, delayed);
    float e = 1.0f;
    for (int k = 0; k < Module::kWindows; ++k)
    {
        const float w = followers[k].Process(delayed[k]);
        if (w > e)
            e = w;
    }
    return e;
}

// Block-local copies of one channel's followers: the compiler can keep their
// state in registers instead of storing it around every write to the block.
struct WindowFollowers
{
    WindowFollowers(HoldPeakFollower (&all)[Module::kWindows][2], int channel) : source(all), c(channel)
    {
        for (int k = 0; k < Module::kWindows; ++k)
            f[k] = all[k][c];
    }
    ~WindowFollowers()
    {
        for (int k = 0; k < Module::kWindows; ++k)
            source[k][c] = f[k];
    }
    HoldPeakFollower f[Module::kWindows];
    HoldPeakFollower (&source)[Module::kWindows][2];
    int c;
};

void ResetFollower(HoldPeakFollower& f)
{
    f.Reset();
    if (!std::isfinite(f.envelope))
        f.envelope = 0.0f;
}
} // namespace

DelayLine::~DelayLine()
{
    Free();
}

void DelayLine::Allocate(int newCapacity)
{
    Free();
    capacity = std::max(newCapacity, 1);
    samples.ResizeCleared(capacity);
    allocatedLength = capacity;
    readIndex = 0;
    writeIndex = 0;
    initialised = true;
}

void DelayLine::SetDelay(int d)
{
    const int maxDelay = capacity > 0 ? capacity - 1 : 0;
    delay = std::clamp(d, 0, maxDelay);
    if (capacity > 0)
        readIndex = (writeIndex - delay + capacity) % capacity;
}

void DelayLine::Reset()
{
    writeIndex = 0;
    if (capacity > 0)
    {
        readIndex = (capacity - delay) % capacity;
        samples.Clear();
    }
}

void DelayLine::Free()
{
    samples.Free();
    allocatedLength = 0;
    capacity = 0;
    readIndex = writeIndex = 0;
    initialised = false;
}

Module::Module() = default;

Module::~Module() = default;

void Module::Initialize()
{
    for (auto& o : oversampler)
        o.Initialize(); // de-initialises first when needed
    for (auto& d : alignmentDelay)
    {
        d.Allocate(kAlignmentCapacity);
        d.SetDelay(kAlignmentFrames);
    }
    for (auto& d : audioDelay)
        d.Allocate(kDelayCapacity);
    for (auto& d : windowDelay)
        d.Allocate(kDelayCapacity);
    for (auto& window : windowFollower)
        for (auto& f : window)
        {
            f.Initialize();
            f.AttackTime(0.0f);
            f.HoldTime(0.2f);
            f.ReleaseTime(0.0f);
        }
    for (auto& f : preGainFollower)
    {
        f.Initialize();
        f.AttackTime(200.0f);
        f.HoldTime(10.0f);
        f.ReleaseTime(600.0f);
    }
    for (auto& g : gainFilter)
        g.initialised = true;
    // Re-initialised oversamplers need a new maximum block before processing.
    for (int c = 0; c < 2; ++c)
    {
        preGained[c].Free();
        upSampled[c].Free();
    }
    maximumBlock = 0;
    initialised = true;
}

void Module::Deinitialize()
{
    for (auto& o : oversampler)
        if (o.IsInitialized())
            o.Deinitialize();
    for (auto& d : alignmentDelay)
        d.Free();
    for (auto& d : audioDelay)
        d.Free();
    for (auto& d : windowDelay)
        d.Free();
    for (int c = 0; c < 2; ++c)
    {
        preGained[c].Free();
        upSampled[c].Free();
    }
    maximumBlock = 0;
    for (auto& window : windowFollower)
        for (auto& f : window)
            f.Deinitialize();
    for (auto& f : preGainFollower)
        f.Deinitialize();
    for (auto& g : gainFilter)
        g.initialised = false;
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    for (auto& d : audioDelay)
        d.SetDelay(int(rate * kAudioDelayS));
    for (int k = 0; k < kWindows; ++k)
        for (auto& d : windowDelay)
            d.SetDelay(k, int(rate * kWindowDelayS[k]));
    for (auto& window : windowFollower)
        for (auto& f : window)
            f.SetSampleRate(rate);
    for (auto& f : preGainFollower)
        f.SetSampleRate(rate);
    UpdateFilter();
}

void Module::SetMaxBufferSize(int frames)
{
    maximumBlock = std::max(frames, 0);
    for (auto& o : oversampler)
        o.SetMaxBufferSize(maximumBlock);
    for (int c = 0; c < 2; ++c)
    {
        preGained[c].ResizeCleared(maximumBlock);
        upSampled[c].ResizeCleared(2 * maximumBlock);
    }
}

void Module::Reset()
{
    for (auto& d : audioDelay)
        d.Reset();
    for (auto& d : windowDelay)
        d.Reset();
    for (auto& d : alignmentDelay)
        d.Reset();
    for (auto& window : windowFollower)
        for (auto& f : window)
            ResetFollower(f);
    // The pre-gain envelope survives a reset on purpose: levelling resumes.
    for (auto& f : preGainFollower)
        ResetFollower(f);
    for (auto& g : gainFilter)
        g.z1 = g.z2 = 0.0f;
    for (auto& o : oversampler)
        if (o.IsInitialized())
            o.Reset();
    for (int c = 0; c < 2; ++c)
    {
        preGained[c].Clear();
        upSampled[c].Clear();
    }
}

void Module::UpdateFilter()
{
    if (!(sampleRate > 0.0f))
        return;
    // Cookbook low-pass, 660 Hz, Q 0.65: smooths the peak envelope into a gain.
    const float w = kGainFilterW0PerHz / sampleRate;
    const float c = TK::Utils::FastCos(w);
    const float s = TK::Utils::FastSin(w);
    const float alpha = s / kGainFilterTwoQ;
    const float inv = 1.0f / (1.0f + alpha);
    const float b0 = 0.5f * (1.0f - c) * inv;
    for (auto& g : gainFilter)
        g.SetCoeffsZ(b0, (1.0f - c) * inv, b0, -2.0f * c * inv, (1.0f - alpha) * inv);
}

int Module::GetLatency() const
{
    return audioDelay[0].delay + ((limitIntersample || compensateLatency) ? alignmentDelay[0].delay : 0);
}

void Module::Bypass(int c, float* x, int frames)
{
    if (limitIntersample || compensateLatency)
        for (int i = 0; i < frames; ++i)
            x[i] = alignmentDelay[c].Step(x[i]);
    for (int i = 0; i < frames; ++i)
        x[i] = audioDelay[c].Step(x[i]);
}

void Module::SamplePeak(int c, float* x, int frames)
{
    if (compensateLatency)
        for (int i = 0; i < frames; ++i)
            x[i] = alignmentDelay[c].Step(x[i]);
    const float gain = inputGain[c];
    const float k = ceiling[c];
    GainFilter h(gainFilter[c]);
    WindowFollowers w(windowFollower, c);
    HoldPeakFollower preGain = preGainFollower[c];
    for (int i = 0; i < frames; ++i)
    {
        const float a = PreGain(x[i], gain, preGain);
        const float e = Windows(a, windowDelay[c], w.f);
        float s = h.Step(e);
        s = s > 1.0f ? s : 1.0f;
        x[i] = (audioDelay[c].Step(a) / s) * k;
    }
    preGainFollower[c] = preGain;
    h.StoreTo(gainFilter[c]);
}

void Module::InterSample(int c, float* x, int frames)
{
    float* a = preGained[c].Data();
    float* u = upSampled[c].Data();
    const float gain = inputGain[c];
    for (int i = 0; i < frames; ++i)
        a[i] = PreGain(x[i], gain, preGainFollower[c]);
    oversampler[c].Upsample(a, u, frames);

    const float k = ceiling[c];
    const float weight = differenceWeight;
    GainFilter h(gainFilter[c]);
    WindowFollowers w(windowFollower, c);
    for (int i = 0; i < frames; ++i)
    {
        const float d = alignmentDelay[c].Step(a[i]);
        const float u0 = u[2 * i];
        const float p = weight * std::fabs(u0 - d) + std::max({std::fabs(d), std::fabs(u0), std::fabs(u[2 * i + 1])});
        const float e = Windows(p, windowDelay[c], w.f);
        // The gain filter rings below 1 after a large peak; dividing by that
        // would push the output above the ceiling or invert it.
        float s = h.Step(e);
        s = s > 1.0f ? s : 1.0f;
        x[i] = (audioDelay[c].Step(d) / s) * k;
    }
    h.StoreTo(gainFilter[c]);
}

void Module::ProcessChannel(int c, float* x, int frames)
{
    if (bypass)
        Bypass(c, x, frames);
    else if (limitIntersample)
        InterSample(c, x, frames);
    else
        SamplePeak(c, x, frames);
}

void Module::Process(float** channels, int frames)
{
    if (frames <= 0 || maximumBlock <= 0 || preGained[0].Empty() || audioDelay[0].samples.Empty())
        return;
    // Longer blocks than the buffers hold are taken in pieces; every state is
    // carried per frame, so the output is the same.
    for (int done = 0; done < frames;)
    {
        const int count = std::min(frames - done, maximumBlock);
        ProcessChannel(0, channels[0] + done, count);
        ProcessChannel(1, channels[1] + done, count);
        done += count;
    }
}

void Module::Process(float* samples, int frames)
{
    if (frames <= 0 || maximumBlock <= 0 || preGained[0].Empty() || audioDelay[0].samples.Empty())
        return;
    for (int done = 0; done < frames;)
    {
        const int count = std::min(frames - done, maximumBlock);
        ProcessChannel(0, samples + done, count);
        done += count;
    }
}
} // namespace Orv::Dax::FX::Sable::Tern
