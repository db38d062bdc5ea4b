#pragma once

#include "model/Style.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
// The 40 factory styles read from the embedded resource, with the index of
// the current style and the names for the style menu.
class Styles
{
public:
    static constexpr int scDefaultIdentifier = 1001;

    Styles();
    // Reads the styles from the given JSON text instead of the resource.
    explicit Styles(const juce::String& jsonText);
    ~Styles();

    void UpdateNames();

    int GetNumStyles() const { return mStyles.size(); }
    // index from 0 to GetNumStyles() - 1
    const Style& GetStyle(int index) const { return mStyles.getReference(index); }
    // Index of the first style with this identifier, or -1.
    int IndexOfIdentifier(int identifier) const;

    juce::Value& GetCurrentStyleValue() { return mCurrentStyle; }
    juce::Value& GetNamesValue() { return mNames; }

private:
    juce::Array<Style> mStyles;
    juce::Value mCurrentStyle;
    juce::Value mNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Styles)
};
} // namespace QuellanMasteringDesktop
