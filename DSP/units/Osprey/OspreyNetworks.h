#pragma once

// The tube limiter's side chain and timing networks as the block loops step
// them: the detector (side-chain amplifier, rectifier and drive) and each
// channel's network through its diode, in the solver's arithmetic or, for the
// one-state networks the unit builds, the indexed form that gives the same
// bits. Private to the unit's sources.

#include "OspreyModule.h"

#include <algorithm>
#include <cmath>

namespace Orv::Dax::FX::Sable::Osprey::Networks
{
// Internal linkage, as for the unit's other block-loop helpers: its one
// includer inlines and clones them as it sees fit.
namespace
{
// Side-chain amplifier: dead below twice the threshold, then a steep rise
// that folds back above about 31.9.
inline float SideChainAmp(float s, float threshold)
{
    const float d = std::fabs(s);
    const float t = 2.0f * threshold;
    if (d < t)
        return 0.0f;
    const float out = std::min(189.3f - 0.9f * (d - 32.0f), 6.0f * (d - t));
    return s >= 0.0f ? out : -out;
}

// The timing network one channel runs: position 4 the two-state network,
// 5 the three-state one, anything else the one-state one. Returns x[0].
struct TimingNetwork
{
    Module::OneState& one;
    Module::Curve& oneCurve;
    Module::TwoState& two;
    Module::Curve& twoCurve;
    Module::ThreeState& three;
    Module::Curve& threeCurve;
    int position;

    inline float Step(float u) const
    {
        if (position == 4)
        {
            two.ProcessSample(u, twoCurve);
            return two.x[0];
        }
        if (position == 5)
        {
            three.ProcessSample(u, threeCurve);
            return three.x[0];
        }
        one.ProcessSample(u, oneCurve);
        return one.x[0];
    }
};

struct SideChain
{
    float gain, threshold, ampGain, rail, drive;

    // Rectified detector voltage from the stage's output sample.
    inline float Detect(float out) const
    {
        const float c = std::clamp(SideChainAmp(out * gain, threshold) * ampGain, -rail, rail);
        return std::fabs(c * drive);
    }
};

// The side chain's detector written without branches. Both clamps and the
// sign it restores vanish under the final magnitude: |clamp(±v, -R, R)| is
// min(|v|, R) exactly, so the value is Detect's to the bit.
struct BranchlessDetector
{
    float gain, deadZone, ampGain, rail, drive;
    // Up to this level the amplifier is on its rising branch, so the output
    // never falls as the level rises (each rounding step is monotone).
    float risingUpTo;

    BranchlessDetector(const SideChain& sc)
        : gain(sc.gain), deadZone(2.0f * sc.threshold), ampGain(sc.ampGain), rail(sc.rail),
          drive(std::fabs(sc.drive)), risingUpTo(deadZone >= 0.0f ? 30.0f : -1.0f)
    {
    }

    inline float Detect(float out) const { return FromLevel(std::fabs(out * gain)); }

    inline float FromLevel(float d) const
    {
        const float amp = std::min(189.3f - 0.9f * (d - 32.0f), 6.0f * (d - deadZone));
        const float c = std::min(std::fabs(amp * ampGain), rail) * drive;
        return d < deadZone ? 0.0f : c;
    }
};

// The one-state network's step for D = -1, E = 1 and B = 0, the networks the
// unit builds. It is the solver's step with its exact no-op terms left out:
// Bd (u[n] + u[n-1]) adds +0 to a sum that is never -0 (the detector's output
// is never negative), and -1 and 1 multiply exactly. Leaving out the solver's
// leading 0 + can only turn a zero state's +0 into -0, which no later value
// can tell apart.
struct IndexedNetwork
{
    float ad, cd, k0;
    const CurveIndex& curve;
    float flatBelow, flatValue;
    bool restsAtZero;
    float x, current, input, predicted;
    bool detectLate = false;
    float lateOut = 0.0f, lateN = 0.0f;

