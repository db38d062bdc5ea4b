#include "model/Style.h"

namespace QuellanMasteringDesktop
{
const std::array<Style::Setting, 23> Style::scSettings{{
    {"BassPush", &Style::BassPush},
    {"RobinMakeUp", &Style::RobinMakeUp},
    {"RobinThreshold", &Style::RobinThreshold},
    {"HeronOn", &Style::HeronOn},
    {"OspreyInput", &Style::OspreyInput},
    {"OspreyOutput", &Style::OspreyOutput},
    {"OspreyThreshold", &Style::OspreyThreshold},
    {"OspreyTimeConstant", &Style::OspreyTimeConstant},
    {"Flow", &Style::Flow},
    {"Gain10kHz", &Style::Gain10kHz},
    {"Gain120Hz", &Style::Gain120Hz},
    {"Gain3kHz", &Style::Gain3kHz},
    {"Gain60Hz", &Style::Gain60Hz},
    {"Gain6kHz", &Style::Gain6kHz},
    {"GainHeron2Osprey", &Style::GainHeron2Osprey},
    {"GainOsprey2Plover", &Style::GainOsprey2Plover},
    {"GainPlover2Wren", &Style::GainPlover2Wren},
    {"GainPre", &Style::GainPre},
    {"GainWren2Tern", &Style::GainWren2Tern},
    {"TernOn", &Style::TernOn},
    {"PloverThreshold", &Style::PloverThreshold},
    {"PloverOn", &Style::PloverOn},
    {"WrenOn", &Style::WrenOn},
}};

Style::Style(juce::var style)
    : description(style.getProperty("description", {}).toString()),
      identifier(static_cast<int>(style.getProperty("identifier", 0))),
      name(style.getProperty("name", {}).toString())
{
    // A missing "settings" object is void, whose properties read as void: 0.
    const juce::var settings = style.getProperty("settings", {});
    for (const auto& setting : scSettings)
        this->*setting.field = static_cast<float>(settings.getProperty(setting.key, 0.0));
}

Style::~Style() = default;
} // namespace QuellanMasteringDesktop
