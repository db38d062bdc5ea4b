#include "chain/ChainModule.h"

#include "chain/ChainImpulseResponses.h"

#include <toolkit/ResamplerOneShotHQ.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orv::Dax::FX::Quellan::Chain
{
// RMS points of the needle law: silence, then -30 dB to -7 dB, then 0 dB.
const float gcMeterVolt[16] = {0.0f,        0.0316227749f, 0.1f,         0.14125374f,  0.158489317f, 0.177827939f,
                               0.199526235f, 0.223872095f, 0.251188636f, 0.281838298f, 0.316227764f, 0.334965438f,
                               0.354813367f, 0.398107171f, 0.446683586f, 1.0f};
// Needle angles at those points; the scale ends slightly past 90 degrees at
// -7 dB and settles back to 90 at full scale.
const float gcDegR[16] = {0.0f,  0.0f,  5.0f,  12.5f, 17.0f, 21.5f,  26.75f, 32.5f,
                          44.5f, 55.75f, 65.0f, 70.0f, 74.75f, 83.25f, 91.0f,  90.0f};

namespace
{
constexpr float kPi = 3.1415927f;

struct FlowStaging
{
    float responseGain;
    float preGain;
    float heron2OspreyGain;
    float osprey2PloverGain;
    float shaperCoefficient;
};

// Per flow: response gain, then the factors that stage the set gains.
constexpr FlowStaging kStaging[3] = {
    {1.0964782f, 0.7943282f, 0.25118864f, 4.6238103f, 0.01f},    // Osprey: +0.8, -2, -12, +13.3 dB
    {1.1481537f, 1.9952624f, 1.0f, 0.5011872f, 0.0454464443f},   // Kestrel: +1.2, +6, 0, -6 dB
    {1.0839269f, 3.981072f, 1.0f, 0.25118864f, 0.0149623547f},   // none: +0.7, +12, 0, -12 dB
};

// Band frequency selectors of the equaliser, fixed for the chain's life.
constexpr int kHeronSelectors[5] = {2, 1, 2, 0, 2};

// A gain of 0 would read inf dB; 1e-6 (-120 dB) is far past any meter scale.
constexpr float kSmallestGain = 1e-6f;

inline float PotFromDb(float dB)
{
    return powf((dB + 34.0f) / 68.0f, 1.28f);
}

inline void Scale(float* x, int n, float g)
{
    for (int i = 0; i < n; i += 4)
    {
        x[i] *= g;
        x[i + 1] *= g;
        x[i + 2] *= g;
        x[i + 3] *= g;
    }
}

inline void ScaleByRamp(float* x, const float* ramp, int n)
{
    for (int i = 0; i < n; i += 4)
    {
        x[i] *= ramp[i];
        x[i + 1] *= ramp[i + 1];
        x[i + 2] *= ramp[i + 2];
        x[i + 3] *= ramp[i + 3];
    }
}

// The meter low-pass as a state-space step over four samples at once, in
// double. Only its last output of a block is read, so the recursion may be
// regrouped: the same filter, rounded differently, with a quarter of the
// serial latency of stepping sample by sample.
struct MeterStepper
{
    explicit MeterStepper(const TK::Filter::FilterOrder2& f)
    {
        // State (z1, z2): s' = A s + B u, A = [-a1 1; -a2 0].
        const double a1 = f.a1, a2 = f.a2, b0 = f.b0;
        const double A[2][2] = {{-a1, 1.0}, {-a2, 0.0}};
        double power[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
        double column[2] = {double(f.b1) - a1 * b0, double(f.b2) - a2 * b0};
        // Input k of four enters as A^(3-k) B.
        for (int k = 3; k >= 0; --k)
        {
            weight[0][k] = column[0];
            weight[1][k] = column[1];
            const double c0 = A[0][0] * column[0] + A[0][1] * column[1];
            const double c1 = A[1][0] * column[0] + A[1][1] * column[1];
            column[0] = c0;
            column[1] = c1;
        }
        for (int k = 0; k < 4; ++k)
        {
            double next[2][2];
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    next[r][c] = A[r][0] * power[0][c] + A[r][1] * power[1][c];
            std::memcpy(power, next, sizeof power);
        }
        std::memcpy(a4, power, sizeof a4);
        z1 = f.z1;
        z2 = f.z2;
    }

    inline void Step4(const float* x)
    {
        double u[4];
        for (int k = 0; k < 4; ++k)
            u[k] = double(x[k] * x[k]);
        const double v1 = (weight[0][0] * u[0] + weight[0][1] * u[1]) + (weight[0][2] * u[2] + weight[0][3] * u[3]);
        const double v2 = (weight[1][0] * u[0] + weight[1][1] * u[1]) + (weight[1][2] * u[2] + weight[1][3] * u[3]);
        const double n1 = a4[0][0] * z1 + a4[0][1] * z2 + v1;
        const double n2 = a4[1][0] * z1 + a4[1][1] * z2 + v2;
        z1 = n1;
        z2 = n2;
    }

    // The last up to four samples stepped one by one, for the output.
    float Finish(TK::Filter::FilterOrder2& f, const float* x, int count) const
    {
        f.z1 = float(z1);
        f.z2 = float(z2);
        float y = 0.0f;
        for (int i = 0; i < count; ++i)
            y = f.Process(x[i] * x[i]);
        return y;
    }

    double weight[2][4];
    double a4[2][2];
    double z1, z2;
};

// Feeds x^2 through a meter low-pass and returns its last output.
inline float MeterBlock(TK::Filter::FilterOrder2& f, const float* x, int n)
{
    if (n <= 0)
        return 0.0f;
    MeterStepper s(f);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
        s.Step4(x + i);
    return s.Finish(f, x + head, n - head);
}

// Both channels' meters in one loop: the two recursions are independent, so
// their latencies overlap.
inline void MeterBlock(TK::Filter::FilterOrder2& fl, TK::Filter::FilterOrder2& fr, const float* l, const float* r,
                       int n, float& yl, float& yr)
{
    if (n <= 0)
    {
        yl = yr = 0.0f;
        return;
    }
    MeterStepper sl(fl), sr(fr);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
    {
        sl.Step4(l + i);
        sr.Step4(r + i);
    }
    yl = sl.Finish(fl, l + head, n - head);
    yr = sr.Finish(fr, r + head, n - head);
}

inline void BiquadBlock(TK::Filter::FilterOrder2& f, float* x, int n)
{
    TK::Filter::Order2Locals s(f);
    for (int i = 0; i < n; ++i)
        x[i] = s.Step(x[i]);
    s.StoreTo(f);
}

// Two sections in series on each of two channels.
inline void BiquadPairBlock(TK::Filter::FilterOrder2 (&f)[4], float* l, float* r, int n)
{
    TK::Filter::Order2Locals l1(f[0]), r1(f[1]), l2(f[2]), r2(f[3]);
    for (int i = 0; i < n; ++i)
    {
        const float a = l2.Step(l1.Step(l[i]));
        const float b = r2.Step(r1.Step(r[i]));
        l[i] = a;
        r[i] = b;
    }
    l1.StoreTo(f[0]);
    r1.StoreTo(f[1]);
    l2.StoreTo(f[2]);
    r2.StoreTo(f[3]);
}

inline void ShapeBlock(DCBlocker& dc, float* x, int n, float k)
{
    DCBlocker local = dc;
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        x[i] = local.Process(v + k * v * v);
    }
    dc.state = local.state;
}

inline void ShapeBlock(DCBlocker (&dc)[2], float* l, float* r, int n, float k)
{
    DCBlocker dl = dc[0], dr = dc[1];
    for (int i = 0; i < n; ++i)
    {
        const float a = l[i];
        const float b = r[i];
        l[i] = dl.Process(a + k * a * a);
        r[i] = dr.Process(b + k * b * b);
    }
    dc[0].state = dl.state;
    dc[1].state = dr.state;
}

inline void ClampBlock(float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        x[i] = v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v);
    }
}

