#pragma once

// A factory style's settings as the chain takes them, without the model's
// types: the 23 values of a style in the styles resource, by their keys there,
// and the hand-over of a style to the chain. The processor hands its styles
// over through these, and the tools and tests that run the chain without the
// application do the same.

namespace Orv::Dax::FX::Quellan::Chain
{
class Module;

struct StyleSettings
{
    float BassPush = 0.0f;
    float RobinMakeUp = 0.0f;
    float RobinThreshold = 0.0f;
    float HeronOn = 0.0f;
    float OspreyInput = 0.0f;
    float OspreyOutput = 0.0f;
    float OspreyThreshold = 0.0f;
    float OspreyTimeConstant = 0.0f;
    float Flow = 0.0f;
    float Gain10kHz = 0.0f;
    float Gain120Hz = 0.0f;
    float Gain3kHz = 0.0f;
    float Gain60Hz = 0.0f;
    float Gain6kHz = 0.0f;
    float GainHeron2Osprey = 0.0f;
    float GainOsprey2Plover = 0.0f;
    float GainPlover2Wren = 0.0f;
    float GainPre = 0.0f;
    float GainWren2Tern = 0.0f;
    float TernOn = 0.0f;
    float PloverThreshold = 0.0f;
    float PloverOn = 0.0f;
    float WrenOn = 0.0f;
};

// The style's unit settings, which no control of the user's turns: switches,
// the tube limiter's levels and time constant, the flow and the stage gains.
// Allocates nothing: the flow switches to responses prepared with the rate.
void ApplyStyleUnitSettings(Module& chain, const StyleSettings& style);

// The style's starting points of the user's controls, in physical units:
// both input drives at inputDriveDb, the five bands, the de-esser and
// compressor thresholds and the make-up.
void ApplyStyleControls(Module& chain, const StyleSettings& style, float inputDriveDb = 0.0f);

// Both, in that order: the chain as the style leaves it before the user turns
// anything.
void ApplyStyle(Module& chain, const StyleSettings& style, float inputDriveDb = 0.0f);
} // namespace Orv::Dax::FX::Quellan::Chain
