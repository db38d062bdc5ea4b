#pragma once

// The hand-over of a factory style to the chain, for any record that carries
// a style's settings under their keys in the styles resource (BassPush, Flow,
// Gain60Hz, ...): the processor's internal state, the model's style, or the
// table the build writes from the resource for programs that run the chain
// without the application (generated/FactoryStyles.h). The processor hands
// its styles over through these, so tools and tests that use them set the
// chain as the product does.

#include <chain/ChainModule.h>
#include <chain/StyleFields.h>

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

inline unsigned StyleSwitch(float x) { return static_cast<unsigned>(TruncateStyleValue(x)); }
inline int StylePosition(float x) { return TruncateStyleValue(x); }
inline float StyleLevel(float x) { return x; }

// The style's unit settings, which no control of the user's turns, in the
// order of the field list: switches, the tube limiter's levels and time
// constant, the flow and the stage gains. Allocates nothing: the flow
// switches to responses prepared with the rate.
template <class Settings>
void ApplyStyleUnitSettings(Module& chain, const Settings& s)
{
#define QUELLAN_HAND_OVER(key, kind) chain.key(Style##kind(s.key));
    QUELLAN_STYLE_UNIT_FIELDS(QUELLAN_HAND_OVER)
#undef QUELLAN_HAND_OVER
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
