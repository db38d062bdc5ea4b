#pragma once

// Bus compressor: a feedback compressor with an exponential gain element
// (gain = 10^-control voltage) and an analogue side chain: a high-pass, a
// gain element of its own driven by the previous sample's control voltage,
// a full-wave rectifier whose curve depends on the ratio, and a diode that
// charges a timing capacitor through the attack resistor; the capacitor
// discharges through the release resistor or, with auto release, through a
// two-capacitor network. The channels' detectors are always linked: the
// left channel's timing network drives both gains.
#include <toolkit/filters/Filter.h>
#include <toolkit/circuits/KMethod.h>
#include <toolkit/core/LinearInterpCurveNotUniform.h>
#include <units/ParameterSmoother.h>
#include <units/UniformInterpCurve.h>
#include <units/WrenBusComp/WrenBusCompDiodeGuess.h>
#include <units/WrenBusComp/WrenBusCompRectifierLines.h>

#include <atomic>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
// Diode of the timing networks: current in amperes for a voltage in volts.
struct KMethodReferenceFunctor
{
    float operator()(float v) const;
};

class Module
{
public:
    using ReleaseNetwork = TK::KMethod::KMethod32<1, 1, 1, 1>;
    using AutoReleaseNetwork = TK::KMethod::KMethod32<2, 1, 1, 1>;
    using Curve = TK::LinearInterpCurveNotUniform;

    static constexpr int scAttackCount = 6;
    static constexpr int scReleaseCount = 4;
    static constexpr int scRatioCount = 4;
    static constexpr int scRectifierTableSize = 301;
    static const float scRatio2RectifierTable[scRectifierTableSize];
    static const float scRatio4RectifierTable[scRectifierTableSize];
    static const float scRatio10RectifierTable[scRectifierTableSize];
    static const float scRatio2RectifierTableDNeg;
    static const float scRatio2RectifierTableDPos;
    static const float scRatio4RectifierTableDNeg;
    static const float scRatio4RectifierTableDPos;
    static const float scRatio10RectifierTableDNeg;
    static const float scRatio10RectifierTableDPos;

    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float rate);
    void ManageSampleRateAndOversampling();
    void SetMaxBufferSize(int frames);
    void Reset();

    void UpdateAttRelL();
    void UpdateAttRelR();
    void UpdateAttRelAutoL();
    void UpdateAttRelAutoR();
    void UpdateStaticFilters();

    // Threshold in dB (the chain passes 7 to 12), make-up in dB (2 to 7).
    void SetThreshold(float threshold);
    void SetMakeUp(float makeUp);
    // channel 0 left, 1 right; indices outside their tables are clamped.
    void SetAttack(int channel, int index);
    void SetRelease(int channel, int index, bool autoRelease);
    void SetRatio(int channel, int index);
    void SetInputHighPass(int channel, float frequencyHz);

    void ProcessInternal(float** channels, int frames);
    // One channel through the left path.
    void ProcessInternal(float* samples, int frames);

    // Gain reduction in units of 20 dB.
    float GetGainReduction(int channel) const
    {
        return (channel > 0 ? gainReductionR : gainReductionL).load(std::memory_order_relaxed);
    }

    bool initialised = false;
    int maxBlockSize = 0;
    float sampleRate = 0.0f;
    float workingRate = 0.0f;
    bool autoReleaseL = false, autoReleaseR = false;
    int attackIndexL = 0, attackIndexR = 0;
    int releaseIndexL = 0, releaseIndexR = 0;
    int ratioIndexL = 0, ratioIndexR = 0;
    float thresholdPositionL = 0.5f, thresholdPositionR = 0.5f;
    float inputHighPassHzL = 0.0f, inputHighPassHzR = 0.0f;
    // Read by the user interface while the unit runs.
    std::atomic<float> gainReductionL{0.0f};
    std::atomic<float> gainReductionR{0.0f};
    ParameterSmoother makeUpL, makeUpR;
    float detectorFeedbackL = 0.0f, detectorFeedbackR = 0.0f;
    ReleaseNetwork releaseL;
    Curve releaseCurveL;
    ReleaseNetwork releaseR;
    Curve releaseCurveR;
    AutoReleaseNetwork autoReleaseNetworkL;
    Curve autoReleaseCurveL;
    AutoReleaseNetwork autoReleaseNetworkR;
    Curve autoReleaseCurveR;
    UniformInterpCurve ratio2Curve, ratio4Curve, ratio10Curve;
    TK::Filter::FilterOrder1 inputHighPassL, inputHighPassR;
    TK::Filter::FilterOrder1 gainLowPassL, gainLowPassR;
    TK::Filter::FilterOrder1 meterLowPassL, meterLowPassR;
    // The ratio curves as lines for the detector loop, built with them.
    RectifierLines ratio2Lines, ratio4Lines, ratio10Lines;
    // Segment guesses for the left timing networks' diode curves, rebuilt
    // with each shear.
    DiodeGuess releaseGuessL, autoReleaseGuessL;

private:
    // The timing networks' diode curves and designs (WrenBusCompNetworks.cpp).
    void BuildDiodeCurves();
    void UpdateAttRel(int attackIndex, int releaseIndex, ReleaseNetwork& network, Curve& curve, DiodeGuess* guess);
    void UpdateAttRelAuto(int attackIndex, AutoReleaseNetwork& network, Curve& curve, DiodeGuess* guess);
    void UpdateChannelNetwork(int channel);
    void UpdateInputHighPass(TK::Filter::FilterOrder1& filter, float frequencyHz);
    const UniformInterpCurve& RectifierCurve(int ratioIndex) const;
    const RectifierLines& RectifierLinesFor(int ratioIndex) const;
};
} // namespace Orv::Dax::FX::Sable::WrenBusComp
