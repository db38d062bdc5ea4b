/*
 * Converts a preset between float fields and a dynamic object, with one table of keys and member
 * pointers driving both directions. Push alone changes units on the way: percent in memory, tenths
 * of that in the object. A new preset can also be filled from a style by copying the fields both
 * name alike.
 */
#include "model/Preset.h"

#include "model/ControlParameters.h"
#include "model/Style.h"

namespace QuellanMasteringDesktop
{
namespace
{
// Stored presets hold the push knob's percent as -10 to +10.
constexpr float scPushKnobStoredScale = kPushStoredPerPercent;
constexpr float scPushKnobLoadedScale = 10.0f;
} // namespace

// The key is the field's own name as text, so renaming a field changes the stored key and existing
// entries then load as 0.
#define QUELLAN_PRESET_ENTRY(key, kind) Preset::Parameter{#key, &Preset::key},
const decltype(Preset::scParameters) Preset::scParameters{
    {QUELLAN_PRESET_FIELDS(QUELLAN_PRESET_ENTRY, QUELLAN_PRESET_ENTRY, QUELLAN_PRESET_ENTRY)}};
#undef QUELLAN_PRESET_ENTRY

void Preset::Save(juce::var& data) const
{
    juce::Array<juce::var> parameters;
    for (const auto& parameter : scParameters)
    {
        // Scaled in a copy, so saving leaves the preset unchanged: a push of 50 is stored as 5.
        float value = this->*parameter.field;
        if (parameter.field == &Preset::PushKnob)
            value *= scPushKnobStoredScale;
        parameters.add(Encode(parameter.key, value));
    }

    auto* object = new juce::DynamicObject();
    data = juce::var(object);
    object->setProperty("name", name);
    object->setProperty("styleid", styleid);
    object->setProperty("parameters", parameters);
}

void Preset::Load(const juce::var& data)
{
    name = data.getProperty("name", {}).toString();
    styleid = static_cast<int>(data.getProperty("styleid", 0));
    const juce::var parameters = data.getProperty("parameters", {});
    for (const auto& parameter : scParameters)
        this->*parameter.field = Decode(parameters, parameter.key);
    // Must follow the loop, which has just overwritten the field with the stored value: 5 becomes
    // 50 again.
    PushKnob *= scPushKnobLoadedScale;
}

juce::var Preset::Encode(juce::StringRef key, float value)
{
    auto* object = new juce::DynamicObject();
    juce::var entry(object);
    object->setProperty("param", juce::String(key));
    object->setProperty("value", static_cast<double>(value));
    return entry;
}

float Preset::Decode(const juce::var& parameters, juce::StringRef key)
{
    // Null unless the var holds an array, so an absent list gives 0 for every key.
    if (const auto* entries = parameters.getArray())
        for (const auto& entry : *entries)
            if (entry.getProperty("param", {}).toString() == key)
                return static_cast<float>(entry.getProperty("value", 0.0));
    return 0.0f;
}

Preset PresetFromStyle(const Style& style)
{
    Preset preset;
    preset.styleid = style.identifier;
#define QUELLAN_COPY_FROM_STYLE(key, kind) preset.key = style.key;
    QUELLAN_STYLE_FIELDS(QUELLAN_COPY_FROM_STYLE, QUELLAN_COPY_FROM_STYLE)
#undef QUELLAN_COPY_FROM_STYLE
    preset.InputGang = 1.0f;
    preset.MetersModeOnProcess = 1.0f;
    preset.MonitoringStereo = 1.0f;
    return preset;
}
} // namespace QuellanMasteringDesktop
