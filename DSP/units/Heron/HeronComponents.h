#pragma once

// The tube equaliser circuit's component values: the tables the band
// selectors choose from, and the fixed parts around the amplifier.

namespace Orv::Dax::FX::Sable::Heron
{
// Component tables by selector, henry and farad.
inline constexpr double gcL1[] = {6.0, 4.0, 2.0, 1.2};
inline constexpr double gcL3[] = {1.759, 1.759, 0.968, 0.48, 0.2497, 0.2497};
inline constexpr double gcC3[] = {3.98e-6, 1e-6, 4.7e-7, 2.35e-7, 2e-7, 1e-7};
inline constexpr double gcL5[] = {0.2359, 0.13389, 0.07248, 0.05969, 0.05969, 0.0};
inline constexpr double gcC5[] = {4.7e-8, 4.7e-8, 3.3e-8, 2.35e-8, 1.5e-8, 0.0};
inline constexpr double gcL7[] = {0.04264, 0.0243, 0.03355, 0.012, 0.0058, 0.0};
inline constexpr double gcC7[] = {1.65e-8, 1.3e-8, 5.2e-9, 8.2e-9, 4.7e-9, 0.0};
inline constexpr double gcC9[] = {1.1e-7, 6.6e-8, 2e-8, 1e-8};

inline constexpr double kSourceGain = 430.0;
inline constexpr double kSourceOhm = 3700.0;
inline constexpr double kPotTrackOhm = 10000.0;
inline constexpr double kPotEndOhm = 1.0; // keeps either half above zero at the ends
inline constexpr double kBranchOhm = 620.0;
inline constexpr double kInductorShuntOhm = 10e6;
inline constexpr double kFeedbackOhm = 18000.0;
inline constexpr double kFeedbackFarad = 470e-6;
inline constexpr double kInvertingOhm = 4700.0;
inline constexpr double kGroundLegOhm = 2800.0;
inline constexpr double kGroundLegFarad = 47e-12;
} // namespace Orv::Dax::FX::Sable::Heron