// Rectangular value in [-level, level) from the low 30 bits of the state.
inline float DitherValue(std::int32_t r)
{
    const std::uint32_t q = std::uint32_t(r) & 0x3FFFFFFFu;
    return (float(q) * 1.86264515e-9f - 1.0f) * gcDitherNoiseLevel; // 2^-29
}

// A smoother's ramp for n samples, or nullptr when the block is longer than
// its capacity (the caller silences what it scales).
inline const float* Ramp(Sable::ParameterSmoother& s, int n)
{
    s.Process(n);
    return s.rampLength == n ? s.ramp.get() : nullptr;
}
} // namespace

float MeterNeedle(float meanSquare)
{
    float r = std::sqrt(meanSquare);
    if (!(r >= gcMeterVolt[0])) // NaN from a negative mean square
        return 0.0f;
    r = std::min(r, gcMeterVolt[15]);
    for (int i = 0; i < 15; ++i)
        if (r <= gcMeterVolt[i + 1])
            return gcDegR[i] + (r - gcMeterVolt[i]) * (gcDegR[i + 1] - gcDegR[i]) / (gcMeterVolt[i + 1] - gcMeterVolt[i]);
    return 0.0f;
}

float GainReductionDb(float gain)
{
    if (!(gain > kSmallestGain))
        gain = kSmallestGain;
    return std::max(0.0f, -20.0f * std::log10(gain));
}

