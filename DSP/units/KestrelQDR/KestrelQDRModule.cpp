#include "KestrelQDRModule.h"

#include <cmath>
#include <initializer_list>

namespace Orv::Dax::FX::Sable::KestrelQDR
{
namespace
{
constexpr int kCurvePoints = 10000;
constexpr float kLeftLow = -1.5249331f;
constexpr float kLeftHigh = 1.5071553f;
constexpr float kRightLow = -1.5707964f;
constexpr float kRightHigh = 1.5707964f;
constexpr float kLeftBiasAmount = 0.1f;
constexpr float kRightBiasAmount = 0.098f;
constexpr float kLeftBlockerW0PerHz = 76.90619f;  // 2 pi x 12.24 Hz
constexpr float kRightBlockerW0PerHz = 75.17203f; // 2 pi x 11.964 Hz

float LeftTube(float x)
{
    float g;
    if (x > kLeftHigh)
        g = yMaxL;
    else if (x < kLeftLow)
        g = yMinL;
    else
        g = x + 0.32f * (x + AL) * (x + AL) - 0.15f * (x + 0.72f) * (x + 0.72f) * (x + 0.72f);
    return 0.96605086f * g;
}

float RightTube(float x)
{
    float g;
    if (x > kRightHigh)
        g = yMaxR;
    else if (x < kRightLow)
        g = yMinR;
    else
        g = x + 0.32f * (x + AR) * (x + AR) - 0.12f * (x + 0.92f) * (x + 0.92f) * (x + 0.92f);
    return 0.95940065f * g;
}

// RBJ high-pass, Q 0.7.
void DesignBlocker(TK::Filter::FilterOrder2& f, float w0)
{
    const float c = TK::Utils::FastCos(w0);
    const float s = TK::Utils::FastSin(w0);
    const float alpha = s / 1.4f;
    const float inv = 1.0f / (1.0f + alpha);
    const float b0 = 0.5f * (1.0f + c) * inv;
    f.SetCoeffsZ(b0, -(1.0f + c) * inv, b0, -2.0f * c * inv, (1.0f - alpha) * inv);
}

// One channel's tube stage with its state in locals for a block: the input
// gain, a bias offset that grows with the level above the threshold, the
// same tube curve twice, the output gain.
struct TubeStage
{
    TubeStage(const HoldPeakFollower& follower, const UniformInterpCurve& c, float inGain, float outGain,
              float biasThreshold, float biasScale, float biasAmount)
        : bias(follower), curve(c.GetView()), inputGain(inGain), outputGain(outGain), threshold(biasThreshold),
          scale(biasScale), amount(biasAmount)
    {
    }
    void StoreTo(HoldPeakFollower& follower) const
    {
        follower.envelope = bias.envelope;
        follower.holdCount = bias.holdCount;
    }
    inline float Step(float x)
    {
        const float v = x * inputGain;
        const float r = std::fabs(v) - threshold;
        const float e = bias.Process(r > 0.0f ? r : 0.0f);
        const float b = e * scale * 10.0f;
        const float c = b <= 0.0f ? 0.0f : (b < 1.0f ? b : 1.0f);
        return curve.GetValue(curve.GetValue(v + c * amount)) * outputGain;
    }
    HoldPeakFollower bias;
    UniformInterpCurve::View curve;
    float inputGain, outputGain, threshold, scale, amount;
};

// A section's coefficients and state in locals for a block.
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
    inline float Step(float in)
    {
        const float y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        return y;
    }
    float b0, b1, b2, a1, a2, z1, z2;
};

void ResetFollower(HoldPeakFollower& f)
{
    f.Reset();
    if (!std::isfinite(f.envelope))
        f.envelope = 0.0f;
}
} // namespace

Module::Module() = default;

Module::~Module()
{
    leftCurve.Deinitialize();
    rightCurve.Deinitialize();
}

void Module::Initialize()
{
    compressor.Initialize();
    compressor.SetAttack(0.0015f);
    compressor.SetRelease(0.010000001f);
    compressor.SetInputGain(-30.0f);
    compressor.SetWidth(0.0f);
    compressor.SetRatio(0.6f);
    compressor.SetSideChainFreq(50.0f);
    compressor.SetOutputGain(15.848933f); // +24 dB

    leftCurve.SetGrid(kCurvePoints, kLeftLow, kLeftHigh);
    leftCurve.FillCurve(LeftTube, 0.0f, 0.0f);
    rightCurve.SetGrid(kCurvePoints, kRightLow, kRightHigh);
    rightCurve.FillCurve(RightTube, 0.0f, 0.0f);

    for (HoldPeakFollower* f : {&leftBias, &rightBias})
    {
        f->AttackTime(70.0f);
        f->HoldTime(0.0f);
        f->ReleaseTime(70.0f);
        f->Initialize();
    }
    leftDCBlocker.initialised = rightDCBlocker.initialised = true;
    initialised = true;
}

void Module::Deinitialize()
{
    compressor.Deinitialize();
    leftCurve.Deinitialize();
    rightCurve.Deinitialize();
    leftBias.Deinitialize();
    rightBias.Deinitialize();
    leftDCBlocker.initialised = rightDCBlocker.initialised = false;
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    compressor.SetSampleRate(rate);
    leftBias.SetSampleRate(rate);
    rightBias.SetSampleRate(rate);
    UpdateFilter();
}

void Module::UpdateFilter()
{
    if (!(sampleRate > 0.0f))
        return;
    DesignBlocker(leftDCBlocker, kLeftBlockerW0PerHz / sampleRate);
    DesignBlocker(rightDCBlocker, kRightBlockerW0PerHz / sampleRate);
}

void Module::Reset()
{
    compressor.Reset();
    ResetFollower(leftBias);
    ResetFollower(rightBias);
    leftDCBlocker.z1 = leftDCBlocker.z2 = 0.0f;
    rightDCBlocker.z1 = rightDCBlocker.z2 = 0.0f;
}

void Module::Process(float** ch, int n)
{
    if (n <= 0)
        return;
    compressor.Process(const_cast<float const**>(ch), ch, n);
    // Both channels in one loop: their recursions are independent, so the
    // processor overlaps them.
    float* l = ch[0];
    float* r = ch[1];
    TubeStage tl(leftBias, leftCurve, tubeInputGain, tubeOutputGain, biasThreshold, biasScale, kLeftBiasAmount);
    TubeStage tr(rightBias, rightCurve, tubeInputGain, tubeOutputGain, biasThreshold, biasScale, kRightBiasAmount);
    Section bl(leftDCBlocker), br(rightDCBlocker);
    for (int i = 0; i < n; ++i)
    {
        const float a = bl.Step(tl.Step(l[i]));
        const float b = br.Step(tr.Step(r[i]));
        l[i] = a;
        r[i] = b;
    }
    tl.StoreTo(leftBias);
    tr.StoreTo(rightBias);
    bl.StoreTo(leftDCBlocker);
    br.StoreTo(rightDCBlocker);
}

void Module::Process(float* ch, int n)
{
    if (n <= 0)
        return;
    compressor.Process(ch, ch, n);
    TubeStage t(leftBias, leftCurve, tubeInputGain, tubeOutputGain, biasThreshold, biasScale, kLeftBiasAmount);
    Section b(leftDCBlocker);
    for (int i = 0; i < n; ++i)
        ch[i] = b.Step(t.Step(ch[i]));
    t.StoreTo(leftBias);
    b.StoreTo(leftDCBlocker);
}
} // namespace Orv::Dax::FX::Sable::KestrelQDR
