#pragma once

// The tube equaliser's circuit as a continuous ten-state linear model: five
// boost/cut potentiometers bridging the two inputs of an ideal amplifier,
// each wiper feeding a tuned branch to ground, driven by 430 x the input
// behind 3700 ohm. States: 0..2 the voltages of C3, C5, C7; 3 of C9; 4 of
// the 47 pF capacitor; 5 of the 470 uF capacitor; 6 the current of L1; 7..9
// the currents of L3, L5, L7. Output: the amplifier's output voltage.
namespace Orv::Dax::FX::Sable::Heron
{
constexpr int scBands = 5;
constexpr int scNetworkStates = 10;

// Component scale factors, in this order.
enum ScaleFactor
{
    kScaleL1,
    kScaleL3,
    kScaleL5,
    kScaleL7,
    kScaleC9,
    kScaleFeedback,  // 18 kohm
    kScaleR4700,     // 4.7 kohm
    kScalePotTrack,  // 10 kohm
    kScaleBranch,    // 620 ohm
    kScaleFactorCount
};

// Number of usable selector positions per band: entries whose component
// value is zero cannot be selected (the model divides by every value).
constexpr int scSelectorCount[scBands] = {4, 6, 5, 5, 4};

struct ContinuousModel
{
    double A[scNetworkStates][scNetworkStates];
    double B[scNetworkStates];
    double C[scNetworkStates];
    double D;
};

// Builds the continuous model in closed form: with every capacitor replaced
// by a voltage source and every inductor by a current source the circuit is
// resistive, and the amplifier's virtual short decouples the five wipers.
// positions are 0..1 (clamped); selectors outside their tables are clamped to
// the nearest usable entry. Allocates nothing.
void BuildContinuousModel(const float (&positions)[scBands], const int (&selectors)[scBands],
                          const float (&scales)[kScaleFactorCount], ContinuousModel& model);
} // namespace Orv::Dax::FX::Sable::Heron
