// The chain's setters: gains, switches, equaliser bands, unit settings and
// modes. They run between blocks; ConvZeroLatency and Oversample rebuild the
// responses and allocate, Flow only switches to its prepared pair.

#include "chain/ChainModule.h"

#include "chain/ChainStaging.h"

#include <algorithm>

namespace Orv::Dax::FX::Quellan::Chain
{
using namespace Staging;

// Each effective gain is recomputed from the stored base gain times the factor for the current
// flow, so repeated calls never compound. Any setter that changes a base gain or the flow has to
// call this afterwards, or the effective values stay stale.
void Module::ApplyFlowStaging()
{
    // Row 2 also serves any larger flow value, which keeps the index inside the table.
    const FlowStaging& s = kStaging[std::min(flow, 2u)];
    effectivePreGain = preGain * s.preGain;
    effectiveHeron2OspreyGain = heron2OspreyGain * s.heron2OspreyGain;
    effectiveOsprey2PloverGain = osprey2PloverGain * s.osprey2PloverGain;
    shaperCoefficient = s.shaperCoefficient;
}

// Only the target changes here; the gain in use follows through the smoother's ramp.
void Module::InputDriveL(float dB) { driveSmoothers[0].target = TK::Utils::dB2Linear(dB); }
void Module::InputDriveR(float dB) { driveSmoothers[1].target = TK::Utils::dB2Linear(dB); }

void Module::GainPre(float dB)
{
    preGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainHeron2Osprey(float dB)
{
    heron2OspreyGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainOsprey2Plover(float dB)
{
    osprey2PloverGain = TK::Utils::dB2Linear(dB);
    ApplyFlowStaging();
}

void Module::GainPlover2Wren(float dB) { plover2WrenGain = TK::Utils::dB2Linear(dB); }
void Module::GainWren2Tern(float dB) { wren2TernGain = TK::Utils::dB2Linear(dB); }
void Module::HeronOn(unsigned on) { heronOn = on != 0; }
void Module::PloverOn(unsigned on) { ploverOn = on != 0; }
void Module::WrenOn(unsigned on) { wrenOn = on != 0; }

void Module::TernOn(unsigned on)
{
    ternOn = on != 0;
    UpdateLatencyCompensation();
}

void Module::BassPush(unsigned on) { bassPush = on != 0; }

// The relaxed store publishes the flag alone and orders no other data. The limiter flag in tern is
// a plain field, set before the latency is worked out again.
void Module::Bypass(bool on)
{
    bypass.store(on, std::memory_order_relaxed);
    tern.bypass = on;
    UpdateLatencyCompensation();
}

void Module::Mono(bool on) { mono = on; }
void Module::Dithering(bool on)
{
    // The counter moves on every call, even when the setting stays the same.
    ditherAmount = on ? 1.0f : 0.0f;
    ++modeChanges;
}

// The dB value is kept in eqGains, while the unit gets one pot position for both channels, each
// followed by its own update. The band is not range-checked: the callers below pass 0 to 4.
void Module::SetBand(int band, float dB)
{
    eqGains[band] = dB;
    const float p = PotFromDb(dB);
    heron.SetBandPosition(unsigned(band), 0, p);
    heron.UpdateEQ(0);
    heron.SetBandPosition(unsigned(band), 1, p);
    heron.UpdateEQ(1);
}

void Module::Gain60Hz(float dB) { SetBand(0, dB); }
void Module::Gain120Hz(float dB) { SetBand(1, dB); }
void Module::Gain3kHz(float dB) { SetBand(2, dB); }
void Module::Gain6kHz(float dB) { SetBand(3, dB); }
void Module::Gain10kHz(float dB) { SetBand(4, dB); }

void Module::OspreyInput(float dB)
{
    // 0 dB therefore gives an input gain of 3.16, not 1.
    const float g = 3.16f * TK::Utils::dB2Linear(dB);
    osprey.inputGainL = g;
    osprey.inputGainR = g;
}

void Module::OspreyOutput(float dB)
{
    // Starting from the trims rather than the current gains keeps each channel's trim intact
    // however often this is called.
    const float g = TK::Utils::dB2Linear(dB);
    osprey.outputGainL = osprey.outputTrimL * g;
    osprey.outputGainR = osprey.outputTrimR * g;
}

void Module::OspreyThreshold(float threshold)
{
    // The threshold is linear, not in dB: 10 gives exactly thresholdScale, and 0 silences the side
    // chain gain.
    const float g = osprey.thresholdScale * (0.1f * threshold);
    osprey.sideChainGainL = g;
    osprey.sideChainGainR = g;
}

void Module::OspreyTimeConstant(int position)
{
    // SetKMethodL and SetKMethodR take no argument, so each position is stored before its call.
    osprey.timeConstantL = position;
    osprey.SetKMethodL();
    osprey.timeConstantR = position;
    osprey.SetKMethodR();
}

void Module::PloverThreshold(float dB) { plover.SetThreshold(TK::Utils::dB2Linear(dB)); }
void Module::RobinThreshold(float threshold) { wren.SetThreshold(threshold); }
void Module::RobinMakeUp(float makeUp) { wren.SetMakeUp(makeUp); }

void Module::Flow(unsigned newFlow)
{
    // A request of 7 is stored as 2. The store comes first because ApplyFlowStaging reads the
    // member, not the argument.
    flow = std::min(newFlow, 2u);
    ApplyFlowStaging();
    SelectFlowResponse();
    UpdateLatencyCompensation();
}

void Module::ConvZeroLatency(unsigned on)
{
    convZeroLatency = on != 0;
    CalculateIR();
    UpdateLatencyCompensation();
}

void Module::Mastered4iTunes(unsigned on)
{
    tern.LimitIntersample(on != 0);
    UpdateLatencyCompensation();
}

void Module::CompensateLatency(unsigned on)
{
    // The chain and tern hold separate copies of this switch; both change before the latency
    // update.
    compensateLatency = on != 0;
    tern.CompensateLatency(on != 0);
    UpdateLatencyCompensation();
}

void Module::Oversample(unsigned on)
{
    // The request is stored before the calls that follow, none of which receives it as an
    // argument; the latency comes last, once the rate is settled.
    oversamplingRequested = on != 0;
    RestartDelayLines();
    ClearOversamplers();
    ManageSampleRateAndOversampling();
    UpdateLatencyCompensation();
}
} // namespace Orv::Dax::FX::Quellan::Chain
