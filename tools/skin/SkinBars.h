#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The main window's bars: the menu buttons of the top bar, the automation
// mode plates and the fields of the song/style/preset bar.
namespace Skin::Bars
{
using Draw = std::function<void(juce::Graphics&)>;
// The catalogue's button plate: brushed metal, bevel, warm tint when on.
using PlateFunction = void (*)(juce::Graphics&, juce::Rectangle<float>, bool on, int seed);
// The catalogue's small plate lamp at a centre, lit in a colour.
using LampFunction = void (*)(juce::Graphics&, juce::Point<float>, bool on, juce::Colour lit);

enum class Icon
{
    folderMenu, // opens the project menu
    exportArrow
};

// A top-bar button that runs a command or opens a menu (no lamp: it is no toggle).
Draw CommandPlate(PlateFunction plate, juce::String text, Icon icon, bool on, int seed);
// One automation mode: its lamp colour, a caption and an arrow that says the menu opens above.
Draw AutomationModePlate(PlateFunction plate, LampFunction lampOf, juce::String state, juce::Colour lamp, bool lit,
                         int seed);
// Captions and recessed displays of the song, style and preset buttons, over the top background.
void MenuBarFields(juce::Graphics& g);
} // namespace Skin::Bars
