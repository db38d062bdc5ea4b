#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The chain view's artwork: six pieces of rack gear, 160 pixels wide with
// their rack ears and 1, 2 or 3 rack units high, and the blurred backdrop.
namespace SkinChain
{
struct UnitPicture
{
    const char* name;
    int rackUnits;
};
constexpr int kUnitWidth = 160;   // standard size
constexpr int kRackUnitHeight = 16;
// The small set's size of a standard length: the GUI scale 0.859375 (55/64),
// rounded down as the chain view rounds its layout.
constexpr int SmallSize(int standard) { return standard * 55 / 64; }
extern const UnitPicture kUnitPictures[6];

// Unit 0..5 in its standard-size coordinates (160 x rackUnits x 16).
void DrawUnit(juce::Graphics& g, int unit);

// The window from its top to the view area's bottom (1024 x 380), out of
// focus behind the chain view; topBars draws the sharp bars above it.
void DrawBlurredBackground(juce::Graphics& g, const std::function<void(juce::Graphics&)>& topBars);
} // namespace SkinChain
