// The detector loop is also compiled for processors with fused multiply-add;
// there only the products written as std::fma may fuse, so that the timing
// networks and filters round as everywhere else.
#pragma GCC optimize("fp-contract=off")

#include "WrenBusCompModule.h"

#include "WrenBusCompNetworks.h"

#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/Utils.h>
#include <units/FastMath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
// End slopes of the rectifier curves beyond |x| = 1.5.
const float Module::scRatio2RectifierTableDNeg = 0.00025994438f;
const float Module::scRatio2RectifierTableDPos = -0.00025996339f;
const float Module::scRatio4RectifierTableDNeg = 0.0f;
const float Module::scRatio4RectifierTableDPos = 0.0f;
const float Module::scRatio10RectifierTableDNeg = 0.0f;
const float Module::scRatio10RectifierTableDPos = 0.0f;

using namespace Networks;

namespace
{
constexpr float kRectifierMin = -1.5f;
constexpr float kRectifierMax = 1.5f;

constexpr float kDetectorLawV = 0.122f; // detector gain = 10^(-cv / 0.122)
constexpr float kRatio0Scale = 0.66f;
constexpr float kGainLowPassHz = 1200.0f;
constexpr float kMeterLowPassHz = 20.0f;

// Potentiometer networks, volts.
inline float ThresholdVoltage(float position)
{
    return ((position * 22000.0f + 6200.0f) * 28.0f) / 29200.0f + (-14.0f);
}
inline float MakeUpVoltage(float position)
{
    return ((position * 22000.0f + 12000.0f) * 24.0f) / 34000.0f + (-12.0f);
}
inline float DetectorFeedbackFromTerm(float thresholdTerm, float c)
{
    return ((thresholdTerm + c / 100000.0f) * (-100000.0f)) * 0.0476190485f;
}
inline float GainControl(float makeUpV, float c)
{
    return (((makeUpV / 570000.0f + c / 100000.0f) * (-100000.0f)) * 770.0f) / 2070.0f;
}

void ResetStateIfInitialised(Module::ReleaseNetwork& n)
{
    if (n.IsInitialized())
        n.ResetState();
}
void ResetStateIfInitialised(Module::AutoReleaseNetwork& n)
{
    if (n.IsInitialized())
        n.ResetState();
}

} // namespace

Module::Module()
{
    makeUpL.target = 0.25f;
    makeUpR.target = 0.25f;
}

Module::~Module()
{
    if (initialised)
        Deinitialize();
}

void Module::Initialize()
{
    releaseL.Initialize();
    releaseR.Initialize();
    autoReleaseNetworkL.Initialize();
    autoReleaseNetworkR.Initialize();
    // Each smoother runs on a one-value ramp; a Deinitialize freed it.
    for (ParameterSmoother* s : {&makeUpL, &makeUpR})
    {
        s->SetMaxBufferSize(1);
        s->initialised = true;
    }

    BuildDiodeCurves();

    ratio2Curve.SetGrid(scRectifierTableSize, kRectifierMin, kRectifierMax);
    ratio2Curve.FillTable(scRatio2RectifierTable, scRatio2RectifierTableDNeg, scRatio2RectifierTableDPos);
    ratio4Curve.SetGrid(scRectifierTableSize, kRectifierMin, kRectifierMax);
    ratio4Curve.FillTable(scRatio4RectifierTable, scRatio4RectifierTableDNeg, scRatio4RectifierTableDPos);
    ratio10Curve.SetGrid(scRectifierTableSize, kRectifierMin, kRectifierMax);
    ratio10Curve.FillTable(scRatio10RectifierTable, scRatio10RectifierTableDNeg, scRatio10RectifierTableDPos);
    ratio2Lines.Build(ratio2Curve);
    ratio4Lines.Build(ratio4Curve);
    ratio10Lines.Build(ratio10Curve);
    initialised = true;
}

