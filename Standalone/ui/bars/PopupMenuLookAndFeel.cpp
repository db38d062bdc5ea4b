#include "PopupMenuLookAndFeel.h"

namespace QuellanMasteringDesktop
{
PopupMenuLookAndFeel::PopupMenuLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(38, 38, 38).withAlpha(0.99f));
    setColour(juce::PopupMenu::textColourId, juce::Colour(255, 241, 200));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colours::white);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white);
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
}

PopupMenuLookAndFeel& PopupMenuLookAndFeel::GetInstance()
{
    static PopupMenuLookAndFeel sInstance;
    return sInstance;
}

void PopupMenuLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(0.5f, 0.5f, static_cast<float>(juce::jmax(0, width - 1)),
                           static_cast<float>(juce::jmax(0, height - 1)), 5.0f);
}

void PopupMenuLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto left = static_cast<float>(area.getX() + 1);
    const auto right = static_cast<float>(area.getRight() - 1);
    if (isSeparator)
    {
        g.setColour(juce::Colours::white.withAlpha(0.75f));
        g.drawHorizontalLine(area.getY(), left, right);
        return;
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        DialogLookAndFeel::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);
    }
    g.setColour(juce::Colour(212, 212, 212).withAlpha(0.5f));
    g.drawHorizontalLine(area.getBottom() - 1, left, right);
}

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    return getGlobalFont(false).withHeight(16.0f);
}

void PopupMenuLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V2::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                                    idealHeight);
    idealHeight = isSeparator ? 1 : juce::jmax(idealHeight, 30);
}

int PopupMenuLookAndFeel::getMenuWindowFlags()
{
    return juce::ComponentPeer::windowIsSemiTransparent;
}
} // namespace QuellanMasteringDesktop
