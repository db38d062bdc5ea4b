#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing primitives of the skin: brushed dark metal, bevels, recesses,
// knobs, lamps and legends in the warm amber of the user interface.
namespace Skin
{
namespace Colours
{
const juce::Colour amber{251, 176, 59};
const juce::Colour amberBright{255, 205, 110};
const juce::Colour amberDeep{228, 161, 52};
const juce::Colour legend{255, 241, 200};
const juce::Colour beige{212, 193, 152};
const juce::Colour panel{44, 42, 40};
const juce::Colour panelDark{28, 27, 26};
const juce::Colour recess{14, 13, 13};
const juce::Colour offText{150, 144, 134};
} // namespace Colours

struct Fonts
{
    juce::Font bold;
    juce::Font light;
};
const Fonts& GetFonts();
void SetFonts(juce::Font bold, juce::Font light);

// Deterministic noise so that re-running the generator gives the same bytes.
void BrushedMetal(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, int seed, float streakAlpha = 0.05f);
void Bevel(juce::Graphics& g, juce::Rectangle<float> area, float corner, float strength = 1.0f);
void Recess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill = Colours::recess);
void Screw(juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);
void Legend(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
            juce::Colour colour = Colours::legend, bool bold = true,
            juce::Justification j = juce::Justification::centred);
void Glow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius);

// A machined knob: skirt with a scale well, knurled body, cap and pointer.
// angle in radians clockwise from 12 o'clock.
struct KnobStyle
{
    bool ring = false;        // an annulus only (the outer of two concentric knobs)
    float innerRadius = 0.0f; // for a ring
    bool cream = false;       // vintage cream cap
    bool pointerDot = false;
};
void Knob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle, const KnobStyle& style);

// Angle of position i of n over the usual 270-degree sweep.
float KnobAngle(int i, int n);

// Scale ticks on an arc around a centre.
void ScaleTicks(juce::Graphics& g, juce::Point<float> centre, float r0, float r1, float startAngle, float endAngle,
                int count, juce::Colour colour, float thickness);

juce::Image BoxBlur(const juce::Image& source, int radius, int passes);
} // namespace Skin