void Module::Deinitialize()
{
    releaseL.Deinitialize();
    releaseR.Deinitialize();
    autoReleaseNetworkL.Deinitialize();
    autoReleaseNetworkR.Deinitialize();
    for (Curve* c : {&releaseCurveL, &releaseCurveR, &autoReleaseCurveL, &autoReleaseCurveR})
        c->Release();
    ratio2Curve.Deinitialize();
    ratio4Curve.Deinitialize();
    ratio10Curve.Deinitialize();
    releaseGuessL = DiodeGuess();
    autoReleaseGuessL = DiodeGuess();
    makeUpL.Deinitialize();
    makeUpR.Deinitialize();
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
    UpdateChannelNetwork(0);
    UpdateChannelNetwork(1);
    UpdateStaticFilters();
    UpdateInputHighPass(inputHighPassL, inputHighPassHzL);
    UpdateInputHighPass(inputHighPassR, inputHighPassHzR);
    makeUpL.SetSampleRate(workingRate);
    makeUpR.SetSampleRate(workingRate);
}

void Module::SetMaxBufferSize(int frames)
{
    maxBlockSize = frames;
}

void Module::Reset()
{
    ResetStateIfInitialised(releaseL);
    ResetStateIfInitialised(releaseR);
    ResetStateIfInitialised(autoReleaseNetworkL);
    ResetStateIfInitialised(autoReleaseNetworkR);
    inputHighPassL.state = 0.0f;
    inputHighPassR.state = 0.0f;
    makeUpL.Reset();
    makeUpR.Reset();
    // These carry over a reset; a non-finite one would never recover, so it
    // restarts from its construction value.
    detectorFeedbackL = TK::Utils::FiniteOr(detectorFeedbackL, 0.0f);
    detectorFeedbackR = TK::Utils::FiniteOr(detectorFeedbackR, 0.0f);
    for (TK::Filter::FilterOrder1* f : {&gainLowPassL, &gainLowPassR, &meterLowPassL, &meterLowPassR})
        f->state = TK::Utils::FiniteOr(f->state, 0.0f);
    gainReductionL.store(TK::Utils::FiniteOr(gainReductionL.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
    gainReductionR.store(TK::Utils::FiniteOr(gainReductionR.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
}

void Module::UpdateStaticFilters()
{
    float b[2];
    float a1 = 0.0f;
    TK::Filter::MakeFirstOrderLowPass(b, a1, 1.0f, kGainLowPassHz, workingRate);
    gainLowPassL.SetCoeffsZ(b, a1);
    gainLowPassR.SetCoeffsZ(b, a1);
    TK::Filter::MakeFirstOrderLowPass(b, a1, 1.0f, kMeterLowPassHz, workingRate);
    meterLowPassL.SetCoeffsZ(b, a1);
    meterLowPassR.SetCoeffsZ(b, a1);
}

void Module::UpdateInputHighPass(TK::Filter::FilterOrder1& filter, float frequencyHz)
{
    // Without a rate the rule has no meaning (0 / 0 at 0 Hz); SetSampleRate
    // designs the filter from the stored frequency.
    if (!(workingRate > 0.0f))
        return;
    float b[2];
    float a1 = 0.0f;
    TK::Filter::MakeFirstOrderHighPass(b, a1, 1.0f, frequencyHz, workingRate);
    filter.SetCoeffsZ(b, a1);
}

void Module::SetThreshold(float threshold)
{
    const float position = ((20.0f + threshold) / -40.0f) + 1.0f;
    thresholdPositionL = position;
    thresholdPositionR = position;
}

void Module::SetMakeUp(float makeUp)
{
    const float target = (5.0f + makeUp) / 20.0f;
    makeUpL.SetTarget(target);
    makeUpR.SetTarget(target);
}

void Module::SetAttack(int channel, int index)
{
    (channel > 0 ? attackIndexR : attackIndexL) = std::clamp(index, 0, scAttackCount - 1);
    UpdateChannelNetwork(channel);
}

void Module::SetRelease(int channel, int index, bool autoRelease)
{
    (channel > 0 ? releaseIndexR : releaseIndexL) = std::clamp(index, 0, scReleaseCount - 1);
    (channel > 0 ? autoReleaseR : autoReleaseL) = autoRelease;
    UpdateChannelNetwork(channel);
}

void Module::SetRatio(int channel, int index)
{
    (channel > 0 ? ratioIndexR : ratioIndexL) = std::clamp(index, 0, scRatioCount - 1);
}

void Module::SetInputHighPass(int channel, float frequencyHz)
{
    if (channel > 0)
    {
        inputHighPassHzR = frequencyHz;
        UpdateInputHighPass(inputHighPassR, frequencyHz);
    }
    else
    {
        inputHighPassHzL = frequencyHz;
        UpdateInputHighPass(inputHighPassL, frequencyHz);
    }
}

const UniformInterpCurve& Module::RectifierCurve(int ratioIndex) const
{
    // Ratio indices 0 and 1 share the ratio 2 curve; 0 scales the result.
    if (ratioIndex >= 3)
        return ratio10Curve;
    if (ratioIndex == 2)
        return ratio4Curve;
    return ratio2Curve;
}

const RectifierLines& Module::RectifierLinesFor(int ratioIndex) const
{
    if (ratioIndex >= 3)
        return ratio10Lines;
    if (ratioIndex == 2)
        return ratio4Lines;
    return ratio2Lines;
}

namespace
{
using Section1 = TK::Filter::Order1Locals;

// The make-up smoother stepped one sample at a time in locals, as its
// Process(1) does; Store leaves it as the last Process(1) would.
struct MakeUpRamp
{
    explicit MakeUpRamp(const ParameterSmoother& s) : lowpass(s.lowpass), target(s.target), last(s.ramp[0]) {}
    void StoreTo(ParameterSmoother& s) const
    {
        lowpass.StoreTo(s.lowpass);
        s.ramp[0] = last;
        s.rampLength = 1;
    }
    inline float Step() { return last = lowpass.Step(target); }
    Section1 lowpass;
    float target;
    float last;
};

// Only after a Deinitialize has freed the ramp.
bool Unusable(const ParameterSmoother& s)
{
    return !s.ramp || s.rampCapacity < s.maxBlock;
}

// Frames per pass: the detector's output waits on the stack for the gain
// control's passes.
constexpr int kChunk = 256;

// The detector gain 10^(-cv / 0.122) as 2^(z / 32) with z = cv kExponentPerVolt.
constexpr double kExponentPerVolt = -32.0 * FastMath::Detail::kLog2Of10 / double(kDetectorLawV);
// Inside this the table-driven 2^(z / 32) holds; outside, the general 10^x.
constexpr double kExponentLimit = 4000.0;

// Everything the block loop reads of the unit, in locals.
struct BlockSetup
{
    const RectifierLines* rectifierL;
    const RectifierLines* rectifierR;
    const DiodeGuess* diodeGuess;
    float ratioScale;
    // The detector feedback is this linear function of the capacitor
    // voltage (the circuit's sum of currents into 100 kohm, times 1 / 21).
    float feedbackAtZero;
    float thresholdTerm;
};

constexpr float kFeedbackPerVolt = -0.0476190485f;

// The detector gain 2^(z / 32), z = cv kExponentPerVolt, as FastMath's
// table-driven exponential: the rounded exponent with its table value, kept
// while the exponent rounds the same, scales the polynomial's coefficients,
// and the remainder comes from the control voltage in one multiply-add.
template <bool Fma>
struct DetectorExp
{
    static constexpr double kShift = FastMath::Detail::kShift;

    static inline double Rounded(double z) { return (z + kShift) - kShift; }

    explicit DetectorExp(double z)
    {
        namespace D = FastMath::Detail;
        double shifted = z + kShift;
        std::uint64_t ki;
        std::memcpy(&ki, &shifted, sizeof ki);
        rounded = shifted - kShift;
        scale = D::TableScale(ki);
        scaled1 = scale * D::kC1;
        scaled2 = scale * D::kC2;
        scaled3 = scale * D::kC3;
    }

    inline double operator()(double cv) const
    {
        const double r = MulAdd<Fma>(cv, kExponentPerVolt, -rounded);
        const double r2 = r * r;
        return MulAdd<Fma>(MulAdd<Fma>(scaled3, r, scaled2), r2, MulAdd<Fma>(scaled1, r, scale));
    }

    double rounded, scale, scaled1, scaled2, scaled3;
};

inline bool InTableRange(double z)
{
    return z > -kExponentLimit && z < kExponentLimit;
}

// Channels 1 or 2; the detector runs on both channels' rectifiers, the left
// channel's timing network drives both gains. Writes each frame's timing
// capacitor voltage times the ratio's scale to scaled[0 .. frames).
//
// The feedback loop (control voltage, gain, rectifier, diode, next control
// voltage) is one chain of dependent operations per sample. Its table reads
// are guessed from the previous samples, since gain and state move little
// from one sample to the next: the exponential's rounded exponent and both
// rectifier segments from the previous gain, the diode segment from the
// voltage the previous gain and the previous sample's prediction would
// give. With the lines known, the chain is a few multiply-adds: the
// rectifier line is pre-multiplied by the input, the diode line evaluated
// at the prediction, the control voltage taken from the diode current. The
// guesses are checked off the chain; a sample with a wrong one is computed
// again with the segments searched, in the same arithmetic, so the result
// does not depend on the guesses.
template <int N, int Channels, bool Fma>
[[gnu::always_inline]] inline void DetectorPass(const BlockSetup& setup, NetworkBlock<N>& network,
                                                Section1 (&highPass)[2], float& cvL, float& cvR,
                                                const float* const* channels, int frames, float* scaled)
{
    const float* left = channels[0];
    const float* right = channels[Channels - 1];
    const DiodeGuess& diode = *setup.diodeGuess;
    const RectifierLines& linesL = *setup.rectifierL;
    const RectifierLines& linesR = *setup.rectifierR;
    const float feedbackPerAmp = network.CurrentToVoltage() * kFeedbackPerVolt;

    DetectorExp<Fma> exponential(0.0);
    // The lambdas are inlined, so that the loop's state stays in registers;
    // the attribute goes in GNU form, since [[gnu::always_inline]] in this
    // place applies to the lambda's type and is ignored.
    // The gain for cv with the exponent rounded afresh (kept in e).
    const auto searchedGain = [](float cv, DetectorExp<Fma>& e) __attribute__((always_inline)) {
        const double z = double(cv) * kExponentPerVolt;
        if (!InTableRange(z))
            return double(FastMath::Pow10(-cv / kDetectorLawV));
        e = DetectorExp<Fma>(z);
        return e(double(cv));
    };
    // The sample with every segment searched; returns the gain it used.
    const auto searchedSample = [&](double hL, double hR, float& c) __attribute__((always_inline)) {
        const double gainL = searchedGain(cvL, exponential);
        const int k = linesL.Segment(MulAdd<Fma>(gainL, hL * linesL.scale, linesL.offset));
        double u = MulAdd<Fma>(gainL, hL * linesL.slope[k], linesL.intercept[k]);
        if constexpr (Channels == 2)
        {
            // Linked: the two feedback values agree after the first sample.
            DetectorExp<Fma> own(0.0);
            const double gainR = cvR == cvL ? gainL : searchedGain(cvR, own);
            const int k = linesR.Segment(MulAdd<Fma>(gainR, hR * linesR.scale, linesR.offset));
            const double r = MulAdd<Fma>(gainR, hR * linesR.slope[k], linesR.intercept[k]);
            // The curves fall with level, so the louder channel drives.
            u = r < u ? r : u;
        }
        const auto prediction = network.Predict();
        const float input = float(u);
        const float p = prediction.predicted - input;
        const DiodeGuess::Line& line = diode.Searched(p);
        const float i = MulAdd<Fma>(-input, line.slope, MulAdd<Fma>(prediction.predicted - line.x, line.slope, line.y));
        cvL = MulAdd<Fma>(i, feedbackPerAmp, MulAdd<Fma>(prediction.predicted, kFeedbackPerVolt, setup.feedbackAtZero));
        c = network.template Finish<Fma>(prediction, input, p, i);
        return gainL;
    };
    const auto finishSample = [&](int n, float c) __attribute__((always_inline)) {
        cvR = cvL;
        scaled[n] = c * setup.ratioScale;
    };

    int n = 0;
    double previousGain = 0.0;
    if (Channels == 2 && frames > 0 && cvR != cvL)
    {
        float c;
        const double hL = double(highPass[0].Step(left[0]));
        const double hR = double(highPass[1].Step(right[0]));
        previousGain = searchedSample(hL, hR, c);
        finishSample(0, c);
        n = 1;
    }
    else
        previousGain = searchedGain(cvL, exponential);

    // Sample m's inputs and guesses, from the gain two samples before it and
    // the prediction for the sample before it: so the guesses wait for no
    // value of the sample before m, and run beside its chain. (Waiting for
    // that sample's current, to predict m's state itself, put the diode
    // segment's search on the loop's longest path: slower, though it guesses
    // better.)
    struct Guess
    {
        double hL, hR, hScaledL, hScaledR;
        int segmentL, segmentR;
        double slopeL, interceptL, slopeR, interceptR; // the rectifier lines times the inputs
        const DiodeGuess::Line* line;
    };
    const auto guessFor = [&](int m, double gain, float predicted) __attribute__((always_inline)) {
        Guess g;
        g.hL = double(highPass[0].Step(left[m]));
        g.hR = Channels == 2 ? double(highPass[1].Step(right[m])) : g.hL;
        g.hScaledL = g.hL * linesL.scale;
        g.hScaledR = g.hR * linesR.scale;
        g.segmentL = linesL.Segment(MulAdd<Fma>(gain, g.hScaledL, linesL.offset));
        g.slopeL = g.hL * linesL.slope[g.segmentL];
        g.interceptL = linesL.intercept[g.segmentL];
        double u = MulAdd<Fma>(gain, g.slopeL, g.interceptL);
        g.segmentR = g.segmentL;
        g.slopeR = g.slopeL;
        g.interceptR = g.interceptL;
        if constexpr (Channels == 2)
        {
            g.segmentR = linesR.Segment(MulAdd<Fma>(gain, g.hScaledR, linesR.offset));
            g.slopeR = g.hR * linesR.slope[g.segmentR];
            g.interceptR = linesR.intercept[g.segmentR];
            const double r = MulAdd<Fma>(gain, g.slopeR, g.interceptR);
            u = r < u ? r : u;
        }
        // The diode network's input at the guessing gain.
        g.line = &diode.Find(predicted - float(u));
        return g;
    };

    Guess next{};
    if (n < frames)
        next = guessFor(n, previousGain, network.Predict().predicted);
    for (; n < frames; ++n)
    {
        const Guess guess = next;
        const auto prediction = network.Predict();
        const DiodeGuess::Line& line = *guess.line;
        if (n + 1 < frames)
            next = guessFor(n + 1, previousGain, prediction.predicted);
        const float atPrediction = MulAdd<Fma>(prediction.predicted - line.x, line.slope, line.y);
        const float cvAtZeroCurrent = MulAdd<Fma>(prediction.predicted, kFeedbackPerVolt, setup.feedbackAtZero);

        // The chain.
        const double cv = double(cvL);
        const double gain = exponential(cv);
        double u = MulAdd<Fma>(gain, guess.slopeL, guess.interceptL);
        if constexpr (Channels == 2)
        {
            const double r = MulAdd<Fma>(gain, guess.slopeR, guess.interceptR);
            u = r < u ? r : u;
        }
        const float input = float(u);
        const float i = MulAdd<Fma>(-input, line.slope, atPrediction);
        const float nextCv = MulAdd<Fma>(i, feedbackPerAmp, cvAtZeroCurrent);

        // The checks.
        const double z = cv * kExponentPerVolt;
        bool guessed = InTableRange(z) & (DetectorExp<Fma>::Rounded(z) == exponential.rounded);
        guessed &= linesL.Segment(MulAdd<Fma>(gain, guess.hScaledL, linesL.offset)) == guess.segmentL;
        if constexpr (Channels == 2)
            guessed &= linesR.Segment(MulAdd<Fma>(gain, guess.hScaledR, linesR.offset)) == guess.segmentR;
        const float p = prediction.predicted - input;
        guessed &= (line.x <= p) & (p < line.xNext);

        float c;
        if (__builtin_expect(guessed, 1))
        {
            c = network.template Finish<Fma>(prediction, input, p, i);
            cvL = nextCv;
            previousGain = gain;
        }
        else
            previousGain = searchedSample(guess.hL, guess.hR, c);
        finishSample(n, c);
    }
}

inline bool SameBits(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The gain control, the meter and the gain element, which do not feed back,
// from the detector's scaled capacitor voltages: the divisions as a plain
// pass, which vectorises, then the two low-passes and the gain.
[[gnu::always_inline]] inline void ControlPass(float* const* channels, int channelCount, float* scaled,
                                               int frames, Section1& meter, Section1& gainLowPass,
                                               MakeUpRamp& makeUp, float& gr)
{
    float madeUp[kChunk];
    float metered[kChunk];
    // A smoother at its fixed point gives the same value at every step.
    Section1 trial = makeUp.lowpass;
    const float settled = trial.Step(makeUp.target);
    if (SameBits(trial.state, makeUp.lowpass.state))
    {
        makeUp.last = settled;
        for (int n = 0; n < frames; ++n)
            madeUp[n] = settled;
    }
    else
        for (int n = 0; n < frames; ++n)
            madeUp[n] = makeUp.Step();
    for (int n = 0; n < frames; ++n)
    {
        const float c = scaled[n];
        metered[n] = (c * -770.0f) / 2070.0f;
        scaled[n] = GainControl(MakeUpVoltage(madeUp[n]), c);
    }
    for (int n = 0; n < frames; ++n)
    {
        gr = meter.Step(metered[n]);
        const float gain = FastMath::Pow10(-gainLowPass.Step(scaled[n]));
        for (int c = 0; c < channelCount; ++c)
            channels[c][n] *= gain;
    }
}

template <int N, int Channels, bool Fma, class NetworkType>
[[gnu::always_inline]] inline void RunBlock(Module& unit, NetworkType& net, const BlockSetup& setup,
                                            float* const* channels, int frames)
{
    NetworkBlock<N> network(net);
    Section1 highPass[2] = {Section1(unit.inputHighPassL), Section1(unit.inputHighPassR)};
    Section1 meter(unit.meterLowPassL), gainLowPass(unit.gainLowPassL);
    MakeUpRamp makeUp(unit.makeUpL);
    float cvL = unit.detectorFeedbackL;
    float cvR = Channels == 2 ? unit.detectorFeedbackR : cvL;
    float gr = 0.0f;

    float scaled[kChunk];
    float* chunk[2];
    for (int at = 0; at < frames; at += kChunk)
    {
        const int n = std::min(kChunk, frames - at);
        for (int c = 0; c < Channels; ++c)
            chunk[c] = channels[c] + at;
        DetectorPass<N, Channels, Fma>(setup, network, highPass, cvL, cvR, chunk, n, scaled);
        ControlPass(chunk, Channels, scaled, n, meter, gainLowPass, makeUp, gr);
    }

    network.StoreTo(net);
    highPass[0].StoreTo(unit.inputHighPassL);
    if (Channels == 2)
        highPass[1].StoreTo(unit.inputHighPassR);
    meter.StoreTo(unit.meterLowPassL);
    gainLowPass.StoreTo(unit.gainLowPassL);
    makeUp.StoreTo(unit.makeUpL);
    unit.detectorFeedbackL = cvL;
    unit.gainReductionL.store(gr, std::memory_order_relaxed);
    if (Channels == 2)
    {
        unit.detectorFeedbackR = cvR;
        unit.gainReductionR.store(gr, std::memory_order_relaxed);
    }
}

template <int Channels>
void RunPortable(Module& unit, const BlockSetup& setup, float* const* channels, int frames)
{
    if (unit.autoReleaseL)
        RunBlock<2, Channels, false>(unit, unit.autoReleaseNetworkL, setup, channels, frames);
    else
        RunBlock<1, Channels, false>(unit, unit.releaseL, setup, channels, frames);
}

template <int Channels>
__attribute__((target("fma"))) void RunFma(Module& unit, const BlockSetup& setup, float* const* channels,
                                           int frames)
{
    if (unit.autoReleaseL)
        RunBlock<2, Channels, true>(unit, unit.autoReleaseNetworkL, setup, channels, frames);
    else
        RunBlock<1, Channels, true>(unit, unit.releaseL, setup, channels, frames);
}

// The fused build again with thirty-two registers: the loop's constants and
// guesses stay in registers. The same operations, so the same bits.
template <int Channels>
__attribute__((target("avx512f,avx512vl,fma"))) void RunAvx512(Module& unit, const BlockSetup& setup,
                                                              float* const* channels, int frames)
{
    if (unit.autoReleaseL)
        RunBlock<2, Channels, true>(unit, unit.autoReleaseNetworkL, setup, channels, frames);
    else
        RunBlock<1, Channels, true>(unit, unit.releaseL, setup, channels, frames);
}

template <int Channels>
void Run(Module& unit, const BlockSetup& setup, float* const* channels, int frames)
{
    // Fused multiply-adds where the processor has them; the portable loop
    // is the same arithmetic to rounding.
    if (TK::Cpu::Has(TK::Cpu::Level::Avx512))
        RunAvx512<Channels>(unit, setup, channels, frames);
    else if (TK::Cpu::Has(TK::Cpu::Level::Avx2))
        RunFma<Channels>(unit, setup, channels, frames);
    else
        RunPortable<Channels>(unit, setup, channels, frames);
}
} // namespace

void Module::ProcessInternal(float** channels, int frames)
{
    if (frames <= 0 || Unusable(makeUpL) || !releaseGuessL.Ready() || !autoReleaseGuessL.Ready())
        return;
    const int ratioL = std::clamp(ratioIndexL, 0, scRatioCount - 1);
    const BlockSetup setup{&RectifierLinesFor(ratioL), &RectifierLinesFor(std::clamp(ratioIndexR, 0, scRatioCount - 1)),
                           autoReleaseL ? &autoReleaseGuessL : &releaseGuessL, ratioL == 0 ? kRatio0Scale : 1.0f,
                           DetectorFeedbackFromTerm(ThresholdVoltage(thresholdPositionL) / 360000.0f, 0.0f), ThresholdVoltage(thresholdPositionL) / 360000.0f};
    Run<2>(*this, setup, channels, frames);
}

void Module::ProcessInternal(float* samples, int frames)
{
    if (frames <= 0 || Unusable(makeUpL) || !releaseGuessL.Ready() || !autoReleaseGuessL.Ready())
        return;
    const int ratio = std::clamp(ratioIndexL, 0, scRatioCount - 1);
    const RectifierLines* lines = &RectifierLinesFor(ratio);
    const BlockSetup setup{lines, lines, autoReleaseL ? &autoReleaseGuessL : &releaseGuessL,
                           ratio == 0 ? kRatio0Scale : 1.0f,
                           DetectorFeedbackFromTerm(ThresholdVoltage(thresholdPositionL) / 360000.0f, 0.0f), ThresholdVoltage(thresholdPositionL) / 360000.0f};
    float* channels[1] = {samples};
    Run<1>(*this, setup, channels, frames);
}
} // namespace Orv::Dax::FX::Sable::WrenBusComp
