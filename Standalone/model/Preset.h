#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace QuellanMasteringDesktop
{
class Style;

// A complete setting of the mastering chain in physical units, exchanged
// between the processor, the presets list and the project files.
class Preset
{
public:
    juce::String name;
    int styleid = 0;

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
    float GainMarker = 0.0f;
    float GainPlover2Wren = 0.0f;
    float GainPre = 0.0f;
    float GainWren2Tern = 0.0f;
    float InputDriveL = 0.0f;
    float InputDriveR = 0.0f;
    float InputGang = 0.0f;
    float TernOn = 0.0f;
    float MasterBypass = 0.0f;
    float MetersModeOnProcess = 0.0f;
    float MonitoringStereo = 0.0f;
    float PloverThreshold = 0.0f;
    float PloverOn = 0.0f;
    float PushKnob = 0.0f;
    float PushMarker = 0.0f;
    float WrenOn = 0.0f;

    // Replaces the var with a new preset object.
    void Save(juce::var& data) const;
    // Fills every field from a preset object; never fails.
    void Load(const juce::var& data);

    static juce::var Encode(juce::StringRef key, float value);
    // Value of the first entry whose "param" is exactly the key, or 0.
    static float Decode(const juce::var& parameters, juce::StringRef key);

    struct Parameter
    {
        const char* key;
        float Preset::*field;
    };
    // The entries of a preset object, in the order they are written.
    static const std::array<Parameter, 32> scParameters;
};

// The preset a new song or project starts with: the style's settings, the
// drives, push and markers neutral, gang, stereo and processed meters on.
Preset PresetFromStyle(const Style& style);
} // namespace QuellanMasteringDesktop
