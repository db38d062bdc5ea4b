/*
 * Runs a feedback limiter: each sample is scaled by the current gain, a side-chain detector reads
 * the scaled sample, a timing network turns that into a voltage, and a curve maps the voltage to
 * the gain for the next sample. Stereo channels share one gain, taken from the mean of both
 * voltages. The scaled signal then passes a polynomial shaper, a rail clipper and a high-pass,
 * which lie outside the feedback loop. ProcessCore picks between a plain per-sample loop and the
 * ProcessIndexed versions, which put off or skip work that cannot change the result. Initialize
 * must come before SetSampleRate, because the rate change skips the networks until then.
 */
#include "OspreyModule.h"

#include "OspreyNetworks.h"
#include "OspreyVariumTable.h"

#include <toolkit/core/Utils.h>
#include <units/FastMath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUELLAN_OSPREY_SSE2 1
#endif

namespace Orv::Dax::FX::Sable::Osprey
{
using namespace Networks;

namespace
{
// Grid points of each output shaper, spread over -rail to rail.
constexpr int kShaperPoints = 10000;
// Gain law extrapolation beyond the table, dB per volt.
constexpr float kGainSlopeBelow = 0.45465547f;
constexpr float kGainSlopeAbove = 0.33482283f;

// Output-stage transfer polynomials. The curves hold only the nonlinear part;
// the linear part g passes unfiltered on the direct path.
struct OutputPolynomial
{
    // Coefficients of x to x^5, without a constant term, so zero in gives zero out; g is the slope
    // carried by the direct path.
    float p1, p2, p3, p4, p5, g;
    // Horner evaluation of the full polynomial, less g * x. For the left channel p1 - g is about
    // 0.000026, so hardly any linear signal is left in the shaper. Adding g * x back gives the
    // full polynomial again, so g here and the direct gain must stay the same number.
    float NonLinear(float x) const { return ((((p5 * x + p4) * x + p3) * x + p2) * x + p1) * x - g * x; }
};
constexpr OutputPolynomial kOutputLeft{0.187471032f,  -0.000268526055f, 4.05201827e-05f,
                                       1.20978996e-06f, 2.71187673e-07f, 0.187444583f};
constexpr OutputPolynomial kOutputRight{0.176239505f,  0.000467540434f, 6.97131181e-05f,
                                        1.37312463e-06f, 3.32483381e-07f, 0.176286951f};

// Lets Reset be called before the networks are set up: a solver that is not initialised is passed
// over.
template <typename Solver>
void ResetIfInitialised(Solver& solver)
{
    if (solver.IsInitialized())
        solver.ResetState();
}
} // namespace

// Sets up a soft clipper with a parabola A x^2 + B x + C between each Start and End. The knees are
// uneven: the upper runs from 0.92 r to 1.08 r, the lower from -0.89 r to -1.11 r. r must not be
// zero, since it ends up in the divisors of A.
RailClipper::RailClipper(float r)
{
    posRail = r;
    negRail = -r;
    lowerStart = -0.89f * r;
    upperStart = 0.92f * r;
    // Each End mirrors its Start about the rail, which is where a parabola of slope 1 at Start
    // becomes level exactly at the rail.
    lowerEnd = -2.0f * r - lowerStart;
    upperEnd = 2.0f * r - upperStart;
    // With r = 1: A = -3.125, B = 6.75, C = -2.645. At 0.92 the parabola gives 0.92 with slope 1,
    // and at 1.08 it gives 1 with slope 0, so it joins the straight line and the rail without a
    // step or a kink. Changing one coefficient alone breaks a joint.
    upperA = -0.25f / (r - upperStart);
    upperB = -2.0f * upperA * (2.0f * r - upperStart);
    upperC = upperA * upperStart * upperStart;
    // The same construction with the signs turned: for r = 1, A is about 2.273 and the curve
    // reaches -1 with slope 0 at -1.11.
    lowerA = -0.25f / (-r - lowerStart);
    lowerB = -2.0f * lowerA * (-2.0f * r - lowerStart);
    lowerC = lowerA * lowerStart * lowerStart;
}

Module::Module() : clipper(rail) {}

// Deinitialize clears the flag, so an object already shut down is not released twice.
Module::~Module()
{
    if (initialised)
        Deinitialize();
}

void Module::Initialize()
{
    InitializeNetworks();

    // The grid has to be set before the fill, which samples the function on it. Beyond the rails
    // the curve goes on with slope 0 on both sides, so the nonlinear part stops growing there.
    shaperCurveL.SetGrid(kShaperPoints, -rail, rail);
    shaperCurveL.FillCurve([](float x) { return kOutputLeft.NonLinear(x); }, 0.0f, 0.0f);
    shaperCurveR.SetGrid(kShaperPoints, -rail, rail);
    shaperCurveR.FillCurve([](float x) { return kOutputRight.NonLinear(x); }, 0.0f, 0.0f);

    // Maps the grid voltage to a gain in dB; the table's size and its voltage limits must match
    // the table data.
    gainCurve.SetGrid(scVariumTableSize, scVariumGridMinV, scVariumGridMaxV);
    gainCurve.FillTable(scVariumTable, kGainSlopeBelow, kGainSlopeAbove);

    for (TK::EnvelopeFollower* m : {&gainMeterL, &gainMeterR})
    {
        m->Initialize();
        m->AttackTime(350.0f);
        m->ReleaseTime(350.0f);
    }
    // From here on SetSampleRate also rebuilds the networks, and the destructor releases what was
    // set up.
    initialised = true;
}

void Module::Deinitialize()
{
    oneStateL.Deinitialize();
    oneStateR.Deinitialize();
    twoStateL.Deinitialize();
    twoStateR.Deinitialize();
    threeStateL.Deinitialize();
    threeStateR.Deinitialize();
    for (Curve* c : {&oneStateCurveL, &oneStateCurveR, &twoStateCurveL, &twoStateCurveR, &threeStateCurveL,
                     &threeStateCurveR})
        c->Release();
    oneStateIndexL.Free();
    oneStateIndexR.Free();
    gainCurve.Deinitialize();
    shaperCurveL.Deinitialize();
    shaperCurveR.Deinitialize();
    gainMeterL.Deinitialize();
    gainMeterR.Deinitialize();
    initialised = false;
}

// Recomputes what depends on the rate. sampleRate is stored first because
// CalculateAntiAliasFilters reads the member instead of taking an argument.
void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    if (initialised)
        BilinearizeNetworks();
    gainMeterL.SetSampleRate(rate);
    gainMeterR.SetSampleRate(rate);

