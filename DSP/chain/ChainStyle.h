#pragma once

// The hand-over of a factory style to the chain, for any record that carries
// a style's settings under their keys in the styles resource (BassPush, Flow,
// Gain60Hz, ...): the processor's internal state, the model's style, or the
// table the build writes from the resource for programs that run the chain
// without the application (generated/FactoryStyles.h). The processor hands
// its styles over through these, so tools and tests that use them set the
// chain as the product does.

#include <chain/ChainModule.h>

namespace Orv::Dax::FX::Quellan::Chain
{
// Switches, flows and positions arrive as floats and are truncated; a value
// that has no integer (NaN, out of range) counts as 0 instead of being
// undefined behaviour.
inline int TruncateStyleValue(float x)
{
    if (!(x > -1.0f && x < 1.0e6f))
        return 0;
    return x < 0.0f ? 0 : static_cast<int>(x);
}

// The style's unit settings, which no control of the user's turns, in the
// order the processor hands them over: switches, the tube limiter's levels
// and time constant, the flow and the stage gains. Allocates nothing: the
// flow switches to responses prepared with the rate.
template <class Settings>
void ApplyStyleUnitSettings(Module& chain, const Settings& s)
{
    chain.BassPush(static_cast<unsigned>(TruncateStyleValue(s.BassPush)));
    chain.HeronOn(static_cast<unsigned>(TruncateStyleValue(s.HeronOn)));
    chain.OspreyInput(s.OspreyInput);
    chain.OspreyOutput(s.OspreyOutput);
    chain.OspreyThreshold(s.OspreyThreshold);
    chain.OspreyTimeConstant(TruncateStyleValue(s.OspreyTimeConstant));
    chain.Flow(static_cast<unsigned>(TruncateStyleValue(s.Flow)));
    chain.GainHeron2Osprey(s.GainHeron2Osprey);
    chain.GainOsprey2Plover(s.GainOsprey2Plover);
    chain.GainPlover2Wren(s.GainPlover2Wren);
    chain.GainPre(s.GainPre);
    chain.GainWren2Tern(s.GainWren2Tern);
    chain.TernOn(static_cast<unsigned>(TruncateStyleValue(s.TernOn)));
    chain.PloverOn(static_cast<unsigned>(TruncateStyleValue(s.PloverOn)));
    chain.WrenOn(static_cast<unsigned>(TruncateStyleValue(s.WrenOn)));
}

// The style's starting points of the user's controls in physical units, as
// the chain gets them before anyone turns a control: both input drives at
// inputDriveDb, the five bands, the de-esser and compressor thresholds and
// the make-up. (The processor reaches these through its parameters.)
template <class Settings>
void ApplyStyleControls(Module& chain, const Settings& s, float inputDriveDb = 0.0f)
{
    chain.InputDriveL(inputDriveDb);
    chain.InputDriveR(inputDriveDb);
    chain.Gain60Hz(s.Gain60Hz);
    chain.Gain120Hz(s.Gain120Hz);
    chain.Gain3kHz(s.Gain3kHz);
    chain.Gain6kHz(s.Gain6kHz);
    chain.Gain10kHz(s.Gain10kHz);
    chain.PloverThreshold(s.PloverThreshold);
    chain.RobinThreshold(s.RobinThreshold);
    chain.RobinMakeUp(s.RobinMakeUp);
}

// Both, in that order: the chain as the style leaves it.
template <class Settings>
void ApplyStyle(Module& chain, const Settings& s, float inputDriveDb = 0.0f)
{
    ApplyStyleUnitSettings(chain, s);
    ApplyStyleControls(chain, s, inputDriveDb);
}
} // namespace Orv::Dax::FX::Quellan::Chain