Module::Module()
{
    for (int band = 0; band < 5; ++band)
        for (unsigned channel = 0; channel < 2; ++channel)
            heron.SetBandPosition(unsigned(band), channel, PotFromDb(eqGains[band]));
    for (int band = 0; band < 5; ++band)
        for (int c = 0; c < 2; ++c)
            heron.bandSelector[band][c] = kHeronSelectors[band];

    for (int i = 0; i < 2; ++i)
        convolution[i] = std::make_unique<TK::Conv::Module>();

    ApplyFlowStaging();
}

Module::~Module()
{
    if (initialised)
        Deinitialize();
}

void Module::ApplyFlowStaging()
{
    const FlowStaging& s = kStaging[std::min(flow, 2u)];
    effectivePreGain = preGain * s.preGain;
    effectiveHeron2OspreyGain = heron2OspreyGain * s.heron2OspreyGain;
    effectiveOsprey2PloverGain = osprey2PloverGain * s.osprey2PloverGain;
    shaperCoefficient = s.shaperCoefficient;
}

void Module::Initialize()
{
    const float* stored[2][3] = {{gcOspreyChainIR_L, gcKestrelChainIR_L, gcChainIR_L},
                                 {gcOspreyChainIR_R, gcKestrelChainIR_R, gcChainIR_R}};
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 3; ++f)
            responseTable[c][f] = {stored[c][f], gcChainIRLength, gcChainIRRate, kStaging[f].responseGain};

    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->initialised = true;

    heron.Initialize();
    plover.Initialize();
    wren.Initialize();
    osprey.Initialize();
    kestrel.Initialize();
    tern.Initialize();
    for (auto& c : convolution)
        c->Initialize();

    for (auto& os : oversamplers)
        os.Initialize();

    for (auto& line : delayLines)
        line.Allocate(gcChainDelayLineSize);

    // Unit defaults, through the same fields the setters write.
    OspreyTimeConstant(0);
    OspreyInput(-3.0f);
    OspreyOutput(-5.7f);
    OspreyThreshold(3.6f);
    for (int c = 0; c < 2; ++c)
    {
        wren.SetAttack(c, 5);
        wren.SetRelease(c, 0, false);
        wren.SetRatio(c, 1);
    }
    RobinThreshold(9.6f);
    RobinMakeUp(4.35f);
    // The detector's input high-pass at 1 Hz: it only keeps DC out.
    wren.SetInputHighPass(0, 1.0f);
    wren.SetInputHighPass(1, 1.0f);
    PloverThreshold(-12.8f);

    initialised = true;
}

void Module::SetSampleRate(float rate)
{
    hostRate = rate;
    ManageSampleRateAndOversampling();
    UpdateLatencyCompensation();
}