    float b[2];
    float a1 = 0.0f;
    // b and a1 are scratch for both channels, so the left coefficients are handed over before the
    // right call overwrites them. The two cutoffs are separate members.
    TK::Filter::MakeFirstOrderHighPass(b, a1, 1.0f, highPassHzL, rate);
    highPassL.SetCoeffsZ(b, a1);
    TK::Filter::MakeFirstOrderHighPass(b, a1, 1.0f, highPassHzR, rate);
    highPassR.SetCoeffsZ(b, a1);
    CalculateAntiAliasFilters();
}

void Module::CalculateAntiAliasFilters()
{
    // Cookbook low-pass at 0.18 of the unit's rate, Q = 0.7.
    const float w0 = 0.18f * sampleRate * 6.2831855f / sampleRate;
    // The rate cancels out of w0, which is about 1.131 rad at every usable rate, so the
    // coefficients do not depend on it. The rate must still be non-zero, or the quotient is NaN.
    const float cs = TK::Utils::FastCos(w0);
    const float sn = TK::Utils::FastSin(w0);
    // sin(w0) / (2 Q), with 2 * 0.7 = 1.4.
    const float alpha = sn / 1.4f;
    const float a0 = 1.0f + alpha;
    // Dividing by a0 normalises the leading feedback coefficient to 1. The values come to about b0
    // = 0.174, b1 = 0.349, a1 = -0.517 and a2 = 0.215; both b0 + b1 + b0 and 1 + a1 + a2 are
    // 0.698, so the gain at DC is one.
    const float b0 = (1.0f - cs) / 2.0f / a0;
    const float b1 = (1.0f - cs) / a0;
    const float a1 = -2.0f * cs / a0;
    const float a2 = (1.0f - alpha) / a0;
    antiAliasL.SetCoeffsZ(b0, b1, b0, a1, a2);
    antiAliasR.SetCoeffsZ(b0, b1, b0, a1, a2);
}

