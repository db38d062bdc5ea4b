/*
 * Turns the compressor's parameters into gain targets, shelf coefficients and detector
 * coefficients, and runs audio through a Lanes object built from the module. Setters only write
 * smoother targets or redesign filters, leaving the detector's memories and voltages alone, so
 * they can be called between blocks without a restart. Both Process overloads carry state from
 * block to block by ending in StoreTo. Apart from the meter value the shared fields are plain, so
 * setters and Process must not overlap on different threads.
 */
#include "FinchCompModule.h"
#include "FinchCompLanes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Orv::Dax::FX::Sable::FinchComp
{
namespace
{
// Detector network: Rc charges R0 || Cf (V1) in series with Rd || Cs (V2).
constexpr float kCfFarad = 1.6e-6f;
constexpr float kCsFarad = 4.7e-6f;
constexpr float kR0Ohm = 20000.0f;
// Derived by hand from the parts above (20000 x 1.6e-6 = 0.032), as are the next two; change them
// together.
constexpr float kR0CfSecond = 0.032f;   // R0 Cf
constexpr float kCfPlusCsFarad = 6.3e-6f;
constexpr float kR0CfCs = 1.504e-7f;    // R0 Cf Cs
constexpr float kShelfZeroRadPerS = 200.0f;
constexpr float kShelfScale = 2.5f / 1.3f;
// The network needs positive, finite times; these bounds keep every pole finite.
constexpr float kMinTimeS = 1e-6f;
constexpr float kMaxTimeS = 1000.0f;

float ClampTime(float seconds)
{
    // The negated test also catches NaN, which becomes the shortest time.
    if (!(seconds >= kMinTimeS))
        return kMinTimeS;
    return seconds < kMaxTimeS ? seconds : kMaxTimeS;
}

// Clears only the memories; the coefficients stay, so processing can go on without a redesign.
void ClearMemories(Module::Detector& d)
{
    d.shelf.xPrev = d.shelf.yPrev = 0.0;
    d.section1.x1 = d.section1.y1 = d.section1.x2 = d.section1.y2 = 0.0;
    d.section2.xPrev = d.section2.yPrev = 0.0;
    d.section3.xPrev = d.section3.yPrev = 0.0;
}
} // namespace

Module::Module()
{
    midRatio.target = 2.5f;
    sideRatio.target = 2.5f;
    outputGain.target = 1.0f;
    UpdateGainTargets();
    DesignShelf();
    ComputeTime();
}

Module::~Module() = default;

// Side gets 6 dB more drive into its cell and loses it again afterwards. Width is split 0.2 before
// and 0.8 after, so the two side gains add up to inputGain + width dB: with 6 and 0, +12 dB in and
// -6 dB out.
void Module::UpdateGainTargets()
{
    midInputGain.target = std::pow(10.0f, inputGain / 20.0f);
    sideInputGain.target = std::pow(10.0f, (0.2f * width + inputGain + 6.0f) / 20.0f);
    sideOutputGain.target = std::pow(10.0f, (0.8f * width - 6.0f) / 20.0f);
}

void Module::DesignShelf()
{
    // Bilinear K (s + 200) / (s + wc), no prewarping.
    const float T = 2.0f * sampleRate;
    // At 110 Hz wc is about 691 rad/s, giving a gain of about 0.56 at high frequencies and 0.16 at
    // DC, so lows drive the detector less.
    const float wc = sideChainFreq * 2.0f * 3.1415927f;
    const float K = (kShelfZeroRadPerS / wc) * kShelfScale;
    const float b0 = K * (T + kShelfZeroRadPerS) / (T + wc);
    const float b1 = K * (kShelfZeroRadPerS - T) / (T + wc);
    const float a = (T - wc) / (T + wc);
    for (Detector* d : {&mid, &side})
    {
        d->shelf.b0 = b0;
        d->shelf.b1 = b1;
        d->shelf.a = a;
    }
}

void Module::ComputeTime()
{
    // The times become resistances: 0.02 s of attack gives Rc = 12500 ohms. The poles are the
    // roots of s^2 - p s + q.
    const float Rc = attack / kCfFarad;
    const float Rd = release / kCsFarad;
    const float c = Rd * kR0CfSecond * kCsFarad * Rc;
    const float p = ((kR0CfSecond + Rd * kCsFarad) * Rc + Rd * kR0Ohm * kCfPlusCsFarad) / c;
    const float q = (kR0Ohm + Rd + Rc) / c;
    const float disc = p * p - 4.0f * q;
    // An RC network has real poles, so a negative value is only rounding; its root would put NaN
    // in every coefficient.
    const float r = disc < 0.0f ? 0.0f : std::sqrt(disc);
    const float h = (p - r) * 0.5f; // slow pole, rad/s
    const float d = (p + r) * 0.5f; // fast pole, rad/s
    const float T = 2.0f * sampleRate;

    const float s1b = h / (T + h);
    const float s1a = (T - h) / (T + h);

    // Dividing by h cancels the numerator of section 1, which has unity gain at DC. In cascade V1
    // then settles at R0 / (R0 + Rd + Rc) of the input, and V2 at Rd over the same sum.
    const float u = 1.0f / (Rd * kCfFarad * kCsFarad * Rc) / h;
    const float v = 1.0f / (Rc * kCfFarad) / h;
    const float s2b0 = (u + v * T) / (d + T);
    const float s2b1 = (u - v * T) / (d + T);

    const float w = 1.0f / (Rc * kR0CfCs) / h;
    const float x = 1.0f / (kCsFarad * Rc) / h;
    const float s3b0 = (w + x * T) / (d + T);
    const float s3b1 = (w - x * T) / (d + T);
    const float fastA = (T - d) / (T + d);

    for (Detector* det : {&mid, &side})
    {
        det->section1.b0 = s1b;
        det->section1.b1 = s1b;
        det->section1.a = s1a;
        det->section2.b0 = s2b0;
        det->section2.b1 = s2b1;
        det->section2.a = fastA;
        det->section3.b0 = s3b0;
        det->section3.b1 = s3b1;
        det->section3.a = fastA;
    }

    // 40 dB of discharge in R0 Cf (V1) and in the release time (V2).
    const float step = 2.0f / sampleRate;
    // At 48 kHz this is 10^(-2/1536), about 0.997; 1536 such factors, 0.032 s, multiply to 0.01.
    const double f1 = std::pow(10.0, double(step / -kR0CfSecond));
    const double f2 = std::pow(10.0, double(-step / (Rd * kCsFarad)));
    // Same order as voltages: V1 and V2 of mid, then of side.
    dischargeFactors[0] = dischargeFactors[2] = f1;
    dischargeFactors[1] = dischargeFactors[3] = f2;
}

void Module::Initialize()
{
    meterFollower.Initialize();
    meterFollower.AttackTime(100.0f);
    meterFollower.ReleaseTime(350.0f);
    for (ParameterSmoother* s : {&midInputGain, &sideInputGain, &midRatio, &sideRatio, &sideOutputGain, &outputGain})
        s->initialised = true;
    initialised = true;
}

void Module::Deinitialize()
{
    meterFollower.Deinitialize();
    for (ParameterSmoother* s : {&midInputGain, &sideInputGain, &midRatio, &sideRatio, &sideOutputGain, &outputGain})
        s->Deinitialize();
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    // Skipping an equal rate is fine because the constructor already designed for the default. The
    // negated test rejects NaN too.
    if (rate == sampleRate || !(rate > 0.0f))
        return;
    sampleRate = rate;
    meterFollower.SetSampleRate(rate);
    for (ParameterSmoother* s : {&midInputGain, &sideInputGain, &midRatio, &sideRatio, &sideOutputGain, &outputGain})
        s->SetSampleRate(rate);
    DesignShelf();
    ComputeTime();
}

void Module::Reset()
{
    meterFollower.Reset();
    for (ParameterSmoother* s : {&midInputGain, &sideInputGain, &midRatio, &sideRatio, &sideOutputGain, &outputGain})
        s->Reset();
    for (double& v : voltages)
        v = 0.0;
    ClearMemories(mid);
    ClearMemories(side);
    // A finite reading is kept, so a reset does not make the meter jump.
    if (!std::isfinite(meterGain.load(std::memory_order_relaxed)))
        meterGain.store(1.0f, std::memory_order_relaxed);
}

void Module::SetAttack(float seconds)
{
    attack = ClampTime(seconds);
    ComputeTime();
}

void Module::SetRelease(float seconds)
{
    release = ClampTime(seconds);
    ComputeTime();
}

void Module::SetInputGain(float dB)
{
    if (dB == inputGain)
        return;
    inputGain = dB;
    UpdateGainTargets();
}

void Module::SetWidth(float dB)
{
    if (dB == width)
        return;
    width = dB;
    UpdateGainTargets();
}

void Module::SetRatio(float k)
{
    midRatio.target = k;
    sideRatio.target = k;
}

void Module::SetSideChainFreq(float hz)
{
    if (hz == sideChainFreq)
        return;
    sideChainFreq = hz;
    DesignShelf();
}

void Module::SetOutputGain(float linear)
{
    outputGain.target = linear;
}

void Module::Process(float const** in, float** out, int n)
{
    if (n <= 0)
        return;
    Lanes lanes(*this);
    float const* inL = in[0];
    float const* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    int i = 0;
    // Only the first sample of a block can take the unsettled step; the rest use the plain one.
    if (!lanes.Settled())
    {
        lanes.Step<true>(inL[0], inR[0], outL[0], outR[0]);
        i = 1;
    }
    for (; i < n; ++i)
        lanes.Step(inL[i], inR[i], outL[i], outR[i]);
    lanes.StoreTo(*this, true);
}

void Module::Process(float const* in, float* out, int n)
{
    if (n <= 0)
        return;
    Lanes lanes(*this);
    int i = 0;
    if (!lanes.Settled())
    {
        out[0] = lanes.Step<true>(in[0]);
        i = 1;
    }
    for (; i < n; ++i)
        out[i] = lanes.Step(in[i]);
    lanes.StoreTo(*this, false);
}
} // namespace Orv::Dax::FX::Sable::FinchComp
