// The chain module's construction and lifecycle, the filters the working rate
// sets, and the latency compensation.

#include "chain/ChainModule.h"

#include "chain/ChainImpulseResponses.h"
#include "chain/ChainStaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orv::Dax::FX::Quellan::Chain
{
using namespace Staging;

namespace
{
// Builds the chain, carries it through its lifecycle and derives what depends on the sample rate.
// The constructor creates engines for all three flows, Initialize starts the units and sets their
// defaults, and a rate change picks the working rate, then rebuilds the responses, the filters and
// the compensation delay in that order. SetMaxBufferSize allocates the block buffers, Reset clears
// running state and Deinitialize releases the buffers. While oversampling, the working rate is
// twice the host rate.
constexpr float kPi = 3.1415927f;
} // namespace

Module::Module()
{
    for (int band = 0; band < 5; ++band)
        for (unsigned channel = 0; channel < 2; ++channel)
            heron.SetBandPosition(unsigned(band), channel, PotFromDb(eqGains[band]));
    for (int band = 0; band < 5; ++band)
        for (int c = 0; c < 2; ++c)
            heron.bandSelector[band][c] = kHeronSelectors[band];

    for (auto& engines : flowConvolution)
        for (auto& engine : engines)
            engine = std::make_unique<TK::Conv::Module>();
    // Points at the default flow's engines at once, so the pointers are not null before
    // CalculateIR has built a response.
    for (int c = 0; c < 2; ++c)
        convolution[c] = flowConvolution[std::min(flow, 2u)][c].get();

    ApplyFlowStaging();
}

Module::~Module()
{
    if (initialised)
        Deinitialize();
}

void Module::Initialize()
{
    // Indexed by channel, then by flow number, as responseTable is. The flows share one length and
    // one rate and differ in samples and gain.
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
    for (auto& engines : flowConvolution)
        for (auto& c : engines)
            c->Initialize();

    // Needed before the first rate change: CalculateIR asks oversamplers[0] for its kernel and
    // folds responses only when both report being initialised.
    for (auto& os : oversamplers)
        os.Initialize();
    replayUpsampler.Initialize();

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

    // Set last, because CalculateIR returns at once while this is false: no response is built
    // before the units, engines and response table are ready.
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
    // Hosts at 88.2 kHz or above run at their own rate even when oversampling is requested: 48000
    // gives a working rate of 96000, while 96000 stays 96000.
    oversamplingActive = oversamplingRequested && hostRate < 88200.0f;
    workingRate = oversamplingActive ? 2.0f * hostRate : hostRate;

    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->SetSampleRate(workingRate);

    heron.SetSampleRate(workingRate);
    plover.SetSampleRate(workingRate);
    wren.SetSampleRate(workingRate);
    osprey.SetSampleRate(workingRate);
    kestrel.SetSampleRate(workingRate);
    // Tern runs after the down-sampling, on host-rate blocks, so it alone gets the host rate.
    tern.SetSampleRate(hostRate);

    CalculateIR();
    UpdateFilters();
}

void Module::SetMaxBufferSize(int n)
{
    ++modeChanges;
    // Kept for later rebuilds: CalculateIR sizes new engines and folded responses from it, and
    // Process silences longer blocks.
    maxBlock = n;
    driveSmoothers[0].SetMaxBufferSize(n);
    driveSmoothers[1].SetMaxBufferSize(n);
    fadeInSmoother.SetMaxBufferSize(4 * n);

    heron.SetMaxBufferSize(4 * n);
    plover.SetMaxBufferSize(4 * n);
    wren.SetMaxBufferSize(4 * n);
    osprey.SetMaxBufferSize(4 * n);
    tern.SetMaxBufferSize(n);

    for (auto& engines : flowConvolution)
        for (auto& c : engines)
            c->SetMaxBufferSize(4 * n);

    // Leaves room beyond the 2n samples a block has while oversampling. The lower bound of 1 in
    // the allocation keeps a size of zero from giving an empty array.
    scratchLength = 4 * n;
    scratch.reset(new float[std::size_t(std::max(scratchLength, 1))]());
    for (auto& os : oversamplers)
        os.SetMaxBufferSize(n);
    replayUpsampler.SetMaxBufferSize(n);
    for (auto& flowResponses : foldedResponses)
        for (auto& folded : flowResponses)
            folded.SetMaxBufferSize(n);
    workLength = 2 * n;
    for (auto& w : work)
        w.reset(new float[std::size_t(std::max(workLength, 1))]());
}

void Module::Reset()
{
    ++modeChanges;
    for (auto* s : {&driveSmoothers[0], &driveSmoothers[1], &fadeInSmoother})
        s->Reset();

    heron.Reset();
    plover.Reset();
    wren.Reset();
    osprey.Reset();
    kestrel.Reset();
    tern.Reset();
    for (auto& engines : flowConvolution)
        for (auto& c : engines)
            c->Reset();
    for (int c = 0; c < 2; ++c)
    {
        // The engines are empty now, so the next oversampled block starts with the 2x passes. The
        // folded form takes over only once responseRun has again counted up to the response
        // length.
        foldedActive[c] = false;
        responseRun[c] = 0;
    }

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
    for (auto& engines : flowConvolution)
        for (auto& c : engines)
            c->Deinitialize();

    scratch.reset();
    scratchLength = 0;
    for (auto& line : delayLines)
        line.Free();
    for (auto& os : oversamplers)
        os.Deinitialize();
    replayUpsampler.Deinitialize();
    for (auto& flowResponses : foldedResponses)
        for (auto& folded : flowResponses)
            folded.Release();
    for (auto& history : inputHistory)
        history.Allocate(0);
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
    // The history is the up-samplers' input: cleared with theirs.
    for (auto& history : inputHistory)
        history.Clear();
    // The buffers exist only after SetMaxBufferSize, so one not yet allocated is skipped.
    for (auto& w : work)
        if (w)
            std::memset(w.get(), 0, sizeof(float) * std::size_t(workLength));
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

    // Bilinear transform of s / (s + w) with w = 2 pi, a 1 Hz high-pass. b0 and b1 cancel, so a
    // constant input settles to zero. At 96 kHz, c is 192000 and a1 about -0.999935, a pole just
    // inside the unit circle.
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
    // Bypass skips the whole working-rate section, which leaves only Tern's latency.
    if (!Bypass())
    {
        // Counted in working-rate samples, so it is halved to host samples while oversampling. A
        // 48 kHz host running at 96 kHz without zero-latency convolution gets 16 + 64 = 80, then
        // 128 + 40 = 168.
        int section = int(workingRate * 16.0f / 96000.0f) + (convZeroLatency ? 0 : 64);
        if (oversamplingActive)
            section = 128 + section / 2;
        latency += section;
    }
    return latency;
}

void Module::UpdateLatencyCompensation()
{
    // Every mode switch and rate change passes here.
    ++modeChanges;
    const int target = convZeroLatency ? gcChainLatencyTargetZeroLatencyConv : gcChainLatencyTarget;
    // Above about 274 kHz the chain's own latency passes the target: the
    // delay lines then add nothing, and GetLatency reports the real figure.
    const int d = std::clamp(target - OwnLatency(), 0, gcChainDelayLineSize - 1);
    // Both lines share one delay, so the first speaks for both. An unchanged delay leaves them
    // alone and the audio they hold goes on without a break.
    if (d != delayLines[0].delay)
        for (auto& line : delayLines)
            line.SetDelay(d);
}

int Module::GetLatency() const
{
    const int own = OwnLatency();
    // The delay is computed even while compensation is off, so it is added only when Process
    // really runs the delay lines.
    return compensateLatency ? own + delayLines[0].delay : own;
}
} // namespace Orv::Dax::FX::Quellan::Chain