void Module::SetMaxBufferSize(int frames)
{
    maxBlockSize = frames;
}

// Clears the filter and network states but keeps coefficients, curves and the running gain, so
// limiting resumes from the gain it had.
void Module::Reset()
{
    highPassL.state = 0.0f;
    highPassR.state = 0.0f;
    antiAliasL.Reset();
    antiAliasR.Reset();
    ResetIfInitialised(oneStateL);
    ResetIfInitialised(oneStateR);
    ResetIfInitialised(twoStateL);
    ResetIfInitialised(twoStateR);
    ResetIfInitialised(threeStateL);
    ResetIfInitialised(threeStateR);
    // The gains and meters carry over a reset; a non-finite one would never
    // recover, so it restarts from its construction value.
    tubeGainL = TK::Utils::FiniteOr(tubeGainL, 1.0f);
    tubeGainR = TK::Utils::FiniteOr(tubeGainR, 1.0f);
    gainMeterL.envelope = TK::Utils::FiniteOr(gainMeterL.envelope, 0.0f);
    gainMeterR.envelope = TK::Utils::FiniteOr(gainMeterR.envelope, 0.0f);
    // Relaxed order suffices for a value that stands alone: the atomic prevents torn reads but
    // orders no other member.
    smoothedGainL.store(TK::Utils::FiniteOr(smoothedGainL.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
    smoothedGainR.store(TK::Utils::FiniteOr(smoothedGainR.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
}

namespace
{
struct OutputStage
{
    float drive, directGain;
    TK::Filter::FilterOrder2& antiAlias;
    const UniformInterpCurve& shaper;
    const RailClipper& clipper;

    // const although the filter moves on: antiAlias is a reference, so its state changes in the
    // owner. Only the input of the shaper is low-passed; the linear part takes y directly and so
    // keeps its full bandwidth.
    inline float Process(float x) const
    {
        const float y = x * drive;
        const float z = antiAlias.Process(y);
        return clipper.Process(directGain * y + shaper.GetValue(z));
    }
};

// The output stage and the high-pass after it, for a pass of their own over
// the block: the filters' states in locals, the high-pass stepped as each
// sample leaves the clipper, so both recursions run side by side.
struct OutputChannel
{
    float drive, directGain;
    float b0, b1, b2, a1, a2, z1, z2;
    float hb0, hb1, ha1, hz;
    UniformInterpCurve::View shaper;
    RailClipper clipper;

    // Copies coefficients as well as states, so a change to the owner's filters during the block
    // goes unseen until the next one.
    OutputChannel(float outputDrive, float direct, const TK::Filter::FilterOrder2& aa,
                  const TK::Filter::FilterOrder1& hp, const UniformInterpCurve& curve, const RailClipper& clip)
        : drive(outputDrive), directGain(direct), b0(aa.b0), b1(aa.b1), b2(aa.b2), a1(aa.a1), a2(aa.a2), z1(aa.z1),
          z2(aa.z2), hb0(hp.b0), hb1(hp.b1), ha1(hp.a1), hz(hp.state), shaper(curve.GetView()), clipper(clip)
    {
    }

    inline float Process(float x)
    {
        const float y = x * drive;
        const float z = TK::Filter::StepOrder2(y, b0, b1, b2, a1, a2, z1, z2);
        return TK::Filter::StepOrder1(clipper.Process(directGain * y + shaper.GetValue(z)), hb0, hb1, ha1, hz);
    }

    // Must be called after the block; without it the next block starts from the old filter states
    // and the signal jumps at the border.
    void Store(TK::Filter::FilterOrder2& aa, TK::Filter::FilterOrder1& hp) const
    {
        aa.z1 = z1;
        aa.z2 = z2;
        hp.state = hz;
    }
};

// Keeps the state in a local over the loop and writes it back once at the end.
void HighPassBlock(TK::Filter::FilterOrder1& f, float* x, int frames)
{
    float state = f.state;
    for (int n = 0; n < frames; ++n)
        x[n] = TK::Filter::StepOrder1(x[n], f.b0, f.b1, f.a1, state);
    f.state = state;
}
} // namespace

namespace
{
// The feedback loop's long path runs from the stage gain through the detector
// and the network back to the gain. When an input sample's side-chain level,
// taken at a bound of the gain, lies in the dead zone, the detector gives 0 at
// the true gain too (rounding is monotone), so the sample need not wait for
// the gain: the loop is cut. The bound is the gain some samples ago with a
// margin the gain cannot outgrow meanwhile; a sample whose gain does exceed it
// takes the exact detector.
constexpr int kBoundLag = 8;
// Margin of one percent over the gain of a few samples ago: a gain of 0.8 gives a bound of 0.808.
constexpr float kBoundMargin = 1.01f;

struct GainBound
{
    // A ring of bounds. At(n) has to be read before Push(n) overwrites the same slot; it then
    // returns what was pushed at n - 8.
    float lagged[kBoundLag];

    // Fills the ring from the starting gain, so the first eight samples have a bound too.
    explicit GainBound(float gain)
    {
        for (float& g : lagged)
            g = std::fabs(gain) * kBoundMargin;
    }
    float At(int n) const { return lagged[n % kBoundLag]; }
    void Push(int n, float gain) { lagged[n % kBoundLag] = std::fabs(gain) * kBoundMargin; }
};
} // namespace

namespace
{
constexpr int kStretch = 32;
constexpr float kStretchMargin = 1.02f; // more than the gain can rise in two stretches

} // namespace

// Stereo version for the case where both one-state networks have a matching index. The first pass
// runs the feedback loop and leaves the scaled samples in the buffers; the second runs the output
// stage over them. Splitting them is possible because the detector reads the signal before the
// output stage.
void Module::ProcessIndexed(float* left, float* right, int frames)
{
    IndexedNetwork netL(oneStateL, oneStateIndexL);
    IndexedNetwork netR(oneStateR, oneStateIndexR);
    const BranchlessDetector scL(SideChain{sideChainGainL, sideChainThresholdL, sideChainAmpGain, rail, detectorDrive});
    const BranchlessDetector scR(SideChain{sideChainGainR, sideChainThresholdR, sideChainAmpGain, rail, detectorDrive});
    const UniformInterpCurve::View law = gainCurve.GetView();
    const float bias = gridBias;

    // The gains differ only before the first sample, as the owner left them.
    float gainL = tubeGainL;
    float gainR = tubeGainR;
    float gain = gainL;
    // NaN equals nothing, so the first comparison fails and the gain is computed from real
    // voltages.
    float lastXL = std::numeric_limits<float>::quiet_NaN(), lastXR = lastXL;
    float meterL = gainMeterL.envelope;
    float meterR = gainMeterR.envelope;
    const float meterAttack = gainMeterL.attackCoeff;
    const float meterRelease = gainMeterL.releaseCoeff;
    const float meterAttackR = gainMeterR.attackCoeff;
    const float meterReleaseR = gainMeterR.releaseCoeff;

    // The loop runs in stretches. First the networks alone, for as long as
    // every sample is silent or flat at a bound of the gain: they then need
    // no gain, so that pass is short of dependencies. Then the gains of the
    // stretch, which confirm the bound (a gain above it ends the stretch after
    // it). A sample that is neither waits for the gain before it and takes
    // the full step.
    float xs[2][kStretch], currents[2][kStretch], predictions[2][kStretch];
    int modes[2][kStretch];
    auto gainFor = [&](float xL, float xR) {
        // Unchanged voltages (a network at rest) give the gain they gave.
        if (!(xL == lastXL && xR == lastXR))
        {
            // bias - x is a channel's grid voltage, and the mean of both is read from the curve in
            // dB. The factor 0.05 is 1/20: -6 dB gives 10^-0.3, about 0.501.
            gain = FastMath::Pow10(law.GetValue(((bias - xL) + (bias - xR)) * 0.5f) * 0.05f);
            lastXL = xL;
            lastXR = xR;
        }
        return gain;
    };
    // The bound comes from the gain a stretch ago, so the networks' pass need
    // not wait for the last one; that it covers the last one is checked.
    float laggedGain = std::max(std::fabs(gainL), std::fabs(gainR));
    // Each turn moves n on by at least one: either the stretch confirms a sample, or it is empty
    // because its first sample is open, and the full step below takes that one.
    int n = 0;
    while (n < frames)
    {
        const float cover = std::max(std::fabs(gainL), std::fabs(gainR));
        float bound = laggedGain * kStretchMargin;
        // Example: 0.50 a stretch ago gives a bound of 0.51. A present gain of 0.505 fits; one of
        // 0.52 does not, and the bound becomes 0.5304. The negated test also sends a NaN gain this
        // way.
        if (__builtin_expect(!(cover <= bound), 0))
            bound = cover * kStretchMargin;
        laggedGain = cover;
        const int end = std::min(frames, n + kStretch);

        int m = n;
        for (; m < end; ++m)
        {
            // Both channels are predicted and classified before either advances. If one is open,
            // neither has moved, and the full step can take the sample from the same state.
            const float nL = netL.Predict();
            const float nR = netR.Predict();
            // left[m] is still the raw input here, since scaling happens in the gain pass; the
            // bound stands in for the gain.
            const int modeL = netL.Classify(left[m], bound, nL, scL);
            const int modeR = netR.Classify(right[m], bound, nR, scR);
            if ((modeL == IndexedNetwork::kOpen) | (modeR == IndexedNetwork::kOpen))
                break;
            netL.Advance(modeL, nL);
            netR.Advance(modeR, nR);
            const int k = m - n;
            // Kept for each sample so that the networks can be put back to any point of the
            // stretch if the bound fails.
            xs[0][k] = netL.x;
            xs[1][k] = netR.x;
            currents[0][k] = netL.current;
            currents[1][k] = netR.current;
            predictions[0][k] = nL;
            predictions[1][k] = nR;
            modes[0][k] = modeL;
            modes[1][k] = modeR;
        }
        const bool open = m < end;

        float exponents[kStretch], gains[kStretch];
        bool resting = true;
        // & in place of && keeps the loop free of branches. The voltages are compared with those
        // of the last computed gain.
        for (int k = 0; k < m - n; ++k)
            resting &= (xs[0][k] == lastXL) & (xs[1][k] == lastXR);
        if (resting)
        {
            // Voltages as they were (networks at rest): the gain they gave.
            for (int k = 0; k < m - n; ++k)
                gains[k] = gain;
        }
        else if (m > n)
        {
            for (int k = 0; k < m - n; ++k)
                exponents[k] = law.GetValue(((bias - xs[0][k]) + (bias - xs[1][k])) * 0.5f) * 0.05f;
            FastMath::Pow10Block(exponents, gains, m - n);
            // The last voltages and gain form a cached pair that gainFor reuses. They must change
            // together; the pair stays valid even when the stretch is cut short below, because it
            // still describes one voltage pair and its gain.
            lastXL = xs[0][m - n - 1];
            lastXR = xs[1][m - n - 1];
            gain = gains[m - n - 1];
        }

        int done = m;
        for (int j = n; j < m; ++j)
        {
            const int k = j - n;
            // Scales by the gain left by the sample before; gains[k] is the result of this sample
            // and applies from the next one on.
            left[j] *= gainL;
            right[j] *= gainR;
            gainL = gainR = gains[k];
            TK::EnvelopeFollower::Step(gainL, meterL, meterAttack, meterRelease);
            TK::EnvelopeFollower::Step(gainR, meterR, meterAttackR, meterReleaseR);
            // No action is needed after the stretch's last sample, as nothing in it was taken
            // under that gain. The negated comparison also catches NaN.
            if (__builtin_expect(!(std::fabs(gainL) <= bound), 0) && j + 1 < m)
            {
                // The samples after this one were taken at a bound below
                // their gain: they run again.
                done = j + 1;
                // Puts the networks back to just after sample j. With n = 100 and an excess after
                // j = 105, k is 5, done is 106, and samples from 106 on, still unscaled, are
                // classified again with a new bound.
                netL.x = xs[0][k];
                netR.x = xs[1][k];
                netL.current = currents[0][k];
                netR.current = currents[1][k];
                break;
            }
        }
        // The network pass ran without detector outputs. Only the last accepted sample's value is
        // needed to carry on, so it is computed here, from the sample already scaled above.
        // predicted is rebuilt from the prediction saved for that same sample.
        if (done > n)
        {
            const int k = done - 1 - n;
            netL.input = modes[0][k] == IndexedNetwork::kSilent ? 0.0f : scL.Detect(left[done - 1]);
            netR.input = modes[1][k] == IndexedNetwork::kSilent ? 0.0f : scR.Detect(right[done - 1]);
            netL.predicted = netL.input - predictions[0][k];
            netR.predicted = netR.input - predictions[1][k];
            netL.detectLate = netR.detectLate = false;
        }
        n = done;

        // Takes the open sample with the gain now known. After a cut stretch this is skipped,
        // since samples before the open one have to run again first.
        if (open && done == m)
        {
            const float l = left[n] * gainL;
            const float r = right[n] * gainR;
            // Tells Step whether the bound really covers the gain that scaled this sample. The
            // stretch's last gain was not checked above, so this test cannot be dropped.
            const bool boundHolds = (std::fabs(gainL) <= bound) & (std::fabs(gainR) <= bound);
            const float xL = netL.Step(left[n], l, bound, boundHolds, scL);
            const float xR = netR.Step(right[n], r, bound, boundHolds, scR);
            gainL = gainR = gainFor(xL, xR);
            TK::EnvelopeFollower::Step(gainL, meterL, meterAttack, meterRelease);
            TK::EnvelopeFollower::Step(gainR, meterR, meterAttackR, meterReleaseR);
            // Written after Step, which takes the raw input and the scaled sample as separate
            // arguments.
            left[n] = l;
            right[n] = r;
            ++n;
        }
    }

    // The networks, gains and meters worked on local copies; they go back to the members here so
    // that the next block continues from them.
    netL.Store(oneStateL, scL);
    netR.Store(oneStateR, scR);
    tubeGainL = gainL;
    tubeGainR = gainR;
    gainMeterL.envelope = meterL;
    gainMeterR.envelope = meterR;
    smoothedGainL.store(meterL * gainMeterL.outputGain, std::memory_order_relaxed);
    smoothedGainR.store(meterR * gainMeterR.outputGain, std::memory_order_relaxed);

    // Second pass, over the scaled samples. The states are copied in and must be stored again
    // after the loop.
    OutputChannel outL(outputDriveL, kOutputLeft.g, antiAliasL, highPassL, shaperCurveL, clipper);
    OutputChannel outR(outputDriveR, kOutputRight.g, antiAliasR, highPassR, shaperCurveR, clipper);
    for (int n = 0; n < frames; ++n)
    {
        left[n] = outL.Process(left[n]);
        right[n] = outR.Process(right[n]);
    }
    outL.Store(antiAliasL, highPassL);
    outR.Store(antiAliasR, highPassR);
}

// Mono version: uses the left channel's members throughout and leaves the right channel's state
// untouched. It steps sample by sample, with a bound from the ring instead of stretches.
void Module::ProcessIndexed(float* samples, int frames)
{
    IndexedNetwork net(oneStateL, oneStateIndexL);
    const BranchlessDetector sc(SideChain{sideChainGainL, sideChainThresholdL, sideChainAmpGain, rail, detectorDrive});
    const UniformInterpCurve::View law = gainCurve.GetView();
    const float bias = gridBias;

    float gain = tubeGainL;
    GainBound bounds(gain);
    float lastVoltage = std::numeric_limits<float>::quiet_NaN();
    float meter = gainMeterL.envelope;
    const float meterAttack = gainMeterL.attackCoeff;
    const float meterRelease = gainMeterL.releaseCoeff;

    for (int n = 0; n < frames; ++n)
    {
        const float in = samples[n];
        const float x = in * gain;
        const float bound = bounds.At(n);
        // A false flag tells the network that the bound does not cover the present gain; a NaN
        // gain also gives false.
        const float voltage = net.Step(in, x, bound, std::fabs(gain) <= bound, sc);
        // An unchanged voltage gives the same gain, so the curve and the power are skipped. The
        // NaN start value forces the first computation.
        if (!(voltage == lastVoltage))
        {
            gain = FastMath::Pow10(law.GetValue(bias - voltage) * 0.05f);
            lastVoltage = voltage;
        }
        // Stores the gain that scales sample n + 1; it is read as a bound at sample n + 8.
        bounds.Push(n, gain);
        TK::EnvelopeFollower::Step(gain, meter, meterAttack, meterRelease);
        samples[n] = x;
    }

    net.Store(oneStateL, sc);
    tubeGainL = gain;
    gainMeterL.envelope = meter;
    smoothedGainL.store(meter * gainMeterL.outputGain, std::memory_order_relaxed);

    OutputChannel out(outputDriveL, kOutputLeft.g, antiAliasL, highPassL, shaperCurveL, clipper);
    for (int n = 0; n < frames; ++n)
        samples[n] = out.Process(samples[n]);
    out.Store(antiAliasL, highPassL);
}

// Stereo entry. Both channels must qualify for the indexed path, because the gain is shared and
// they step together; if one does not, both take the general loop.
void Module::ProcessCore(float** channels, int frames)
{
    if (frames < 1)
        return;
    float* left = channels[0];
    float* right = channels[1];
    if (RunsIndexed(timeConstantL, oneStateL, oneStateCurveL, oneStateIndexL) &&
        RunsIndexed(timeConstantR, oneStateR, oneStateCurveR, oneStateIndexR))
    {
        ProcessIndexed(left, right, frames);
        return;
    }

    const TimingNetwork netL{oneStateL, oneStateCurveL, twoStateL, twoStateCurveL,
                             threeStateL, threeStateCurveL, timeConstantL};
    const TimingNetwork netR{oneStateR, oneStateCurveR, twoStateR, twoStateCurveR,
                             threeStateR, threeStateCurveR, timeConstantR};
    const SideChain scL{sideChainGainL, sideChainThresholdL, sideChainAmpGain, rail, detectorDrive};
    const SideChain scR{sideChainGainR, sideChainThresholdR, sideChainAmpGain, rail, detectorDrive};
    const OutputStage outL{outputDriveL, kOutputLeft.g, antiAliasL, shaperCurveL, clipper};
    const OutputStage outR{outputDriveR, kOutputRight.g, antiAliasR, shaperCurveR, clipper};

    float gainL = tubeGainL;
    float gainR = tubeGainR;
    float meterL = gainMeterL.envelope;
    float meterR = gainMeterR.envelope;
    const float meterAttack = gainMeterL.attackCoeff;
    const float meterRelease = gainMeterL.releaseCoeff;
    const float meterAttackR = gainMeterR.attackCoeff;
    const float meterReleaseR = gainMeterR.releaseCoeff;

    for (int n = 0; n < frames; ++n)
    {
        // The gain from the sample before is used, which puts one sample of delay in the loop and
        // lets it run without solving for the gain.
        const float l = left[n] * gainL;
        const float r = right[n] * gainR;

        const float gridL = gridBias - netL.Step(scL.Detect(l));
        const float gridR = gridBias - netR.Step(scR.Detect(r));
        // The mean links the channels: grid voltages of -2 and -4 are read at -3, and both get the
        // same gain, so the stereo image does not shift with level.
        const float dB = gainCurve.GetValue((gridL + gridR) * 0.5f);
        gainL = gainR = FastMath::Pow10(dB * 0.05f);

        TK::EnvelopeFollower::Step(gainL, meterL, meterAttack, meterRelease);
        TK::EnvelopeFollower::Step(gainR, meterR, meterAttackR, meterReleaseR);

        // Only l and r before the output stage went to the detector, so shaping and clipping do
        // not influence the gain.
        left[n] = outL.Process(l);
        right[n] = outR.Process(r);
    }

    tubeGainL = gainL;
    tubeGainR = gainR;
    gainMeterL.envelope = meterL;
    gainMeterR.envelope = meterR;
    smoothedGainL.store(meterL * gainMeterL.outputGain, std::memory_order_relaxed);
    smoothedGainR.store(meterR * gainMeterR.outputGain, std::memory_order_relaxed);

    // The high-pass is not part of the feedback, so it can run as a separate pass once the loop is
    // done.
    HighPassBlock(highPassL, left, frames);
    HighPassBlock(highPassR, right, frames);
}

// Mono entry, on the left channel's networks, filters and meter. The right channel's members keep
// the values of the last stereo block.
void Module::ProcessCore(float* samples, int frames)
{
    if (frames < 1)
        return;
    if (RunsIndexed(timeConstantL, oneStateL, oneStateCurveL, oneStateIndexL))
    {
        ProcessIndexed(samples, frames);
        return;
    }
    const TimingNetwork net{oneStateL, oneStateCurveL, twoStateL, twoStateCurveL,
                            threeStateL, threeStateCurveL, timeConstantL};
    const SideChain sc{sideChainGainL, sideChainThresholdL, sideChainAmpGain, rail, detectorDrive};
    const OutputStage out{outputDriveL, kOutputLeft.g, antiAliasL, shaperCurveL, clipper};

    float gain = tubeGainL;
    float meter = gainMeterL.envelope;
    const float meterAttack = gainMeterL.attackCoeff;
    const float meterRelease = gainMeterL.releaseCoeff;

    for (int n = 0; n < frames; ++n)
    {
        const float x = samples[n] * gain;
        // With a single channel there is no mean to take: the left grid voltage alone sets the
        // gain.
        const float grid = gridBias - net.Step(sc.Detect(x));
        gain = FastMath::Pow10(gainCurve.GetValue(grid) * 0.05f);
        TK::EnvelopeFollower::Step(gain, meter, meterAttack, meterRelease);
        samples[n] = out.Process(x);
    }

    tubeGainL = gain;
    gainMeterL.envelope = meter;
    smoothedGainL.store(meter * gainMeterL.outputGain, std::memory_order_relaxed);
    HighPassBlock(highPassL, samples, frames);
}
} // namespace Orv::Dax::FX::Sable::Osprey
