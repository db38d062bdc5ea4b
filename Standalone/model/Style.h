#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace QuellanMasteringDesktop
{
// One factory style: the chain settings the user does not turn directly,
// plus the starting points of the bands, thresholds and make-up.
class Style
{
public:
    explicit Style(juce::var style = {});
    ~Style();

    juce::String description;
    int identifier = 0;
    juce::String name;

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

    struct Setting
    {
        const char* key;
        float Style::*field;
    };
    // The settings a style carries, in the order of the resource.
    static const std::array<Setting, 23> scSettings;
};
} // namespace QuellanMasteringDesktop
