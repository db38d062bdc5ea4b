#pragma once

#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
// The look of the project, song, style and preset menus: a rounded dark
// panel whose items are each underlined.
class PopupMenuLookAndFeel : public DialogLookAndFeel
{
public:
    PopupMenuLookAndFeel();
    static PopupMenuLookAndFeel& GetInstance();

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;

private:
    JUCE_DECLARE_NON_COPYABLE(PopupMenuLookAndFeel)
};
} // namespace QuellanMasteringDesktop
