#include "PloverModule.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Orv::Dax::FX::Sable::Plover
{
namespace
{
constexpr float kSplitW0PerHz = 3455.752f; // 2 pi x 550 Hz
constexpr float kDetectorGain = 0.39810717f; // -8 dB below the shelf
constexpr float kDetectorShelfDb = 10.0f;
constexpr float kDetectorShelfHz = 8000.0f;
constexpr float kDetectorSlope = 0.6f;
constexpr int kCurvePoints = 100000;
// A threshold of 0 would turn every level into infinity; -200 dB is far below
// any signal the chain delivers.
constexpr float kMinThreshold = 1e-10f;

// Reduction curve of the excess: 1 at no excess, 0.4 (-7.96 dB) at the limit.
float GainCurve(float x)
{
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x2 * x2;
    return (-0.5f * (x3 * x4)) + ((0.7f * (x * x4)) + (0.4f * x + 0.4f));
}

// Biquad state copied into locals for a block loop.
struct Section
{
    explicit Section(const TK::Filter::FilterOrder2& f)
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

inline float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

inline void ResetFollower(HoldPeakFollower& f)
{
    f.Reset();
    f.envelope = FiniteOr(f.envelope, 0.0f);
}

// Integrates decibels above the threshold; reduction engages only once the
// detector has been over it for about activityTimeMs.
inline float Integrate(float activity, float overDb, float leak, float cap)
{
    const float a = overDb + activity - leak;
    if (a <= 0.0f)
        return 0.0f;
    return a < cap ? a : cap;
}

inline float DbAbove(float ratio)
{
    // ratio is at least 1; log10 of exactly 1 is 0, so skip the call.
    return ratio > 1.0f ? std::fabs(20.0f * std::log10(ratio)) : 0.0f;
}
} // namespace

Module::Module() = default;

Module::~Module()
{
    FreeBuffers();
    gainCurve.Deinitialize();
    initialised = false;
}

void Module::FreeBuffers()
{
    highBandL.Free();
    highBandR.Free();
}

void Module::Initialize()
{
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->Initialize();
    for (HoldPeakFollower* f : {&levelMid, &levelSide})
    {
        f->AttackTime(0.0f);
        f->HoldTime(0.0f);
        f->ReleaseTime(0.0f);
    }
    for (HoldPeakFollower* f : {&excessMid, &excessSide})
    {
        f->AttackTime(2.5f);
        f->HoldTime(5.0f);
        f->ReleaseTime(9.0f);
    }
    for (HoldPeakFollower* f : {&grFollowerMid, &grFollowerSide})
    {
        f->AttackTime(0.0f);
        f->HoldTime(80.0f);
        f->ReleaseTime(80.0f);
    }
    gainCurve.SetGrid(kCurvePoints, 0.0f, 1.0f);
    gainCurve.FillCurve(GainCurve, 0.0f, 0.0f);
    splitL.initialised = splitR.initialised = true;
    detectorMid.initialised = detectorSide.initialised = true;
    initialised = true;
}

void Module::Deinitialize()
{
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->Deinitialize();
    splitL.initialised = splitR.initialised = false;
    detectorMid.initialised = detectorSide.initialised = false;
    gainCurve.Deinitialize();
    FreeBuffers();
    initialised = false;
}

void Module::SetSampleRate(float newRate)
{
    rate = newRate;
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->SetSampleRate(rate);
    activityLevel = rate * activityTimeMs / 1000.0f;
    activityCap = activityLevel * 1.1f;
    UpdateFilters();
    if (rate > 0.0f)
        leakPerSample = activityLeakPerMs / rate * 1000.0f;
}

void Module::UpdateFilters()
{
    if (!(rate > 0.0f))
        return;
    const float w0 = kSplitW0PerHz / rate;
    const float c = TK::Utils::FastCos(w0);
    const float s = TK::Utils::FastSin(w0);
    const float d = 1.0f / (1.0f + s);
    // Cookbook high-pass with alpha = sin w0 (Q 0.5): the low band, its
    // complement, needs no filter of its own.
    const float b0 = 0.5f * (1.0f + c) * d;
    for (TK::Filter::FilterOrder2* f : {&splitL, &splitR})
        f->SetCoeffsZ(b0, -(1.0f + c) * d, b0, -2.0f * c * d, (1.0f - s) * d);

    float b[3];
    float a[2];
    TK::Filter::MakeRBJHighShelving(b, a, kDetectorGain, kDetectorShelfDb, kDetectorShelfHz, kDetectorSlope, rate);
    for (TK::Filter::FilterOrder2* f : {&detectorMid, &detectorSide})
        f->SetCoeffsZ(b[0], b[1], b[2], a[0], a[1]);
}

void Module::SetMaxBufferSize(int n)
{
    maxBlockSize = std::max(n, 0);
    highBandL.ResizeCleared(2 * maxBlockSize);
    highBandR.ResizeCleared(2 * maxBlockSize);
}

void Module::Reset()
{
    highBandL.Clear();
    highBandR.Clear();
    for (TK::Filter::FilterOrder2* f : {&splitL, &splitR, &detectorMid, &detectorSide})
        f->z1 = f->z2 = 0.0f;
    activityMid = 0.0f;
    activitySide = 0.0f;
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        ResetFollower(*f);
    grMid.store(FiniteOr(grMid.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
    grSide.store(FiniteOr(grSide.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
}

void Module::SetThreshold(float linear)
{
    const float t = linear > kMinThreshold ? linear : kMinThreshold;
    thresholdMid = t;
    thresholdSide = t;
}

float Module::GetPeakGainReduction() const
{
    return std::max(grMid.load(std::memory_order_relaxed), grSide.load(std::memory_order_relaxed));
}

void Module::Process(float const** in, float** out, int n)
{
    if (n <= 0 || maxBlockSize <= 0 || highBandL.Size() < maxBlockSize)
        return;
    // Longer blocks than the buffers hold are taken in pieces: the output is
    // the same, since all state is carried per sample.
    for (int done = 0; done < n;)
    {
        const int count = std::min(n - done, maxBlockSize);
        float const* inL = in[0] + done;
        float const* inR = in[1] + done;
        float* outL = out[0] + done;
        float* outR = out[1] + done;
        float* hL = highBandL.Data();
        float* hR = highBandR.Data();

        Section sL(splitL);
        for (int i = 0; i < count; ++i)
            hL[i] = sL.Step(inL[i]);
        sL.StoreTo(splitL);
        Section sR(splitR);
        for (int i = 0; i < count; ++i)
            hR[i] = sR.Step(inR[i]);
        sR.StoreTo(splitR);

        for (int i = 0; i < count; ++i)
        {
            outL[i] = inL[i] - hL[i];
            outR[i] = inR[i] - hR[i];
            hL[i] = (hL[i] + hR[i]) * 0.5f;
            hR[i] = hL[i] - hR[i];
        }

        const float thM = thresholdMid > kMinThreshold ? thresholdMid : kMinThreshold;
        const float thS = thresholdSide > kMinThreshold ? thresholdSide : kMinThreshold;
        const float leak = leakPerSample;
        const float cap = activityCap;
        const float level = activityLevel;
        float actM = activityMid;
        float actS = activitySide;
        float grM = 0.0f;
        float grS = 0.0f;
        Section dMid(detectorMid);
        Section dSide(detectorSide);
        float lastGain = 1.0f;
        float lastGainDb = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float M = hL[i];
            const float S = hR[i];
            const float dM = dMid.Step(M);
            const float dS = 2.0f * dSide.Step(S);
            float rM = std::max(std::fabs(dM) / thM, 1.0f);
            float rS = std::max(std::fabs(dS) / thS, 1.0f);
            const float uM = levelMid.Process(DbAbove(rM));
            const float uS = levelSide.Process(DbAbove(rS));
            actM = Integrate(actM, uM, leak, cap);
            actS = Integrate(actS, uS, leak, cap);
            bool activeM = actM > level;
            bool activeS = actS > level;
            if (activeM || activeS)
            {
                activeM = activeS = true;
                rM = rS = std::max(rM, rS);
            }
            const float eM = excessMid.Process(activeM ? rM - 1.0f : 0.0f);
            const float eS = excessSide.Process(activeS ? rS - 1.0f : 0.0f);
            const float gM = gainCurve.GetValue(1.0f / (eM + 1.0f));
            const float gS = gainCurve.GetValue(1.0f / (eS + 1.0f));
            hL[i] = M * gM;
            hR[i] = S * gS;
            // Most samples repeat the last gain (usually the curve's top).
            if (gM != lastGain)
            {
                lastGain = gM;
                lastGainDb = std::fabs(20.0f * std::log10(gM));
            }
            grM = grFollowerMid.Process(lastGainDb);
            const float gSDb = gS == lastGain ? lastGainDb : std::fabs(20.0f * std::log10(gS));
            grS = grFollowerSide.Process(gSDb);
        }
        dMid.StoreTo(detectorMid);
        dSide.StoreTo(detectorSide);
        activityMid = actM;
        activitySide = actS;
        grMid.store(grM, std::memory_order_relaxed);
        grSide.store(grS, std::memory_order_relaxed);

        for (int i = 0; i < count; ++i)
        {
            hL[i] = hL[i] + hR[i];
            hR[i] = 2.0f * hR[i];
            hR[i] = hL[i] - hR[i];
            outL[i] += hL[i];
            outR[i] += hR[i];
        }
        done += count;
    }
}

void Module::Process(float const* in, float* out, int n)
{
    if (n <= 0 || maxBlockSize <= 0 || highBandL.Size() < maxBlockSize)
        return;
    for (int done = 0; done < n;)
    {
        const int count = std::min(n - done, maxBlockSize);
        float const* x = in + done;
        float* y = out + done;
        float* h = highBandL.Data();

        Section sL(splitL);
        for (int i = 0; i < count; ++i)
            h[i] = sL.Step(x[i]);
        sL.StoreTo(splitL);
        for (int i = 0; i < count; ++i)
            y[i] = x[i] - h[i];

        const float thM = thresholdMid > kMinThreshold ? thresholdMid : kMinThreshold;
        const float leak = leakPerSample;
        const float cap = activityCap;
        const float level = activityLevel;
        float actM = activityMid;
        float grM = 0.0f;
        Section dMid(detectorMid);
        float lastGain = 1.0f;
        float lastGainDb = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float M = h[i];
            const float rM = std::max(std::fabs(dMid.Step(M)) / thM, 1.0f);
            const float uM = levelMid.Process(DbAbove(rM));
            actM = Integrate(actM, uM, leak, cap);
            const bool activeM = actM > level;
            const float eM = excessMid.Process(activeM ? rM - 1.0f : 0.0f);
            const float gM = gainCurve.GetValue(1.0f / (eM + 1.0f));
            h[i] = M * gM;
            if (gM != lastGain)
            {
                lastGain = gM;
                lastGainDb = std::fabs(20.0f * std::log10(gM));
            }
            grM = grFollowerMid.Process(lastGainDb);
        }
        dMid.StoreTo(detectorMid);
        activityMid = actM;
        grMid.store(grM, std::memory_order_relaxed);

        for (int i = 0; i < count; ++i)
            y[i] += h[i];
        done += count;
    }
}
} // namespace Orv::Dax::FX::Sable::Plover