void Module::ManageSampleRateAndOversampling()
{
    oversamplingActive = oversamplingRequested && hostRate < 88200.0f;
    workingRate = oversamplingActive ? 2.0f * hostRate : hostRate;

    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->SetSampleRate(workingRate);

    heron.SetSampleRate(workingRate);
    plover.SetSampleRate(workingRate);
    wren.SetSampleRate(workingRate);
    osprey.SetSampleRate(workingRate);
    kestrel.SetSampleRate(workingRate);
    tern.SetSampleRate(hostRate);

    CalculateIR();
    UpdateFilters();
}

void Module::SetMaxBufferSize(int n)
{
    maxBlock = n;
    driveSmoothers[0].SetMaxBufferSize(n);
    driveSmoothers[1].SetMaxBufferSize(n);
    fadeInSmoother.SetMaxBufferSize(4 * n);

    heron.SetMaxBufferSize(4 * n);
    plover.SetMaxBufferSize(4 * n);
    wren.SetMaxBufferSize(4 * n);
    osprey.SetMaxBufferSize(4 * n);
    tern.SetMaxBufferSize(n);

    for (auto& c : convolution)
        c->SetMaxBufferSize(4 * n);

    scratchLength = 4 * n;
    scratch.reset(new float[std::size_t(std::max(scratchLength, 1))]());
    for (auto& os : oversamplers)
        os.SetMaxBufferSize(n);
    workLength = 2 * n;
    for (auto& w : work)
        w.reset(new float[std::size_t(std::max(workLength, 1))]());
}

void Module::Reset()
{
    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->Reset();

    heron.Reset();
    plover.Reset();
    wren.Reset();
    osprey.Reset();
    kestrel.Reset();
    tern.Reset();
    for (auto& c : convolution)
        c->Reset();

    for (auto& f : bassPushFilters)
        f.Reset();
    for (auto& f : meterFilters)
        f.Reset();
    for (auto& dc : dcBlockers)
        dc.state = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        inputMeanSquare[c].store(0.0f, std::memory_order_relaxed);
        outputMeanSquare[c].store(0.0f, std::memory_order_relaxed);
    }

    ClearOversamplers();
    RestartDelayLines();
}

void Module::Deinitialize()
{
    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->Deinitialize();

    heron.Deinitialize();
    plover.Deinitialize();
    wren.Deinitialize();
    osprey.Deinitialize();
    kestrel.Deinitialize();
    tern.Deinitialize();
    for (auto& c : convolution)
        c->Deinitialize();

    scratch.reset();
    scratchLength = 0;
    for (auto& line : delayLines)
        line.Free();
    for (auto& os : oversamplers)
        os.Deinitialize();
    for (auto& w : work)
        w.reset();
    workLength = 0;
    initialised = false;
}

void Module::RestartDelayLines()
{
    for (auto& line : delayLines)
        line.Restart();
}

void Module::ClearOversamplers()
{
    for (auto& os : oversamplers)
        os.Reset();
    for (auto& w : work)
        if (w)
            std::memset(w.get(), 0, sizeof(float) * std::size_t(workLength));
}

void Module::CalculateIR()
{
    if (!initialised || !(workingRate > 0.0f))
        return;

    const int f = int(std::min(flow, 2u));
    for (int c = 0; c < 2; ++c)
    {
        const ResponseRecord& record = responseTable[c][f];
        std::unique_ptr<TK::Conv::IR> ir;
        if (record.rate != workingRate)
        {
            const int n = int(workingRate * float(record.length) / record.rate);
            std::unique_ptr<float[]> converted(new float[std::size_t(n)]());
            TK::ResamplerOneShotHQ resampler;
            resampler.Initialize(record.rate, workingRate, record.length, 128, 16);
            resampler.Resample(record.samples, record.length, converted.get(), n);
            ir = std::make_unique<TK::Conv::IR>(converted.get(), n, convZeroLatency, n < 65 ? 16 : 64);
            responseLength = n;
        }
        else
        {
            ir = std::make_unique<TK::Conv::IR>(record.samples, record.length, convZeroLatency, 64);
            responseLength = record.length;
        }

        // A fresh engine: the new response starts from silence.
        convolution[c]->Deinitialize();
        convolution[c] = std::make_unique<TK::Conv::Module>();
        convolution[c]->Initialize();
        convolution[c]->SetMaxBufferSize(2 * maxBlock);
        convolution[c]->SetIR(ir.get());
        responses[c] = std::move(ir);
    }
}

