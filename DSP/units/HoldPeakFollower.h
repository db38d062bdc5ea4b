#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

    // mask all ones: a, all zeros: b.
    static inline float Select(std::uint32_t mask, float a, float b)
    {
        std::uint32_t ia, ib;
        std::memcpy(&ia, &a, sizeof ia);
        std::memcpy(&ib, &b, sizeof ib);
        const std::uint32_t r = (ia & mask) | (ib & ~mask);
        float out;
        std::memcpy(&out, &r, sizeof out);
        return out;
    }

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

    // After the last sample at or above the envelope the envelope stays flat
    // for holdSamples samples, then follows the release.
    // Written with bit selects rather than branches: on programme material
    // the attack/hold/release decision flips unpredictably from sample to
    // sample, and compilers turn plain conditionals back into jumps.
    inline float Process(float x)
    {
        x = std::fabs(x);
        const std::uint32_t rising = 0u - std::uint32_t(x >= envelope);
        const std::uint32_t holding = ~rising & (0u - std::uint32_t(holdCount < holdSamples));
        const float moved = (envelope - x) * Select(rising, attackCoeff, releaseCoeff) + x;
        envelope = Select(holding, envelope, moved);
        holdCount = int(~rising & std::uint32_t(holdCount - int(holding)));
        return envelope * outputGain;
    }
};
} // namespace Orv::Dax::FX::Sable
