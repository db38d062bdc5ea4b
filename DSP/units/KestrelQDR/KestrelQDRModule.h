#pragma once

#include "FinchCompModule.h"

#include <toolkit/filters/Filter.h>
#include <toolkit/core/Utils.h>
#include <units/HoldPeakFollower.h>
#include <units/UniformInterpCurve.h>

namespace Orv::Dax::FX::Sable::KestrelQDR
{
// Tube transfer curves: offsets of the squared term and the flat values
// beyond each range (both curves pass through the origin and are continuous).
constexpr float AL = 0.41828224f;
constexpr float yMaxL = 1.0364172f;
constexpr float yMinL = -1.0548073f;
constexpr float AR = 0.5403777f;
constexpr float yMaxR = 1.1426862f;
constexpr float yMinR = -1.1979561f;

// Second tube limiter: the RC-network compressor at fixed settings, then each
// channel through its tube curve twice with a level-dependent bias, and a DC
// blocker. No controls.
class Module
{
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float rate);
    void UpdateFilter();
    void Reset();

    // In place. n <= 0 changes nothing.
    void Process(float** ch, int n);
    void Process(float* ch, int n);

    bool initialised = false;
    float sampleRate = 0.0f;
    float biasThreshold = 0.061305583f; // -24.25 dB
    float biasScale = 0.15f;
    float tubeInputGain = 0.2483133f;   // -12.1 dB
    float tubeOutputGain = 4.0271707f;  // +12.1 dB
    FinchComp::Module compressor;
    UniformInterpCurve leftCurve;
    UniformInterpCurve rightCurve;
    HoldPeakFollower leftBias;
    HoldPeakFollower rightBias;
    TK::Filter::FilterOrder2 leftDCBlocker;
    TK::Filter::FilterOrder2 rightDCBlocker;
};
} // namespace Orv::Dax::FX::Sable::KestrelQDR