void Module::UpdateFilters()
{
    if (!(workingRate > 0.0f))
        return;

    float b[3], a[2];
    TK::Filter::MakeRBJPeaking(b, a, 1.0f, -0.5f, 35.0f, 0.7f, workingRate);
    bassPushFilters[0].SetCoeffsZ(b, a);
    bassPushFilters[1].SetCoeffsZ(b, a);
    TK::Filter::MakeRBJPeaking(b, a, 1.0f, 0.5f, 40.0f, 0.7f, workingRate);
    bassPushFilters[2].SetCoeffsZ(b, a);
    bassPushFilters[3].SetCoeffsZ(b, a);

    // 20 Hz RBJ low-pass, Q 0.7, on the squared signal. At this low corner
    // 1 + a1 + a2 is tiny and the float rounding of a1 and a2 alone moves the
    // DC gain by a few per cent, so the numerator is taken from the rounded
    // denominator: b0 = b2 = (1 + a1 + a2) / 4, b1 = 2 b0, which is the
    // cookbook's (1 - cos w0) / 2 / (1 + alpha) with exactly unity DC gain.
    const float w0 = 2.0f * kPi * 20.0f / workingRate;
    const float cs = std::cos(w0);
    const float alpha = std::sin(w0) / 1.4f;
    const float norm = 1.0f / (1.0f + alpha);
    const float ma1 = -2.0f * cs * norm;
    const float ma2 = (1.0f - alpha) * norm;
    const float mb0 = float((1.0 + double(ma1) + double(ma2)) * 0.25);
    for (auto& m : meterFilters)
        m.SetCoeffsZ(mb0, 2.0f * mb0, mb0, ma1, ma2);

    const float c = 2.0f * workingRate;
    const float w = 2.0f * kPi;
    for (auto& dc : dcBlockers)
    {
        dc.b0 = c / (c + w);
        dc.b1 = -c / (c + w);
        dc.a1 = (w - c) / (c + w);
    }
}

int Module::OwnLatency() const
{
    int latency = ternOn ? tern.GetLatency() : 0;
    if (!Bypass())
    {
        int section = int(workingRate * 16.0f / 96000.0f) + (convZeroLatency ? 0 : 64);
        if (oversamplingActive)
            section = 128 + section / 2;
        latency += section;
    }
    return latency;
}

void Module::UpdateLatencyCompensation()
{
    const int target = convZeroLatency ? gcChainLatencyTargetZeroLatencyConv : gcChainLatencyTarget;
    // Above about 274 kHz the chain's own latency passes the target: the
    // delay lines then add nothing, and GetLatency reports the real figure.
    const int d = std::clamp(target - OwnLatency(), 0, gcChainDelayLineSize - 1);
    if (d != delayLines[0].delay)
        for (auto& line : delayLines)
            line.SetDelay(d);
}

int Module::GetLatency() const
{
    const int own = OwnLatency();
    return compensateLatency ? own + delayLines[0].delay : own;
}

// ---- controls -------------------------------------------------------------

void Module::InputDriveL(float dB) { driveSmoothers[0].target = TK::Utils::dB2Linear(dB); }
void Module::InputDriveR(float dB) { driveSmoothers[1].target = TK::Utils::dB2Linear(dB); }

