#pragma once

// Gain law of the tube limiter's variable-gain stage: gain in dB at grid
// voltages -60 V to +30 V in steps of 0.09 V. The entries come from
// tools/osprey_varium_table.
namespace Orv::Dax::FX::Sable::Osprey
{
constexpr int scVariumTableSize = 1001;
constexpr float scVariumGridMinV = -60.0f;
constexpr float scVariumGridMaxV = 30.0f;
extern const float scVariumTable[scVariumTableSize];
} // namespace Orv::Dax::FX::Sable::Osprey
