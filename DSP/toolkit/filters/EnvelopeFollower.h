#pragma once

#include <cmath>

namespace Orv::Dax::TK
{
namespace Private
{
// The library's time-constant rule: a time of timeMs becomes the one-pole
// coefficient 0.1^(1000 / (rate timeMs)), so that the envelope covers 90% of
// a step (the rest falls to -20 dB) in timeMs. 0 for times of 0 or less.
float CalculateCoeff(float timeMs, float rate);
} // namespace Private

// Attack/release peak follower without hold: a rectifier and a one-pole
// smoother whose coefficient depends on whether the input rises or falls.
// Owners step it per sample with Process, or with Step on a local copy of
// the envelope inside their block loop.
class EnvelopeFollower
{
public:
    EnvelopeFollower() = default;

    void Initialize() { initialised = true; }
    void Deinitialize() { initialised = false; }

    // Clears the envelope only; times and coefficients stay.
    void Reset() { envelope = 0.0f; }

    // Recomputes both coefficients from the stored times on every call.
    void SetSampleRate(float newRate)
    {
        rate = newRate;
        attackCoeff = Private::CalculateCoeff(attackMs, rate);
        releaseCoeff = Private::CalculateCoeff(releaseMs, rate);
    }

    void AttackTime(float ms)
    {
        attackMs = ms;
        attackCoeff = Private::CalculateCoeff(ms, rate);
    }

    void ReleaseTime(float ms)
    {
        releaseMs = ms;
        releaseCoeff = Private::CalculateCoeff(ms, rate);
    }

    // One sample: rectify, then move the envelope towards the input with the
    // attack coefficient when rising (a tie counts as rising), else the
    // release coefficient. Returns the envelope without the output gain.
    static inline float Step(float x, float& env, float attack, float release)
    {
        x = std::fabs(x);
        env = (env - x) * (x >= env ? attack : release) + x;
        return env;
    }

    inline float Process(float x) { return Step(x, envelope, attackCoeff, releaseCoeff) * outputGain; }

    float rate = 0.0f;
    bool initialised = false;
    float envelope = 0.0f;
    float attackMs = 1.0f;
    float releaseMs = 250.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float outputGain = 1.0f;
};
} // namespace Orv::Dax::TK
