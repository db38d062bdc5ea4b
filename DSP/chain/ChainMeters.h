#pragma once

// The law of the chain's meters: the VU needles' RMS-to-degrees curve and the
// gain-reduction readings in dB.

namespace Orv::Dax::FX::Quellan::Chain
{
// Needle law of the four VU meters: RMS (linear, full scale 1) to degrees.
extern const float gcMeterVolt[16];
extern const float gcDegR[16];

// Needle angle in degrees for a mean square s; 0 for silence, a negative
// mean square (low-pass undershoot) or NaN.
float MeterNeedle(float meanSquare);

// Gain reduction in dB of a linear gain, floored so that a zero gain reads a
// large finite value instead of inf.
float GainReductionDb(float gain);
} // namespace Orv::Dax::FX::Quellan::Chain
