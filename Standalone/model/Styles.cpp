/*
 * Builds the style list from JSON, then the menu names and the current index from that list. Text
 * that cannot be parsed leaves the list empty.
 */
#include "model/Styles.h"

#include "model/SyncValueSource.h"

#include <BinaryData.h>

namespace QuellanMasteringDesktop
{
Styles::Styles()
    : Styles(juce::String::fromUTF8(BinaryData::QDStyles_json, BinaryData::QDStyles_jsonSize))
{
}

Styles::Styles(const juce::String& jsonText) : mCurrentStyle(new SyncValueSource(-1))
{
    juce::var parsed;
    if (juce::JSON::parse(jsonText, parsed).wasOk())
    {
        if (const auto* list = parsed.getProperty("styles", {}).getArray())
        {
            for (const auto& style : *list)
                mStyles.add(Style(style));
            UpdateNames();
        }
    }
    // Looked up after the list is filled. Without that identifier the value stays -1, which is no
    // valid argument for GetStyle.
    mCurrentStyle = IndexOfIdentifier(scDefaultIdentifier);
}

Styles::~Styles() = default;

void Styles::UpdateNames()
{
    // Names keep the order of mStyles, so a position in the menu is also a style index.
    juce::Array<juce::var> names;
    for (const auto& style : mStyles)
        names.add(style.name);
    mNames = juce::var(names);
}

int Styles::IndexOfIdentifier(int identifier) const
{
    for (int i = 0; i < mStyles.size(); ++i)
        if (mStyles.getReference(i).identifier == identifier)
            return i;
    return -1;
}
} // namespace QuellanMasteringDesktop
