#pragma once

#include <juce_graphics/juce_graphics.h>

// Helpers of the waveform panel's images (the automation tool bar keys).
namespace Skin
{
// The largest legend height up to maxHeight at which the text fits the
// width in the legend face (bold or light, with the legend's kerning).
float FittingLegendHeight(const juce::String& text, float width, float maxHeight, bool bold = true);
} // namespace Skin