    IndexedNetwork(Module::OneState& s, const CurveIndex& index)
        : ad(s.Ad[0]), cd(s.Cd[0]), k0(s.K[0]), curve(index), flatBelow(index.FlatBelow()),
          flatValue(index.FlatValue()), restsAtZero(IsPositiveZero(index.GetValue(0.0f)) && cd >= 0.0f),
          x(s.x[0]), current(s.iPrev[0]), input(s.uPrev[0]), predicted(0.0f)
    {
    }

    static bool IsPositiveZero(float v) { return v == 0.0f && !std::signbit(v); }

    // The solver's step for the stage output out = in x gain, where the gain is
    // not yet known but, when boundHolds, at most bound. Two cases need not
    // wait for it: the side chain's level at the bound is in the dead zone
    // (the detector gives 0), or the detector's output at the bound still
    // leaves the diode so far reverse-biased that its curve is flat there
    // (the current is the flat value whatever the output). Branches, not
    // selects, so the network's state does not depend on the gain in them.
    inline float Step(float in, float out, float bound, bool boundHolds, const BranchlessDetector& detector)
    {
        const float n = ad * x + cd * current;
        const float level = (std::fabs(in) * bound) * std::fabs(detector.gain);
        float u, p, i;
        // The cases are told apart from values known early, so a wrong guess
        // costs little; the bound's test, known late, is nested in them and
        // always guessed right.
        if (level < detector.deadZone)
        {
            if (__builtin_expect(!boundHolds, 0))
                goto full;
            // The detector's 0, exactly as it gives it. A network at rest
            // (both zeros of either sign) predicts +0 and, with the curve
            // through +0 there, stays at rest: no lookup to wait for.
            u = 0.0f;
            if (restsAtZero && x == 0.0f && current == 0.0f)
            {
                p = 0.0f;
                i = 0.0f;
            }
            else
            {
                // A network charged well above the detector reads the level
                // stretch of its curve: no lookup either.
                p = u - n;
                if (p < flatBelow)
                    i = flatValue;
                else
                    i = curve.GetValue(p);
            }
        }
        else if (level <= detector.risingUpTo && detector.FromLevel(level) - n < flatBelow)
        {
            if (__builtin_expect(!boundHolds, 0))
                goto full;
            // Nothing after this sample reads its detector output but the
            // state left at the end of the block: worked out there.
            current = flatValue;
            x = n + cd * flatValue;
            lateOut = out;
            lateN = n;
            detectLate = true;
            return x;
        }
        else
        {
        full:
            u = detector.Detect(out);
            p = u - n;
            if (p < flatBelow)
                i = flatValue;
            else
                i = curve.GetValue(p);
        }
        detectLate = false;
        predicted = p;
        current = i;
        x = n + cd * i;
        input = u;
        return x;
    }

    // The silent and flat cases of Step for a sample known, before its gain,
    // to fall in one of them at any gain up to bound.
    static constexpr int kSilent = 0, kFlat = 1, kOpen = 2;

    inline float Predict() const { return ad * x + cd * current; }

    inline int Classify(float in, float bound, float n, const BranchlessDetector& detector) const
    {
        const float level = (std::fabs(in) * bound) * std::fabs(detector.gain);
        if (level < detector.deadZone)
            return kSilent;
        if (level <= detector.risingUpTo && detector.FromLevel(level) - n < flatBelow)
            return kFlat;
        return kOpen;
    }

    // Step for a silent or flat sample, input and predicted left to the
    // caller, who knows the gain later.
    inline void Advance(int mode, float n)
    {
        float i;
        if (mode == kFlat)
            i = flatValue;
        else if (restsAtZero && x == 0.0f && current == 0.0f)
            i = 0.0f;
        else
        {
            const float p = 0.0f - n;
            if (p < flatBelow)
                i = flatValue;
            else
                i = curve.GetValue(p);
        }
        current = i;
        x = n + cd * i;
    }

    void Store(Module::OneState& s, const BranchlessDetector& detector)
    {
        if (detectLate)
        {
            input = detector.Detect(lateOut);
            predicted = input - lateN;
        }
        s.x[0] = x;
        s.iPrev[0] = current;
        s.uPrev[0] = input;
        s.v[0] = predicted + k0 * current;
    }
};
} // namespace
} // namespace Orv::Dax::FX::Sable::Osprey::Networks
