#include "HeronModule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Orv::Dax::FX::Sable::Heron
{
namespace
{
constexpr int kCurvePoints = 10000;

// Tube curve coefficients are levels: -53 dB and -59 dB of second harmonic.
constexpr float kMainSquareL = 0.0022387207f;
constexpr float kMainSquareR = 0.0011220183f;
// Auxiliary path: high-order harmonics of an envelope-normalised copy.
constexpr float kAuxCubeL = 0.070794582f;  // -23 dB
constexpr float kAuxCubeR = 0.035481334f;  // -29 dB
constexpr float kAuxQuartic = 0.000079432844f; // -82 dB
constexpr float kAuxOctic = 1.6032454f;        // +4.1 dB
constexpr float kAuxNonic = 0.000035481316f;   // -89 dB

// The high-pass numerator undoes the circuit's flat gain of 1462.18 (63.3 dB).
constexpr float kFlatGainInverse = 0.00068391173f;
constexpr double kHighPassW = 2.0 * 3.14159265358979323846 * 5.0; // rad/s
constexpr float kAuxLowPassW = 21991.148f; // 2 pi 3500 Hz
constexpr float kAuxLowPassGain = 1.0653689f; // +0.55 dB

float AuxCurve(float x, float cube)
{
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x2 * x2;
    const float w = 2.1f * x;
    const float w2 = w * w;
    const float w4 = w2 * w2;
    const float t = 10.0f * x;
    const float t2 = t * t;
    const float t4 = t2 * t2;
    return cube * x3 - kAuxQuartic * x4 - kAuxOctic * (w4 * w4) + kAuxNonic * (t4 * t4 * t);
}

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

unsigned int ClampChannel(unsigned int channel)
{
    return channel > 0 ? 1u : 0u;
}
} // namespace

Module::Module() = default;

Module::~Module()
{
    if (initialised)
        Deinitialize();
    for (int c = 0; c < scChannels; ++c)
    {
        mainCurve[c].Deinitialize();
        auxCurve[c].Deinitialize();
        highPass[c].initialised = false;
        auxLowPass[c].initialised = false;
    }
}

void Module::Initialize()
{
    const float square[scChannels] = {kMainSquareL, kMainSquareR};
    const float cube[scChannels] = {kAuxCubeL, kAuxCubeR};
    for (int c = 0; c < scChannels; ++c)
    {
        const float sq = square[c];
        mainCurve[c].SetGrid(kCurvePoints, -4.0f, 4.0f);
        mainCurve[c].FillCurve([sq](float x) { return x + sq * x * x; }, 0.0f, 0.0f);
        const float cu = cube[c];
        auxCurve[c].SetGrid(kCurvePoints, -1.0f, 1.0f);
        auxCurve[c].FillCurve([cu](float x) { return AuxCurve(x, cu); }, 0.0f, 0.0f);

        follower[c].AttackTime(0.0f);
        follower[c].HoldTime(5.0f);
        follower[c].ReleaseTime(50.0f);
        follower[c].Initialize();

        if (network[c].IsInitialized())
            network[c].Deinitialize();
        network[c].Initialize();
        networkKey[c].valid = false;
        highPass[c].initialised = true;
        auxLowPass[c].initialised = true;
    }
    initialised = true;
}

void Module::Deinitialize()
{
    for (int c = 0; c < scChannels; ++c)
    {
        mainCurve[c].Deinitialize();
        auxCurve[c].Deinitialize();
        follower[c].Deinitialize();
        network[c].Deinitialize();
        networkKey[c].valid = false;
        highPass[c].initialised = false;
        auxLowPass[c].initialised = false;
    }
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    ManageSampleRateAndOversampling();
}

void Module::ManageSampleRateAndOversampling()
{
    workingRate = sampleRate;
    for (int c = 0; c < scChannels; ++c)
        follower[c].SetSampleRate(workingRate);
    UpdateEQ(0);
    UpdateEQ(1);
    UpdateFilters();
}

void Module::SetMaxBufferSize(int frames)
{
    maxBlockSize = frames;
}

void Module::SetBandPosition(unsigned int band, unsigned int channel, float position)
{
    bandPosition[std::min(band, unsigned(scBands - 1))][ClampChannel(channel)] = position;
}

bool Module::NetworkKey::operator==(const NetworkKey& other) const
{
    // Plain comparisons: a NaN never matches, so it is always recomputed.
    if (!valid || !other.valid || rate != other.rate)
        return false;
    for (int b = 0; b < scBands; ++b)
        if (positions[b] != other.positions[b] || selectors[b] != other.selectors[b])
            return false;
    for (int i = 0; i < kScaleFactorCount; ++i)
        if (scales[i] != other.scales[i])
            return false;
    return true;
}

void Module::UpdateEQ(unsigned int channel)
{
    channel = ClampChannel(channel);
    Network& net = network[channel];
    if (!net.IsInitialized())
        return;

    NetworkKey key;
    key.valid = true;
    for (int b = 0; b < scBands; ++b)
    {
        key.positions[b] = bandPosition[b][channel];
        key.selectors[b] = bandSelector[b][channel];
    }
    std::copy(std::begin(componentScale), std::end(componentScale), key.scales);
    key.rate = workingRate;
    // The same inputs give the same matrices: nothing to redo.
    if (key == networkKey[channel])
        return;
    networkKey[channel] = key;

    ContinuousModel model;
    BuildContinuousModel(key.positions, key.selectors, key.scales, model);

    for (int r = 0; r < scNetworkStates; ++r)
    {
        for (int c = 0; c < scNetworkStates; ++c)
            net.A(r, c) = model.A[r][c];
        net.B[r] = model.B[r];
        net.C[r] = model.C[r];
    }
    net.D[0] = model.D;
    net.Bilinearize(workingRate);
}

void Module::UpdateFilters()
{
    const float fs = workingRate;

    // Cookbook high-pass at 5 Hz, Q = 0.6, numerator scaled by 1 / 1462.18.
    // Designed in double: at 5 Hz, 1 + a1 + a2 is about w0^2 (near 1e-7),
    // which single precision barely resolves beside 1; float coefficients
    // change the response below 20 Hz by up to 2 dB, differently at each rate.
    const double w0 = kHighPassW / double(fs);
    const double cs = std::cos(w0);
    const double sn = std::sin(w0);
    const double alpha = sn / 1.2;
    const double k = (1.0 + cs) * double(kFlatGainInverse);
    const double n = 1.0 / (1.0 + alpha);
    const double hb0 = 0.5 * k * n;
    const double hb1 = -(k * n);
    const double ha1 = -2.0 * cs * n;
    const double ha2 = (1.0 - alpha) * n;

    const float kk = 2.0f * fs;
    const float lb = kAuxLowPassGain * kAuxLowPassW / (kk + kAuxLowPassW);
    const float la1 = (kAuxLowPassW - kk) / (kk + kAuxLowPassW);

    for (int c = 0; c < scChannels; ++c)
    {
        highPass[c].b0 = hb0;
        highPass[c].b1 = hb1;
        highPass[c].b2 = hb0;
        highPass[c].a1 = ha1;
        highPass[c].a2 = ha2;
        auxLowPass[c].SetCoeffsZ(lb, lb, la1);
    }
}

void Module::Reset()
{
    for (int c = 0; c < scChannels; ++c)
    {
        highPass[c].s1 = 0.0;
        highPass[c].s2 = 0.0;
        // Envelopes and the auxiliary low-pass carry over a reset; a
        // non-finite one would never recover, so it restarts from rest.
        follower[c].envelope = FiniteOr(follower[c].envelope, 0.0f);
        follower[c].Reset();
        auxLowPass[c].state = FiniteOr(auxLowPass[c].state, 0.0f);
        if (network[c].IsInitialized())
            network[c].Reset();
    }
}

// One channel's tube stage with its state in locals for a block; Store
// writes the state back.
struct Module::ChannelPath
{
    HoldPeakFollower follower;
    UniformInterpCurve::View main;
    UniformInterpCurve::View aux;
    TK::Filter::FilterOrder1 auxLowPass;

    // Tube colouring: the main curve on the signal, plus high-order harmonics
    // of a copy held near a level of 0.1 by the envelope.
    inline float Tube(float x)
    {
        const float e = follower.Process(std::fabs(x));
        const float g = 0.1f / std::max(0.1f, e) + 0.02f;
        const float v = auxLowPass.Process(g * x);
        return main.GetValue(x) + aux.GetValue(v);
    }
};

Module::ChannelPath Module::Path(int channel)
{
    return ChannelPath{follower[channel], mainCurve[channel].GetView(), auxCurve[channel].GetView(),
                       auxLowPass[channel]};
}

void Module::Store(const ChannelPath& path, int channel)
{
    follower[channel].envelope = path.follower.envelope;
    follower[channel].holdCount = path.follower.holdCount;
    auxLowPass[channel].state = path.auxLowPass.state;
}

namespace
{
// The 5 Hz high-pass's coefficients and state in locals for a block.
struct HighPassStep
{
    explicit HighPassStep(const HighPass64& h) : b0(h.b0), b1(h.b1), b2(h.b2), a1(h.a1), a2(h.a2), s1(h.s1), s2(h.s2) {}
    void StoreTo(HighPass64& h) const
    {
        h.s1 = s1;
        h.s2 = s2;
    }
    inline float Step(float x)
    {
        const double u = double(x);
        const double y = b0 * u + s1;
        s1 = b1 * u - a1 * y + s2;
        s2 = b2 * u - a2 * y;
        return float(y);
    }
    double b0, b1, b2, a1, a2, s1, s2;
};
} // namespace

void Module::Process(float** channels, int frames)
{
    if (frames <= 0)
        return;
    float* l = channels[0];
    float* r = channels[1];
    // Each stage runs both channels in one loop: their recursions are
    // independent, so the processor overlaps their latencies.
    ChannelPath left = Path(0);
    ChannelPath right = Path(1);
    for (int i = 0; i < frames; ++i)
    {
        const float a = left.Tube(l[i]);
        const float b = right.Tube(r[i]);
        l[i] = a;
        r[i] = b;
    }
    Store(left, 0);
    Store(right, 1);

    HighPassStep hl(highPass[0]), hr(highPass[1]);
    for (int i = 0; i < frames; ++i)
    {
        const float a = hl.Step(l[i]);
        const float b = hr.Step(r[i]);
        l[i] = a;
        r[i] = b;
    }
    hl.StoreTo(highPass[0]);
    hr.StoreTo(highPass[1]);

    networkPair.ProcessBlock(network[0], network[1], l, r, frames);
}

void Module::Process(float* samples, int frames)
{
    if (frames <= 0)
        return;
    ChannelPath left = Path(0);
    for (int i = 0; i < frames; ++i)
        samples[i] = left.Tube(samples[i]);
    Store(left, 0);
    HighPassStep h(highPass[0]);
    for (int i = 0; i < frames; ++i)
        samples[i] = h.Step(samples[i]);
    h.StoreTo(highPass[0]);
    network[0].ProcessBlock(samples, frames);
}
} // namespace Orv::Dax::FX::Sable::Heron
