#pragma once

#include <juce_graphics/juce_graphics.h>

// The control panel's knobs, shaded pixel by pixel: a knurled grip, a
// chamfered cap of turned metal whose highlights stay with the light while
// the knob turns, and an inlaid pointer.
namespace Skin
{
struct HardwareKnobStyle
{
    enum class Finish
    {
        silver, // bead-blasted aluminium cap, dark pointer
        black   // black anodised aluminium, amber pointer
    };
    Finish finish = Finish::black;
    bool ring = false;        // an annulus only: the outer knob of a concentric pair
    float innerRadius = 0.0f; // of the ring's hole, standard pixels
};

// Draws the knob centred in a cell of cellW x cellH standard pixels; angle
// in radians clockwise from 12 o'clock. Rendered at the context's physical
// resolution, so the small set is as sharp as the standard one.
void HardwareKnob(juce::Graphics& g, float cellW, float cellH, float radius, float angle, const HardwareKnobStyle& style);
} // namespace Skin