void Module::GainPre(float dB)
{
    preGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainHeron2Osprey(float dB)
{
    heron2OspreyGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainOsprey2Plover(float dB)
{
    osprey2PloverGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainPlover2Wren(float dB) { plover2WrenGain = TK::Utils::dB2Linear(dB); }
void Module::GainWren2Tern(float dB) { wren2TernGain = TK::Utils::dB2Linear(dB); }
void Module::HeronOn(unsigned on) { heronOn = on != 0; }
void Module::PloverOn(unsigned on) { ploverOn = on != 0; }
void Module::WrenOn(unsigned on) { wrenOn = on != 0; }

void Module::TernOn(unsigned on)
{
    ternOn = on != 0;
    UpdateLatencyCompensation();
}

void Module::BassPush(unsigned on) { bassPush = on != 0; }

void Module::Bypass(bool on)
{
    bypass.store(on, std::memory_order_relaxed);
    tern.bypass = on;
    UpdateLatencyCompensation();
}

void Module::Mono(bool on) { mono = on; }
void Module::Dithering(bool on) { ditherAmount = on ? 1.0f : 0.0f; }

void Module::SetBand(int band, float dB)
{
    eqGains[band] = dB;
    const float p = PotFromDb(dB);
    heron.SetBandPosition(unsigned(band), 0, p);
    heron.UpdateEQ(0);
    heron.SetBandPosition(unsigned(band), 1, p);
    heron.UpdateEQ(1);
}

void Module::Gain60Hz(float dB) { SetBand(0, dB); }
void Module::Gain120Hz(float dB) { SetBand(1, dB); }
void Module::Gain3kHz(float dB) { SetBand(2, dB); }
void Module::Gain6kHz(float dB) { SetBand(3, dB); }
void Module::Gain10kHz(float dB) { SetBand(4, dB); }

void Module::OspreyInput(float dB)
{
    const float g = 3.16f * TK::Utils::dB2Linear(dB);
    osprey.inputGainL = g;
    osprey.inputGainR = g;
}

void Module::OspreyOutput(float dB)
{
    const float g = TK::Utils::dB2Linear(dB);
    osprey.outputGainL = osprey.outputTrimL * g;
    osprey.outputGainR = osprey.outputTrimR * g;
}

void Module::OspreyThreshold(float threshold)
{
    const float g = osprey.thresholdScale * (0.1f * threshold);
    osprey.sideChainGainL = g;
    osprey.sideChainGainR = g;
}

void Module::OspreyTimeConstant(int position)
{
    osprey.timeConstantL = position;
    osprey.SetKMethodL();
    osprey.timeConstantR = position;
    osprey.SetKMethodR();
}

void Module::PloverThreshold(float dB) { plover.SetThreshold(TK::Utils::dB2Linear(dB)); }
void Module::RobinThreshold(float threshold) { wren.SetThreshold(threshold); }
void Module::RobinMakeUp(float makeUp) { wren.SetMakeUp(makeUp); }

void Module::Flow(unsigned newFlow)
{
    flow = std::min(newFlow, 2u);
    ApplyFlowStaging();
    CalculateIR();
    UpdateLatencyCompensation();
}

void Module::ConvZeroLatency(unsigned on)
{
    convZeroLatency = on != 0;
    CalculateIR();
    UpdateLatencyCompensation();
}

void Module::Mastered4iTunes(unsigned on)
{
    tern.LimitIntersample(on != 0);
    UpdateLatencyCompensation();
}

void Module::CompensateLatency(unsigned on)
{
    compensateLatency = on != 0;
    tern.CompensateLatency(on != 0);
    UpdateLatencyCompensation();
}

void Module::Oversample(unsigned on)
{
    oversamplingRequested = on != 0;
    RestartDelayLines();
    ClearOversamplers();
    ManageSampleRateAndOversampling();
    UpdateLatencyCompensation();
}

// ---- gain reduction -------------------------------------------------------

float Module::GROsprey() const
{
    if (Bypass())
        return 0.0f;
    if (flow == gcFlowOsprey)
        return GainReductionDb(std::min(osprey.GetSmoothedGainL(), osprey.GetSmoothedGainR()));
    if (flow == gcFlowKestrel)
    {
        const float g = kestrel.compressor.GetMeterGain();
        return GainReductionDb(g * g);
    }
    return 0.0f;
}

float Module::GRPloverPeak() const
{
    if (Bypass())
        return 0.0f;
    const float gr = plover.GetPeakGainReduction();
    return std::max(0.0f, TK::Utils::FiniteOr(gr, 0.0f));
}

float Module::GRBusComp() const
{
    if (Bypass())
        return 0.0f;
    const float gr = 20.0f * std::max({0.0f, wren.GetGainReduction(0), wren.GetGainReduction(1)});
    return TK::Utils::FiniteOr(gr, 0.0f);
}

// ---- processing -----------------------------------------------------------

void Module::Process(float const** in, float** out, int n)
{
    for (int c = 0; c < 2; ++c)
        if (in[c] != out[c])
            std::memcpy(out[c], in[c], sizeof(float) * std::size_t(std::max(n, 0)));
    Process(out, n);
}

void Module::Process(float const* in, float* out, int n)
{
    if (in != out)
        std::memcpy(out, in, sizeof(float) * std::size_t(std::max(n, 0)));
    Process(out, n);
}

void Module::Process(float** ch, int n)
{
    if (n <= 0)
        return;
    if (n > maxBlock)
    {
        // Longer than every buffer of the chain and its units: the drive
        // ramps could not cover it either, so the block is silenced whole.
        std::memset(ch[0], 0, sizeof(float) * std::size_t(n));
        std::memset(ch[1], 0, sizeof(float) * std::size_t(n));
        return;
    }

    float msl, msr;
    MeterBlock(meterFilters[0], meterFilters[1], ch[0], ch[1], n, msl, msr);
    inputMeanSquare[0].store(msl, std::memory_order_relaxed);
    inputMeanSquare[1].store(msr, std::memory_order_relaxed);

    if (compensateLatency)
        for (int c = 0; c < 2; ++c)
            delayLines[c].Process(ch[c], n);

    const bool bypassed = Bypass();
    if (!bypassed)
    {
        for (int c = 0; c < 2; ++c)
        {
            if (const float* ramp = Ramp(driveSmoothers[c], n))
                ScaleByRamp(ch[c], ramp, n);
            else
                std::memset(ch[c], 0, sizeof(float) * std::size_t(n));
        }
        Scale(ch[0], n, effectivePreGain);
        Scale(ch[1], n, effectivePreGain);

        float* p[2] = {ch[0], ch[1]};
        int m = n;
        if (oversamplingActive)
        {
            for (int c = 0; c < 2; ++c)
            {
                oversamplers[c].Upsample(ch[c], work[c].get(), n);
                p[c] = work[c].get();
            }
            m = 2 * n;
        }

        const int f = int(flow);
        for (int c = 0; c < 2; ++c)
        {
            if (!responses[c])
                continue; // not prepared: no response to run
            std::memcpy(scratch.get(), p[c], sizeof(float) * std::size_t(m));
            Scale(scratch.get(), m, responseTable[c][f].gain);
            convolution[c]->Process(scratch.get(), p[c], m);
        }

        if (heronOn)
            heron.Process(p, m);
        if (bassPush)
            BiquadPairBlock(bassPushFilters, p[0], p[1], m);
        Scale(p[0], m, effectiveHeron2OspreyGain);
        Scale(p[1], m, effectiveHeron2OspreyGain);

        if (flow == gcFlowKestrel)
            kestrel.Process(p, m);
        else if (flow == gcFlowOsprey)
        {
            Scale(p[0], m, osprey.inputGainL);
            Scale(p[1], m, osprey.inputGainR);
            osprey.ProcessCore(p, m);
            Scale(p[0], m, osprey.outputGainL);
            Scale(p[1], m, osprey.outputGainR);
        }
        Scale(p[0], m, effectiveOsprey2PloverGain);
        Scale(p[1], m, effectiveOsprey2PloverGain);

        ShapeBlock(dcBlockers, p[0], p[1], m, shaperCoefficient);

        if (ploverOn)
        {
            float const* pin[2] = {p[0], p[1]};
            plover.Process(pin, p, m);
        }
        Scale(p[0], m, plover2WrenGain);
        Scale(p[1], m, plover2WrenGain);

        if (wrenOn)
            wren.ProcessInternal(p, m);
        for (int c = 0; c < 2; ++c)
        {
            Scale(p[c], m, wren2TernGain);
            softClipper.ProcessBlock(p[c], m);
        }

        if (oversamplingActive)
            for (int c = 0; c < 2; ++c)
                oversamplers[c].Downsample(work[c].get(), ch[c], n);
    }

    if (ternOn)
    {
        tern.Process(ch, n);
        ClampBlock(ch[0], n);
        ClampBlock(ch[1], n);
    }

    if (mono)
        for (int i = 0; i < n; ++i)
        {
            const float v = (ch[0][i] + ch[1][i]) * 0.5f;
            ch[0][i] = v;
            ch[1][i] = v;
        }

    MeterBlock(meterFilters[2], meterFilters[3], ch[0], ch[1], n, msl, msr);
    outputMeanSquare[0].store(msl, std::memory_order_relaxed);
    outputMeanSquare[1].store(msr, std::memory_order_relaxed);

    if (ditherAmount != 0.0f)
    {
        TK::Utils::Random r = ditherRandom;
        for (int i = 0; i < n; ++i)
        {
            ch[0][i] += DitherValue(r.Next());
            ch[1][i] += DitherValue(r.Next());
        }
        ditherRandom = r;
    }

    if (const float* ramp = Ramp(fadeInSmoother, n))
    {
        ScaleByRamp(ch[0], ramp, n);
        ScaleByRamp(ch[1], ramp, n);
    }
    else
    {
        std::memset(ch[0], 0, sizeof(float) * std::size_t(n));
        std::memset(ch[1], 0, sizeof(float) * std::size_t(n));
    }
}

void Module::Process(float* x, int n)
{
    if (n <= 0)
        return;
    if (n > maxBlock)
    {
        std::memset(x, 0, sizeof(float) * std::size_t(n));
        return;
    }

    inputMeanSquare[0].store(MeterBlock(meterFilters[0], x, n), std::memory_order_relaxed);
    if (compensateLatency)
        delayLines[0].Process(x, n);

    if (!Bypass())
    {
        if (const float* ramp = Ramp(driveSmoothers[0], n))
            ScaleByRamp(x, ramp, n);
        else
            std::memset(x, 0, sizeof(float) * std::size_t(n));
        Scale(x, n, effectivePreGain);

        float* p = x;
        int m = n;
        if (oversamplingActive)
        {
            oversamplers[0].Upsample(x, work[0].get(), n);
            p = work[0].get();
            m = 2 * n;
        }

        if (responses[0])
        {
            std::memcpy(scratch.get(), p, sizeof(float) * std::size_t(m));
            Scale(scratch.get(), m, responseTable[0][flow].gain);
            convolution[0]->Process(scratch.get(), p, m);
        }

        if (heronOn)
            heron.Process(p, m);
        if (bassPush)
        {
            BiquadBlock(bassPushFilters[0], p, m);
            BiquadBlock(bassPushFilters[2], p, m);
        }
        Scale(p, m, effectiveHeron2OspreyGain);

        if (flow == gcFlowKestrel)
            kestrel.Process(p, m);
        else if (flow == gcFlowOsprey)
        {
            Scale(p, m, osprey.inputGainL);
            osprey.ProcessCore(p, m);
            Scale(p, m, osprey.outputGainL);
        }
        Scale(p, m, effectiveOsprey2PloverGain);
        ShapeBlock(dcBlockers[0], p, m, shaperCoefficient);

        if (ploverOn)
            plover.Process(p, p, m);
        Scale(p, m, plover2WrenGain);
        if (wrenOn)
            wren.ProcessInternal(p, m);
        Scale(p, m, wren2TernGain);
        softClipper.ProcessBlock(p, m);

        if (oversamplingActive)
            oversamplers[0].Downsample(work[0].get(), x, n);
    }

    if (ternOn)
    {
        tern.Process(x, n);
        ClampBlock(x, n);
    }

    outputMeanSquare[0].store(MeterBlock(meterFilters[2], x, n), std::memory_order_relaxed);

    if (ditherAmount != 0.0f)
    {
        TK::Utils::Random r = ditherRandom;
        for (int i = 0; i < n; ++i)
            x[i] += DitherValue(r.Next());
        ditherRandom = r;
    }

    if (const float* ramp = Ramp(fadeInSmoother, n))
        ScaleByRamp(x, ramp, n);
    else
        std::memset(x, 0, sizeof(float) * std::size_t(n));
}
} // namespace Orv::Dax::FX::Quellan::Chain
