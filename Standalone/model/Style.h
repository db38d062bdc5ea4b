#pragma once

#include <chain/StyleFields.h>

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

    QUELLAN_STYLE_FIELDS(QUELLAN_FIELD_FLOAT_MEMBER, QUELLAN_FIELD_FLOAT_MEMBER)

    struct Setting
    {
        const char* key;
        float Style::*field;
    };
    // The settings a style carries, in the order of the resource.
    static const std::array<Setting, 0 QUELLAN_STYLE_FIELDS(QUELLAN_FIELD_COUNT, QUELLAN_FIELD_COUNT)> scSettings;
};
} // namespace QuellanMasteringDesktop
