#include "chain/ChainMeters.h"

#include "chain/ChainModule.h"

#include <toolkit/core/Utils.h>

#include <algorithm>
#include <cmath>

namespace Orv::Dax::FX::Quellan::Chain
{
// RMS points of the needle law: silence, then -30 dB to -7 dB, then 0 dB.
const float gcMeterVolt[16] = {0.0f,        0.0316227749f, 0.1f,         0.14125374f,  0.158489317f, 0.177827939f,
                               0.199526235f, 0.223872095f, 0.251188636f, 0.281838298f, 0.316227764f, 0.334965438f,
                               0.354813367f, 0.398107171f, 0.446683586f, 1.0f};
// Needle angles at those points; the scale ends slightly past 90 degrees at
// -7 dB and settles back to 90 at full scale.
const float gcDegR[16] = {0.0f,  0.0f,  5.0f,  12.5f, 17.0f, 21.5f,  26.75f, 32.5f,
                          44.5f, 55.75f, 65.0f, 70.0f, 74.75f, 83.25f, 91.0f,  90.0f};

namespace
{
// A gain of 0 would read inf dB; 1e-6 (-120 dB) is far past any meter scale.
constexpr float kSmallestGain = 1e-6f;
} // namespace

float MeterNeedle(float meanSquare)
{
    float r = std::sqrt(meanSquare);
    if (!(r >= gcMeterVolt[0])) // NaN from a negative mean square
        return 0.0f;
    r = std::min(r, gcMeterVolt[15]);
    for (int i = 0; i < 15; ++i)
        if (r <= gcMeterVolt[i + 1])
            return gcDegR[i] + (r - gcMeterVolt[i]) * (gcDegR[i + 1] - gcDegR[i]) / (gcMeterVolt[i + 1] - gcMeterVolt[i]);
    return 0.0f;
}

float GainReductionDb(float gain)
{
    if (!(gain > kSmallestGain))
        gain = kSmallestGain;
    return std::max(0.0f, -20.0f * std::log10(gain));
}

float Module::GROsprey() const
{
    if (Bypass())
        return 0.0f;
    if (flow == gcFlowOsprey)
        return GainReductionDb(std::min(osprey.GetSmoothedGainL(), osprey.GetSmoothedGainR()));
    if (flow == gcFlowKestrel)
    {
        const float g = kestrel.compressor.GetMeterGain();
        return GainReductionDb(g * g);
    }
    return 0.0f;
}

float Module::GRPloverPeak() const
{
    if (Bypass())
        return 0.0f;
    const float gr = plover.GetPeakGainReduction();
    return std::max(0.0f, TK::Utils::FiniteOr(gr, 0.0f));
}

float Module::GRBusComp() const
{
    if (Bypass())
        return 0.0f;
    const float gr = 20.0f * std::max({0.0f, wren.GetGainReduction(0), wren.GetGainReduction(1)});
    return TK::Utils::FiniteOr(gr, 0.0f);
}
} // namespace Orv::Dax::FX::Quellan::Chain
