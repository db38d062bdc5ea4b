#pragma once

#include <toolkit/core/Utils.h>

#include <cmath>

namespace Orv::Dax::FX::Sable
{
// Rectifying peak follower with attack, hold and release, in the units of
// whatever it is fed. The time-constant rule is the toolkit's
// 0.1^(1000 / (rate T)), evaluated in double precision.
struct HoldPeakFollower
{
    float rate = 1.0f;
    bool initialised = false;
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float attackMs = 1.0f;
    float holdMs = 0.0f;
    float releaseMs = 250.0f;
    float outputGain = 1.0f;
    int holdCount = 0;
    int holdSamples = 0;

    void Initialize() { initialised = true; }
    void Deinitialize() { initialised = false; }

    static float Coefficient(float timeMs, float atRate)
    {
        if (timeMs == 0.0f)
            return 0.0f;
        const float exponent = 1000.0f / (timeMs * atRate);
        return float(std::pow(double(0.1f), double(exponent)));
    }

    static int HoldLength(float timeMs, float atRate) { return int((timeMs * 0.001f) * atRate); }

    void AttackTime(float ms)
    {
        attackMs = ms;
        attackCoeff = Coefficient(ms, rate);
    }

    void HoldTime(float ms)
    {
        holdMs = ms;
        holdSamples = HoldLength(ms, rate);
    }

    void ReleaseTime(float ms)
    {
        releaseMs = ms;
        releaseCoeff = Coefficient(ms, rate);
    }

    // Recomputes only on a change of rate (a NaN on either side counts as one).
    void SetSampleRate(float newRate)
    {
        if (newRate == rate)
            return;
        rate = newRate;
        holdSamples = HoldLength(holdMs, rate);
        attackCoeff = Coefficient(attackMs, rate);
        releaseCoeff = Coefficient(releaseMs, rate);
    }

    // Restarts the hold; the envelope is kept.
    void Reset()
    {
        attackCoeff = Coefficient(attackMs, rate);
        releaseCoeff = Coefficient(releaseMs, rate);
        holdCount = 0;
    }

    // Reset, and an envelope that went non-finite starts again from 0.
    void ResetToFinite()
    {
        Reset();
        envelope = Orv::Dax::TK::Utils::FiniteOr(envelope, 0.0f);
    }

    // After the last sample at or above the envelope the envelope stays flat
    // for holdSamples samples, then follows the release.
    inline float Process(float x)
    {
        x = std::fabs(x);
        if (x >= envelope)
        {
            envelope = (envelope - x) * attackCoeff + x;
            holdCount = 0;
        }
        else if (holdCount < holdSamples)
            ++holdCount;
        else
            envelope = (envelope - x) * releaseCoeff + x;
        return envelope * outputGain;
    }
};
} // namespace Orv::Dax::FX::Sable
