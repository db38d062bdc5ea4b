#pragma once

// How the chain's settings reach its units: the per-flow gain staging and the
// equaliser's decibel-to-pot law. Private to the chain's sources.

#include <cmath>

namespace Orv::Dax::FX::Quellan::Chain::Staging
{
struct FlowStaging
{
    float responseGain;
    float preGain;
    float heron2OspreyGain;
    float osprey2PloverGain;
    float shaperCoefficient;
};

// Per flow: response gain, then the factors that stage the set gains.
inline constexpr FlowStaging kStaging[3] = {
    {1.0964782f, 0.7943282f, 0.25118864f, 4.6238103f, 0.01f},    // Osprey: +0.8, -2, -12, +13.3 dB
    {1.1481537f, 1.9952624f, 1.0f, 0.5011872f, 0.0454464443f},   // Kestrel: +1.2, +6, 0, -6 dB
    {1.0839269f, 3.981072f, 1.0f, 0.25118864f, 0.0149623547f},   // none: +0.7, +12, 0, -12 dB
};

// Band frequency selectors of the equaliser, fixed for the chain's life.
inline constexpr int kHeronSelectors[5] = {2, 1, 2, 0, 2};

inline float PotFromDb(float dB)
{
    return powf((dB + 34.0f) / 68.0f, 1.28f);
}
} // namespace Orv::Dax::FX::Quellan::Chain::Staging
