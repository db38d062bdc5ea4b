/*
 * Hands a StyleSettings record to the chain's setters in two groups, the unit settings first and
 * then the starting points of the user's controls, with ApplyStyle running both. Nothing is kept
 * here: apart from the input drive, each value goes straight from the record to the setter of the
 * same name.
 */
#include "chain/ChainStyle.h"

#include "chain/ChainModule.h"

namespace Orv::Dax::FX::Quellan::Chain
{
void ApplyStyleUnitSettings(Module& chain, const StyleSettings& style)
{
    // Styles carry every value as a number; switches and positions are whole.
    chain.BassPush(unsigned(style.BassPush));
    chain.HeronOn(unsigned(style.HeronOn));
    chain.OspreyInput(style.OspreyInput);
    chain.OspreyOutput(style.OspreyOutput);
    chain.OspreyThreshold(style.OspreyThreshold);
    // The cast drops any fraction, so a position stored as 2.0 arrives as 2.
    chain.OspreyTimeConstant(int(style.OspreyTimeConstant));
    chain.Flow(unsigned(style.Flow));
    chain.GainHeron2Osprey(style.GainHeron2Osprey);
    chain.GainOsprey2Plover(style.GainOsprey2Plover);
    chain.GainPlover2Wren(style.GainPlover2Wren);
    chain.GainPre(style.GainPre);
    chain.GainWren2Tern(style.GainWren2Tern);
    chain.TernOn(unsigned(style.TernOn));
    chain.PloverOn(unsigned(style.PloverOn));
    chain.WrenOn(unsigned(style.WrenOn));
}

void ApplyStyleControls(Module& chain, const StyleSettings& style, float inputDriveDb)
{
    // The drive comes from the caller, not from the style, and both channels get the same value.
    chain.InputDriveL(inputDriveDb);
    chain.InputDriveR(inputDriveDb);
    chain.Gain60Hz(style.Gain60Hz);
    chain.Gain120Hz(style.Gain120Hz);
    chain.Gain3kHz(style.Gain3kHz);
    chain.Gain6kHz(style.Gain6kHz);
    chain.Gain10kHz(style.Gain10kHz);
    chain.PloverThreshold(style.PloverThreshold);
    chain.RobinThreshold(style.RobinThreshold);
    chain.RobinMakeUp(style.RobinMakeUp);
}

void ApplyStyle(Module& chain, const StyleSettings& style, float inputDriveDb)
{
    ApplyStyleUnitSettings(chain, style);
    ApplyStyleControls(chain, style, inputDriveDb);
}
} // namespace Orv::Dax::FX::Quellan::Chain
