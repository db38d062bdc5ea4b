/*
 * Fills a style from a JSON object, using one table that pairs each setting's key with its member.
 */
#include "model/Style.h"

namespace QuellanMasteringDesktop
{
// The key is the field's own name as text, so renaming a field in the list also changes the JSON
// property it is read from.
#define QUELLAN_STYLE_SETTING(key, kind) Style::Setting{#key, &Style::key},
const decltype(Style::scSettings) Style::scSettings{{QUELLAN_STYLE_FIELDS(QUELLAN_STYLE_SETTING, QUELLAN_STYLE_SETTING)}};
#undef QUELLAN_STYLE_SETTING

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
