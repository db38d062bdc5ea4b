#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
namespace SkinImages
{
// The embedded skin image of that base name for the GUI size (0 standard,
// 1 small), through the image cache; a null image when it is not embedded.
juce::Image Load(const juce::String& baseName, int resolution);

// The same for the current GUI size.
juce::Image Load(const juce::String& baseName);

// An image that exists once for both sizes (the information dialog's logos).
juce::Image LoadSingle(const juce::String& resourceName);
} // namespace SkinImages
} // namespace QuellanMasteringDesktop
