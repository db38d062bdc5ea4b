#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
namespace BarImages
{
// Gives a bar's image button its skin: the "Off" image when normal and under
// the mouse, the down image while pressed or toggled on, drawn unscaled and
// clickable everywhere. A down overlay tints the pressed state.
void Apply(juce::ImageButton& button, const juce::Image& normal, const juce::Image& down,
           juce::Colour downOverlay = juce::Colours::transparentBlack);
} // namespace BarImages
} // namespace QuellanMasteringDesktop
