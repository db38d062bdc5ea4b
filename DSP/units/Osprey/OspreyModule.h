#pragma once

// Variable-mu tube limiter: a feedback limiter whose side chain amplifies the
// stage's own output, rectifies it and charges an RC timing network through a
// diode (K-method). The network's voltage moves the grid of the gain stage;
// the gain law is a measured table. A tube output stage (waveshaper fed by an
// anti-alias low-pass), a soft rail clipper and a 10 Hz high-pass follow.
// The two channels' gains are always linked in stereo.
//
// The owner writes the public control fields directly, calls SetKMethodL/R
// after a time-constant change, applies inputGain before ProcessCore and
// outputGain after it, and reads the smoothed gains for its meter.
#include "OspreyCurveIndex.h"

#include <toolkit/filters/EnvelopeFollower.h>
#include <toolkit/filters/Filter.h>
#include <toolkit/circuits/KMethod.h>
#include <toolkit/core/LinearInterpCurveNotUniform.h>
#include <units/UniformInterpCurve.h>

#include <atomic>

namespace Orv::Dax::FX::Sable::Osprey
{
// Diode of the timing networks: current in amperes for a voltage in volts.
struct KMethodReferenceFunctor
{
    float operator()(float v) const;
};

// Soft rail clipper: straight between the knees, a quadratic knee on each
// side that meets the rail with zero slope. The negative side bends earlier.
struct RailClipper
{
    explicit RailClipper(float rail);
    float Process(float y) const
    {
        if (y < lowerEnd)
            return negRail;
        if (y < lowerStart)
            return (lowerA * y + lowerB) * y + lowerC;
        if (y < upperStart)
            return y;
        if (y < upperEnd)
            return (upperA * y + upperB) * y + upperC;
        return posRail;
    }

    float posRail, negRail;
    float lowerStart, upperStart; // tn, tp
    float lowerEnd, upperEnd;     // -2R - tn, 2R - tp
    float upperA, upperB, upperC;
    float lowerA, lowerB, lowerC;
};

class Module
{
public:
    using OneState = TK::KMethod::KMethod32<1, 1, 1, 1>;
    using TwoState = TK::KMethod::KMethod32<2, 1, 1, 1>;
    using ThreeState = TK::KMethod::KMethod32<3, 1, 1, 1>;
    using Curve = TK::LinearInterpCurveNotUniform;

    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float rate);
    void SetMaxBufferSize(int frames);
    // Clears the solver and filter states; gains and meters carry on.
    void Reset();

    // Rebuild one channel's one-state timing network from its time constant
    // (positions 0 to 3; any other position leaves it as it is).
    void SetKMethodL();
    void SetKMethodR();
    void CalculateAntiAliasFilters();

    void ProcessCore(float** channels, int frames);
    void ProcessCore(float* samples, int frames);

    // Linear, about 1 at rest; 0 until the meters have risen after construction.
    float GetSmoothedGainL() const { return smoothedGainL.load(std::memory_order_relaxed); }
    float GetSmoothedGainR() const { return smoothedGainR.load(std::memory_order_relaxed); }

    bool initialised = false;
    float sampleRate = 0.0f;
    int maxBlockSize = 0;
    int timeConstantL = 6;
    int timeConstantR = 6;
    float tubeGainL = 1.0f;
    float tubeGainR = 1.0f;
    float sideChainThresholdL = 0.17f;
    float sideChainThresholdR = 0.17f;
    float gridBias = -6.0f;         // V
    float detectorDrive = 5.623413f;
    float thresholdScale = 3.2f;
    float sideChainGainL = 0.544f;
    float sideChainGainR = 0.544f;
    float rail = 200.0f;            // V
    float sideChainAmpGain = 6.7f;
    float outputDriveL = 5.3575964f;
    float outputDriveR = 5.675054f;
    float outputTrimL = 0.91201085f; // -0.8 dB
    float outputTrimR = 0.91201085f;
    float highPassHzL = 10.0f;
    float highPassHzR = 10.0f;
    float inputGainL = 0.31622776f;
    float inputGainR = 0.31622776f;
    float outputGainL = 1.0f;
    float outputGainR = 1.0f;
    TK::Filter::FilterOrder1 highPassL, highPassR;
    OneState oneStateL;
    Curve oneStateCurveL;
    OneState oneStateR;
    Curve oneStateCurveR;
    TwoState twoStateL;
    Curve twoStateCurveL;
    TwoState twoStateR;
    Curve twoStateCurveR;
    ThreeState threeStateL;
    Curve threeStateCurveL;
    ThreeState threeStateR;
    Curve threeStateCurveR;
    UniformInterpCurve gainCurve;
    UniformInterpCurve shaperCurveL, shaperCurveR;
    RailClipper clipper;
    TK::Filter::FilterOrder2 antiAliasL, antiAliasR;
    TK::EnvelopeFollower gainMeterL, gainMeterR;
    // Off runs the one-state networks through their solvers' own step and the
    // side chain through its branching form, as the two- and three-state ones
    // always run; the results are the same to the bit.
    bool indexedNetworks = true;
    // Read by the user interface while the unit runs.
    std::atomic<float> smoothedGainL{0.0f};
    std::atomic<float> smoothedGainR{0.0f};

private:
    // The networks' solvers, diode curves and indices (OspreyNetworks.cpp).
    void InitializeNetworks();
    void BilinearizeNetworks();
    void SetKMethod(int timeConstant, OneState& solver, Curve& curve, CurveIndex& index);
    // Whether a channel runs its one-state network through the indexed curve.
    bool RunsIndexed(int timeConstant, const OneState& solver, const Curve& curve, const CurveIndex& index) const;
    void ProcessIndexed(float* left, float* right, int frames);
    void ProcessIndexed(float* samples, int frames);

    // The one-state networks' curves, indexed for the sample loop.
    CurveIndex oneStateIndexL, oneStateIndexR;
};
} // namespace Orv::Dax::FX::Sable::Osprey
