#pragma once

#include <chain/StyleFields.h>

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

    // The record's fields in the order of the preset object, as the field
    // list gives them.
    QUELLAN_PRESET_FIELDS(QUELLAN_FIELD_FLOAT_MEMBER, QUELLAN_FIELD_FLOAT_MEMBER, QUELLAN_FIELD_FLOAT_MEMBER)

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
    static const std::array<Parameter, 0 QUELLAN_PRESET_FIELDS(QUELLAN_FIELD_COUNT, QUELLAN_FIELD_COUNT, QUELLAN_FIELD_COUNT)>
        scParameters;
};

// The preset a new song or project starts with: the style's settings, the
// drives, push and markers neutral, gang, stereo and processed meters on.
Preset PresetFromStyle(const Style& style);
} // namespace QuellanMasteringDesktop
