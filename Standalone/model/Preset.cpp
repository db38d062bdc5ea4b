#include "model/Preset.h"

#include "model/Style.h"

namespace QuellanMasteringDesktop
{
namespace
{
// Stored presets hold the push knob's percent as -10 to +10.
constexpr float scPushKnobStoredScale = 0.1f;
constexpr float scPushKnobLoadedScale = 10.0f;
} // namespace

// GainMarker sits after Gain6kHz here, unlike its place among the fields.
const std::array<Preset::Parameter, 32> Preset::scParameters{{
    {"BassPush", &Preset::BassPush},
    {"RobinMakeUp", &Preset::RobinMakeUp},
    {"RobinThreshold", &Preset::RobinThreshold},
    {"HeronOn", &Preset::HeronOn},
    {"OspreyInput", &Preset::OspreyInput},
    {"OspreyOutput", &Preset::OspreyOutput},
    {"OspreyThreshold", &Preset::OspreyThreshold},
    {"OspreyTimeConstant", &Preset::OspreyTimeConstant},
    {"Flow", &Preset::Flow},
    {"Gain10kHz", &Preset::Gain10kHz},
    {"Gain120Hz", &Preset::Gain120Hz},
    {"Gain3kHz", &Preset::Gain3kHz},
    {"Gain60Hz", &Preset::Gain60Hz},
    {"Gain6kHz", &Preset::Gain6kHz},
    {"GainMarker", &Preset::GainMarker},
    {"GainHeron2Osprey", &Preset::GainHeron2Osprey},
    {"GainOsprey2Plover", &Preset::GainOsprey2Plover},
    {"GainPlover2Wren", &Preset::GainPlover2Wren},
    {"GainPre", &Preset::GainPre},
    {"GainWren2Tern", &Preset::GainWren2Tern},
    {"InputDriveL", &Preset::InputDriveL},
    {"InputDriveR", &Preset::InputDriveR},
    {"InputGang", &Preset::InputGang},
    {"TernOn", &Preset::TernOn},
    {"MasterBypass", &Preset::MasterBypass},
    {"MetersModeOnProcess", &Preset::MetersModeOnProcess},
    {"MonitoringStereo", &Preset::MonitoringStereo},
    {"PloverThreshold", &Preset::PloverThreshold},
    {"PloverOn", &Preset::PloverOn},
    {"PushKnob", &Preset::PushKnob},
    {"PushMarker", &Preset::PushMarker},
    {"WrenOn", &Preset::WrenOn},
}};

void Preset::Save(juce::var& data) const
{
    juce::Array<juce::var> parameters;
    for (const auto& parameter : scParameters)
    {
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
    preset.BassPush = style.BassPush;
    preset.RobinMakeUp = style.RobinMakeUp;
    preset.RobinThreshold = style.RobinThreshold;
    preset.HeronOn = style.HeronOn;
    preset.OspreyInput = style.OspreyInput;
    preset.OspreyOutput = style.OspreyOutput;
    preset.OspreyThreshold = style.OspreyThreshold;
    preset.OspreyTimeConstant = style.OspreyTimeConstant;
    preset.Flow = style.Flow;
    preset.Gain10kHz = style.Gain10kHz;
    preset.Gain120Hz = style.Gain120Hz;
    preset.Gain3kHz = style.Gain3kHz;
    preset.Gain60Hz = style.Gain60Hz;
    preset.Gain6kHz = style.Gain6kHz;
    preset.GainHeron2Osprey = style.GainHeron2Osprey;
    preset.GainOsprey2Plover = style.GainOsprey2Plover;
    preset.GainPlover2Wren = style.GainPlover2Wren;
    preset.GainPre = style.GainPre;
    preset.GainWren2Tern = style.GainWren2Tern;
    preset.TernOn = style.TernOn;
    preset.PloverThreshold = style.PloverThreshold;
    preset.PloverOn = style.PloverOn;
    preset.WrenOn = style.WrenOn;
    preset.InputGang = 1.0f;
    preset.MetersModeOnProcess = 1.0f;
    preset.MonitoringStereo = 1.0f;
    return preset;
}
} // namespace QuellanMasteringDesktop
