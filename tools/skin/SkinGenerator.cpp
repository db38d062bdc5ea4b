// Draws every skin image of the user interface in the standard and the small
// ("13Inch") size, and the two logos of the information dialog, into the
// folder given on the command line. Everything is drawn in the standard
// size's coordinates and scaled to the small size, so both sets match.
//
//   quellan_skin <output folder> <Roboto-Bold.ttf> <Roboto-Light.ttf>
#include "SkinChain.h"
#include "SkinDrawing.h"
#include "SkinWaveform.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <iostream>
#include <vector>

using namespace Skin;

namespace
{
using Draw = std::function<void(juce::Graphics&)>;
using DrawCell = std::function<void(juce::Graphics&, int frame, int frames)>;

// A sheet of knob frames. Frames fill the cells from left to right, then row by row, and there may
// be fewer frames than cells: 64 columns by 2 rows hold 127 frames and leave the last cell
// transparent.
struct Film
{
    int columns = 1, rows = 1, frames = 1;
    DrawCell drawCell;
};

// One picture to write. Either draw or film.drawCell is set, and Render looks at film.drawCell to
// tell which. For a film the sizes are those of the whole sheet, not of one cell. Catalogue fills
// the members by position, so a new member or a new order affects its two helpers as well.
struct Entry
{
    juce::String name; // resource base name; "13Inch" is inserted for the small set
    int width, height;           // standard size
    int smallWidth, smallHeight; // small size; 0 for a single-size image
    Draw draw;                   // in standard coordinates
    Film film;                   // used when film.drawCell is set
};

constexpr float kPi = juce::MathConstants<float>::pi;

juce::Rectangle<float> Bounds(float w, float h) { return {0.0f, 0.0f, w, h}; }

//==============================================================================
// Buttons of the bars

void Plate(juce::Graphics& g, juce::Rectangle<float> r, bool on, int seed)
{
    // The clip keeps the metal and the amber tint inside the rounded plate, as BrushedMetal paints
    // plain rectangles. The outline at the end lies outside this clip, so restoreState has to come
    // before it.
    juce::Path clip;
    clip.addRoundedRectangle(r.reduced(1.0f), 4.0f);
    g.saveState();
    g.reduceClipRegion(clip);
    BrushedMetal(g, r, on ? juce::Colour(62, 56, 48) : juce::Colour(50, 48, 45), seed, 0.04f);
    if (on)
    {
        g.setGradientFill(juce::ColourGradient::vertical(Colours::amber.withAlpha(0.16f), r.getY(),
                                                         Colours::amber.withAlpha(0.02f), r.getBottom()));
        g.fillRect(r);
    }
    g.restoreState();
    Bevel(g, r.reduced(1.0f), 4.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRoundedRectangle(r.reduced(0.5f), 4.5f, 1.0f);
}

// A small lamp on the left of a plate: lit amber when on.
void PlateLamp(juce::Graphics& g, juce::Point<float> c, bool on, juce::Colour lit = Colours::amber)
{
    // The glow goes first and reaches 7 units, well past the lamp's radius of 2.5, so the lamp
    // covers its middle and a halo remains around it.
    if (on)
        Glow(g, {c.x, c.y, 0.0f, 0.0f}, lit.withAlpha(0.5f), 7.0f);
    g.setColour(on ? lit.brighter(0.3f) : juce::Colour(70, 62, 52));
    g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(c));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(c), 0.8f);
}

// Returns the drawing as a closure that holds copies of the arguments, since it runs in Render,
// after the variables that supplied them are gone. The plate takes its size from the clip region,
// which Render sets to the entry's standard size, so one function serves plates of different
// widths.
Draw TextPlate(juce::String text, bool on, int seed, float textHeight = 13.0f)
{
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat();
        Plate(g, r, on, seed);
        PlateLamp(g, {r.getX() + 14.0f, r.getCentreY()}, on);
        Legend(g, text, r.withTrimmedLeft(22.0f).withTrimmedRight(6.0f), textHeight, on ? Colours::amberBright : Colours::offText);
    };
}

void PlayShape(juce::Path& p, juce::Point<float> c, float s)
{
    p.addTriangle(c.x - s * 0.45f, c.y - s * 0.55f, c.x - s * 0.45f, c.y + s * 0.55f, c.x + s * 0.6f, c.y);
}

// kind picks the symbol: 0 is rewind, 1 is play and any other value is loop, in the order of the
// transport array in Catalogue. The plate and the glow go first so that the symbol lies on top.
Draw TransportPlate(int kind, bool on, int seed)
{
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat();
        Plate(g, r, on, seed);
        const auto c = r.getCentre();
        const auto colour = on ? Colours::amberBright : Colours::offText;
        if (on)
            Glow(g, {c.x, c.y, 0.0f, 0.0f}, Colours::amber.withAlpha(0.25f), 20.0f);
        g.setColour(colour);
        juce::Path p;
        if (kind == 0) // rewind: bar and two triangles pointing left
        {
            p.addRectangle(c.x - 13.0f, c.y - 7.0f, 2.5f, 14.0f);
            p.addTriangle(c.x - 10.0f, c.y, c.x - 1.0f, c.y - 7.0f, c.x - 1.0f, c.y + 7.0f);
            p.addTriangle(c.x - 1.0f, c.y, c.x + 8.0f, c.y - 7.0f, c.x + 8.0f, c.y + 7.0f);
            g.fillPath(p);
        }
        else if (kind == 1) // play
        {
            PlayShape(p, c, 15.0f);
            g.fillPath(p);
        }
        else // loop: an open circle with an arrow head
        {
            // The arc runs clockwise from 63 to 333 degrees, a sweep of 270 that leaves 90 degrees
            // open at the top. It is stroked, as filling it would close the shape across the gap.
            p.addCentredArc(c.x, c.y, 9.0f, 9.0f, 0.0f, 0.35f * kPi, 1.85f * kPi, true);
            g.strokePath(p, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // The same angle as the start of the arc, 0.35 pi, places the arrow head on that end;
            // change both together.
            const auto tip = c.getPointOnCircumference(9.0f, 0.35f * kPi);
            juce::Path head;
            head.addTriangle(tip.x - 4.5f, tip.y - 4.5f, tip.x + 4.5f, tip.y - 1.5f, tip.x - 1.0f, tip.y + 4.0f);
            g.fillPath(head);
        }
    };
}

Draw AutomationPlate(juce::String state, juce::Colour lamp, bool lit, int seed)
{
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat();
        Plate(g, r, false, seed);
        PlateLamp(g, {r.getX() + 14.0f, r.getCentreY()}, lit, lamp);
        Legend(g, "AUTO", r.withTrimmedLeft(24.0f).withWidth(36.0f), 9.0f, Colours::offText, false,
               juce::Justification::centredLeft);
        // The state text ends 20 units before the right edge to leave room for the arrow, whose
        // left corner is 16 units from that edge. On a 116-unit plate the text gets 116 - 56 - 20
        // = 40 units.
        Legend(g, state, r.withTrimmedLeft(56.0f).withTrimmedRight(20.0f), 12.0f, lit ? Colours::amberBright : Colours::legend,
               true, juce::Justification::centredLeft);
        // A small up arrow: the menu opens above.
        juce::Path arrow;
        const float x = r.getRight() - 12.0f, y = r.getCentreY();
        arrow.addTriangle(x - 4.0f, y + 2.5f, x + 4.0f, y + 2.5f, x, y - 3.0f);
        g.setColour(Colours::offText);
        g.fillPath(arrow);
    };
}

void PencilIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    // The pencil is built upright around the origin with its point down, turned 45 degrees
    // clockwise about that origin and only then moved to c. The point ends up at the lower left.
    juce::Path p;
    p.addRectangle(-2.0f, -8.0f, 4.0f, 12.0f);
    p.addTriangle(-2.0f, 4.5f, 2.0f, 4.5f, 0.0f, 8.5f);
    g.setColour(colour);
    g.fillPath(p, juce::AffineTransform::rotation(0.25f * kPi).translated(c));
}

void SelectionIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    g.setColour(colour.withAlpha(0.35f));
    g.fillRect(c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    g.setColour(colour);
    // Two units of dash, two of gap. createDashedStroke returns the outlines of the dashes, so the
    // result is filled and not stroked again.
    const float dashes[] = {2.0f, 2.0f};
    juce::Path box;
    box.addRectangle(c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    juce::Path dashed;
    juce::PathStrokeType(1.0f).createDashedStroke(dashed, box, dashes, 2);
    g.fillPath(dashed);
}

void EraseIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    g.setColour(colour);
    g.drawLine(c.x - 5.0f, c.y - 5.0f, c.x + 5.0f, c.y + 5.0f, 2.0f);
    g.drawLine(c.x + 5.0f, c.y - 5.0f, c.x - 5.0f, c.y + 5.0f, 2.0f);
}

void PathIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    g.setColour(colour);
    g.drawLine(c.x - 7.0f, c.y, c.x + 7.0f, c.y, 1.5f);
    for (float x : {-7.0f, 0.0f, 7.0f})
        g.fillEllipse(c.x + x - 2.0f, c.y - 2.0f, 4.0f, 4.0f);
}

// icon selects the symbol: 1 to 4 are the cases below, and any other value shows a lamp. The
// numbers must agree with the Tool table in Catalogue.
Draw ToolPlate(juce::String text, int icon, bool on, int seed)
{
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat().reduced(1.0f, 2.0f);
        Plate(g, r, on, seed);
        const auto colour = on ? Colours::amberBright : Colours::offText;
        const juce::Point<float> ic(r.getX() + 13.0f, r.getCentreY());
        switch (icon)
        {
        case 1: PencilIcon(g, ic, colour); break;
        case 2: SelectionIcon(g, ic, colour); break;
        case 3: EraseIcon(g, ic, colour); break;
        case 4: PathIcon(g, ic, colour); break;
        default: PlateLamp(g, ic, on); break;
        }
        const auto legend = r.withTrimmedLeft(24.0f).withTrimmedRight(4.0f);
        // The legend height is worked out from the text and the free width, because the same tool
        // is drawn on plates 76 and 64 units wide. After the margins 46 and 34 units are left.
        Legend(g, text, legend, FittingLegendHeight(text, legend.getWidth(), 11.0f), colour);
    };
}

Draw OpenToggle(bool on)
{
    return [=](juce::Graphics& g) {
        // Uses a fixed 31-unit square instead of the clip region, so the entry's standard size has
        // to stay 31 by 31.
        const auto r = Bounds(31.0f, 31.0f).reduced(1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillEllipse(r.translated(0.0f, 1.0f));
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(70, 66, 61), r.getY(), juce::Colour(34, 32, 30), r.getBottom()));
        g.fillEllipse(r);
        g.setColour(on ? Colours::amber : juce::Colour(110, 104, 96));
        g.drawEllipse(r.reduced(1.0f), 1.5f);
        const auto c = r.getCentre();
        g.drawLine(c.x - 6.0f, c.y, c.x + 6.0f, c.y, 2.2f);
        // The horizontal bar is drawn in both states and the vertical one is added when off, so
        // the sign is a minus when on and a plus when off.
        if (!on)
            g.drawLine(c.x, c.y - 6.0f, c.x, c.y + 6.0f, 2.2f);
    };
}

void GearIcon(juce::Graphics& g)
{
    const juce::Point<float> c(16.0f, 16.5f);
    juce::Path gear;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between the tooth radius 14 and the gap radius 10.5.
    // Pulling both ends of a step in by 0.04 radians turns the jumps between the radii into
    // slanted flanks.
    for (int i = 0; i < teeth * 2; ++i)
    {
        const float a0 = juce::MathConstants<float>::twoPi * static_cast<float>(i) / (teeth * 2.0f);
        const float a1 = juce::MathConstants<float>::twoPi * static_cast<float>(i + 1) / (teeth * 2.0f);
        const float r = (i % 2 == 0) ? 14.0f : 10.5f;
        const auto p0 = c.getPointOnCircumference(r, a0 + 0.04f);
        const auto p1 = c.getPointOnCircumference(r, a1 - 0.04f);
        if (i == 0)
            gear.startNewSubPath(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubPath();
    gear.addEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(c));
    gear.setUsingNonZeroWinding(false);
    g.setColour(juce::Colour(176, 170, 160));
    g.fillPath(gear);
}

void InfoIcon(juce::Graphics& g)
{
    g.setColour(juce::Colour(176, 170, 160));
    g.fillEllipse(4.5f, 2.0f, 6.0f, 6.0f);
    g.fillRoundedRectangle(5.0f, 11.0f, 5.0f, 15.0f, 1.5f);
    g.fillRect(3.0f, 11.0f, 4.0f, 2.5f);
    g.fillRect(3.0f, 24.0f, 9.0f, 2.5f);
}

//==============================================================================
// Control panel

// Standard-size geometry of the control panel, shared by its background.
const juce::Point<float> kGainCentre{129.0f, 167.0f};
const juce::Point<float> kPushCentre{895.5f, 167.0f};
const float kBandX[] = {288.5f, 399.5f, 512.5f, 624.5f, 736.5f};
const char* const kBandNames[] = {"60 Hz", "120 Hz", "3 kHz", "6 kHz", "10 kHz"};
constexpr float kBandY = 257.5f;
const juce::Rectangle<float> kMeters[] = {{276.0f, 37.0f, 201.0f, 104.0f}, {548.0f, 37.0f, 201.0f, 104.0f}};
// The first two stand above the input drive and push wells, the other five over the bands in
// kBandX order, centred within half a unit: 257 + 31 = 288 against 288.5.
const juce::Rectangle<float> kValueLabels[] = {{102, 38, 62, 17},  {867, 38, 62, 17},  {257, 192, 62, 17},
                                               {369, 192, 62, 17}, {481, 192, 62, 17}, {593, 192, 62, 17},
                                               {705, 192, 62, 17}};

void MeterFace(juce::Graphics& g, juce::Rectangle<float> m, const char* channel)
{
    // The recess is 5 units larger than the meter on each side and must be drawn before the clip
    // below, which would hide its frame.
    Recess(g, m.expanded(5.0f), 6.0f, juce::Colour(10, 9, 9));
    juce::Path face;
    face.addRoundedRectangle(m, 3.0f);
    g.saveState();
    g.reduceClipRegion(face);
    // Backlit warm face.
    juce::ColourGradient light(juce::Colour(255, 226, 160), m.getCentreX(), m.getBottom() + 10.0f, juce::Colour(196, 140, 62),
                               m.getX(), m.getY(), true);
    g.setGradientFill(light);
    g.fillRect(m);

    // The pivot lies 18 units below the bottom of the 104-unit face, so just the upper part of the
    // circles falls on it. Adding 90 degrees converts angles counted from 3 o'clock into the 12
    // o'clock convention of addCentredArc, giving about -45.4 to +46 degrees.
    const juce::Point<float> pivot(m.getX() + 100.0f, m.getY() + 122.0f);
    const float a0 = juce::degreesToRadians(-135.36f + 90.0f);
    const float a1 = juce::degreesToRadians(-43.95f + 90.0f);
    // The red zone starts at 72 percent of the sweep, slightly before the 0 mark, which has index
    // 6 of 8 and so stands at 75 percent.
    const float redFrom = a0 + (a1 - a0) * 0.72f;
    // Scale arc, red zone, ticks and numbers.
    juce::Path arc;
    arc.addCentredArc(pivot.x, pivot.y, 100.0f, 100.0f, 0.0f, a0, redFrom, true);
    g.setColour(juce::Colour(40, 28, 16));
    g.strokePath(arc, juce::PathStrokeType(1.2f));
    juce::Path red;
    // A stroke of 4 units at radius 101.5 covers 99.5 to 103.5, so its inner edge lines up with
    // the thin arc at radius 100 and its width lies outside.
    red.addCentredArc(pivot.x, pivot.y, 101.5f, 101.5f, 0.0f, redFrom, a1, true);
    g.setColour(juce::Colour(190, 40, 24));
    g.strokePath(red, juce::PathStrokeType(4.0f));
    ScaleTicks(g, pivot, 100.0f, 110.0f, a0, a1, 11, juce::Colour(40, 28, 16), 1.3f);
    ScaleTicks(g, pivot, 100.0f, 105.0f, a0, a1, 21, juce::Colour(40, 28, 16), 0.8f);
    const char* const numbers[] = {"-20", "-10", "-7", "-5", "-3", "-1", "0", "+1", "+3"};
    for (int i = 0; i < 9; ++i)
    {
        // The nine numbers are spread evenly by index, not by their value, so the middle one, -3,
        // stands at t = 0.5.
        const float t = static_cast<float>(i) / 8.0f;
        const float a = a0 + (a1 - a0) * t;
        const auto p = pivot.getPointOnCircumference(119.0f, a);
        Legend(g, numbers[i], juce::Rectangle<float>(26.0f, 11.0f).withCentre(p), 9.0f,
               i >= 6 ? juce::Colour(170, 30, 20) : juce::Colour(40, 28, 16), false);
    }
    Legend(g, "VU", juce::Rectangle<float>(60.0f, 18.0f).withCentre({pivot.x, m.getY() + 70.0f}), 15.0f,
           juce::Colour(40, 28, 16), true);
    // Cover over the pivot.
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(40, 38, 36), m.getBottom() - 18.0f, juce::Colour(20, 19, 18),
                                                     m.getBottom()));
    g.fillRect(m.withTop(m.getBottom() - 16.0f));
    Legend(g, channel, m.withTop(m.getBottom() - 16.0f), 10.0f, Colours::beige, true);
    // Glass reflection.
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::white.withAlpha(0.18f), m.getY(),
                                                     juce::Colours::transparentWhite, m.getY() + 40.0f));
    g.fillRect(m.withHeight(40.0f));
    g.restoreState();
}

void KnobWell(juce::Graphics& g, juce::Point<float> c, float radius, int ticks)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(12, 11, 11), c.x, c.y, juce::Colour(36, 34, 32), c.x, c.y - radius, true));
    g.fillEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(c));
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(c).translated(0.0f, 1.0f), 1.0f);
    // KnobAngle with two positions yields the two ends of the sweep, -135 and +135 degrees, so the
    // scale matches the knob's travel. With 0 ticks the well stays without a scale.
    if (ticks > 0)
        ScaleTicks(g, c, radius + 2.0f, radius + 6.0f, KnobAngle(0, 2), KnobAngle(1, 2), ticks, Colours::beige.withAlpha(0.8f), 1.2f);
}

void AudioControlsBackground(juce::Graphics& g)
{
    const auto r = Bounds(1024.0f, 334.0f);
    // The metal covers the whole panel, so it must come first, and the trough has to precede the
    // band wells and value displays that lie on it.
    BrushedMetal(g, r, Colours::panel, 11);
    // Darker trough behind the equaliser and the meters.
    Recess(g, {238.0f, 182.0f, 548.0f, 142.0f}, 8.0f, juce::Colour(24, 23, 22));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawLine(0.0f, 0.5f, 1024.0f, 0.5f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawLine(0.0f, 1.5f, 1024.0f, 1.5f, 1.0f);

    // Input drive and push: wells behind the marker rings.
    for (const auto& c : {kGainCentre, kPushCentre})
    {
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.fillEllipse(juce::Rectangle<float>(216.0f, 216.0f).withCentre(c.translated(0.0f, 2.0f)));
        KnobWell(g, c, 96.0f, 0);
    }
    Legend(g, "INPUT DRIVE", {72.0f, 18.0f, 122.0f, 16.0f}, 11.0f, Colours::legend);
    Legend(g, "PUSH", {837.0f, 18.0f, 122.0f, 16.0f}, 11.0f, Colours::legend);

    // Value displays behind the numeric labels.
    for (const auto& l : kValueLabels)
        Recess(g, l.expanded(2.0f, 1.0f), 3.0f, juce::Colour(16, 13, 10));

    for (int i = 0; i < 5; ++i)
    {
        const juce::Point<float> c(kBandX[i], kBandY);
        KnobWell(g, c, 42.0f, 11);
        Legend(g, kBandNames[i], {c.x - 40.0f, 305.0f, 80.0f, 14.0f}, 11.0f, Colours::legend);
    }

    MeterFace(g, kMeters[0], "L");
    MeterFace(g, kMeters[1], "R");

    // Switch and lamp legends.
    Legend(g, "METERS", {202.0f, 85.0f, 60.0f, 12.0f}, 9.0f, Colours::beige);
    Legend(g, "PROCESS", {202.0f, 25.0f, 60.0f, 12.0f}, 9.0f, Colours::beige);
    Legend(g, "BYPASS", {482.0f, 102.0f, 60.0f, 12.0f}, 9.0f, Colours::beige);
    Legend(g, "MONO", {763.0f, 85.0f, 60.0f, 12.0f}, 9.0f, Colours::beige);
    Legend(g, "GANG", {183.0f, 303.0f, 60.0f, 12.0f}, 9.0f, Colours::beige);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(juce::Rectangle<float>(42.0f, 42.0f).withCentre({512.0f, 23.0f}));

    for (const auto& p : {juce::Point<float>(12.0f, 12.0f), {1012.0f, 12.0f}, {12.0f, 322.0f}, {1012.0f, 322.0f}})
        Screw(g, p, 5.0f, 0.7f);
}

// Draws a full circle of ticks. From -pi to pi the first and last tick both land at 6 o'clock, so
// 61 ticks give 60 positions 6 degrees apart, and 13 give 12 positions 30 degrees apart, on every
// fifth small tick. w and h must equal the entry's standard size.
Draw MarkingsRing(float w, float h)
{
    return [=](juce::Graphics& g) {
        const juce::Point<float> c(w * 0.5f, h * 0.5f);
        const float r = juce::jmin(w, h) * 0.5f;
        ScaleTicks(g, c, r - 12.0f, r - 7.0f, -kPi, kPi, 61, Colours::beige.withAlpha(0.55f), 1.0f);
        ScaleTicks(g, c, r - 13.0f, r - 4.0f, -kPi, kPi, 13, Colours::beige.withAlpha(0.9f), 1.5f);
        // The marker: an amber index at the top.
        juce::Path marker;
        marker.addTriangle(c.x - 5.0f, c.y - r + 0.5f, c.x + 5.0f, c.y - r + 0.5f, c.x, c.y - r + 10.0f);
        g.setColour(Colours::amber);
        g.fillPath(marker);
    };
}

// style is captured by value, so the closure does not depend on Catalogue's local styles. The
// frame number becomes the knob's angle: 127 frames are 270 / 126 = 2.14 degrees apart with frame
// 63 at 12 o'clock, and 69 frames have frame 34 there.
DrawCell KnobCell(float cellW, float cellH, float radius, KnobStyle style)
{
    return [=](juce::Graphics& g, int frame, int frames) {
        Knob(g, {cellW * 0.5f, cellH * 0.5f}, radius, KnobAngle(frame, frames), style);
    };
}

// up puts the lever's tip 16 units above the nut's centre, otherwise 16 below. With that centre at
// 21.5 and a ball of radius 4.5 the two positions span y = 1 to y = 42, inside the 43-unit image.
Draw ToggleSwitch(bool up)
{
    return [=](juce::Graphics& g) {
        const juce::Point<float> c(17.0f, 21.5f);
        // Hex nut and bushing.
        juce::Path nut;
        nut.addPolygon(c, 6, 11.0f, kPi / 6.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(170, 165, 158), c.x - 10.0f, c.y - 10.0f, juce::Colour(60, 58, 55),
                                               c.x + 10.0f, c.y + 10.0f, false));
        g.fillPath(nut);
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        g.strokePath(nut, juce::PathStrokeType(1.0f));
        g.setColour(juce::Colour(30, 29, 28));
        g.fillEllipse(juce::Rectangle<float>(10.0f, 10.0f).withCentre(c));
        // Lever with a ball tip.
        const auto tip = c.translated(0.0f, up ? -16.0f : 16.0f);
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawLine(c.x + 1.5f, c.y + 1.5f, tip.x + 1.5f, tip.y + 1.5f, 5.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(230, 226, 220), c.x - 3.0f, c.y, juce::Colour(110, 106, 100),
                                               c.x + 3.0f, c.y, false));
        g.drawLine(c.x, c.y, tip.x, tip.y, 4.5f);
        g.fillEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(tip));
        if (up)
        {
            g.setColour(Colours::amber.withAlpha(0.8f));
            g.drawEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(tip), 1.2f);
        }
    };
}

Draw Lamp(bool lit)
{
    return [=](juce::Graphics& g) {
        const juce::Point<float> c(19.0f, 19.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(150, 146, 140), 5.0f, 5.0f, juce::Colour(30, 29, 28), 33.0f, 33.0f, false));
        g.fillEllipse(juce::Rectangle<float>(30.0f, 30.0f).withCentre(c));
        g.setColour(juce::Colours::black);
        g.fillEllipse(juce::Rectangle<float>(23.0f, 23.0f).withCentre(c));
        const auto lens = juce::Rectangle<float>(21.0f, 21.0f).withCentre(c);
        if (lit)
        {
            // The glow is painted before the lens, so it spills over the bezel while the lens
            // covers its middle. Its radius of 18 stays inside the 38-unit image, whose half is
            // 19.
            Glow(g, lens, Colours::amber.withAlpha(0.9f), 18.0f);
            juce::ColourGradient hot(juce::Colour(255, 236, 180), c.x, c.y - 2.0f, juce::Colour(232, 130, 20), c.x, c.y + 10.0f, true);
            g.setGradientFill(hot);
        }
        else
        {
            juce::ColourGradient cold(juce::Colour(110, 74, 30), c.x, c.y - 2.0f, juce::Colour(40, 24, 8), c.x, c.y + 10.0f, true);
            g.setGradientFill(cold);
        }
        g.fillEllipse(lens);
        g.setColour(juce::Colours::white.withAlpha(0.35f));
        g.fillEllipse(c.x - 6.0f, c.y - 8.0f, 6.0f, 4.0f);
    };
}

Draw GangScrew(bool on)
{
    return [=](juce::Graphics& g) {
        const juce::Point<float> c(13.5f, 13.5f);
        if (on)
        {
            g.setColour(Colours::amber.withAlpha(0.9f));
            g.drawEllipse(juce::Rectangle<float>(25.0f, 25.0f).withCentre(c), 1.5f);
        }
        // The slot lies horizontal when on and upright when off, so the state can be read from the
        // screw as well as from the amber ring.
        Screw(g, c, 10.5f, on ? 0.0f : 0.5f * kPi);
    };
}

//==============================================================================
// Window backgrounds

void TopBackground(juce::Graphics& g, bool wordmark)
{
    BrushedMetal(g, {0.0f, 0.0f, 1024.0f, 44.0f}, juce::Colour(54, 52, 49), 21);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawLine(0.0f, 43.5f, 1024.0f, 43.5f, 1.0f);
    BrushedMetal(g, {0.0f, 44.0f, 1024.0f, 35.0f}, juce::Colour(38, 37, 35), 22, 0.03f);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawLine(0.0f, 44.5f, 1024.0f, 44.5f, 1.0f);

    // The view area: a deep screen with a faint warm glow from below.
    const juce::Rectangle<float> view(0.0f, 79.0f, 1024.0f, 301.0f);
    g.setColour(juce::Colour(17, 16, 15));
    g.fillRect(view);
    // The glow is centred on the bottom edge at x = 512 and fades out 260 units away, so above y =
    // 120 nothing of it is left.
    juce::ColourGradient warm(Colours::amber.withAlpha(0.07f), 512.0f, 380.0f, juce::Colours::transparentBlack, 512.0f, 120.0f, true);
    g.setGradientFill(warm);
    g.fillRect(view);
    g.setColour(juce::Colours::white.withAlpha(0.025f));
    for (float x = 32.0f; x < 1024.0f; x += 32.0f)
        g.drawLine(x, view.getY(), x, view.getBottom(), 1.0f);
    for (float y = view.getY() + 30.0f; y < view.getBottom(); y += 30.0f)
        g.drawLine(0.0f, y, 1024.0f, y, 1.0f);
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha(0.7f), view.getY(),
                                                     juce::Colours::transparentBlack, view.getY() + 14.0f));
    g.fillRect(view.withHeight(14.0f));

    if (wordmark)
        Legend(g, "QUELLAN", view.withSizeKeepingCentre(600.0f, 60.0f), 52.0f, Colours::amber.withAlpha(0.06f), true);
}

void BottomBackground(juce::Graphics& g)
{
    const auto r = Bounds(1024.0f, 55.0f);
    BrushedMetal(g, r, juce::Colour(50, 48, 45), 31);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawLine(0.0f, 0.5f, 1024.0f, 0.5f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawLine(0.0f, 1.5f, 1024.0f, 1.5f, 1.0f);
    // The time display.
    Recess(g, {8.0f, 8.0f, 165.0f, 38.0f}, 4.0f, juce::Colour(18, 14, 10));
    // The tint repeats the rectangle and corner radius of the recess above, so both have to change
    // together.
    g.setGradientFill(juce::ColourGradient::vertical(Colours::amber.withAlpha(0.06f), 8.0f, juce::Colours::transparentBlack, 46.0f));
    g.fillRoundedRectangle(8.0f, 8.0f, 165.0f, 38.0f, 4.0f);
    for (const auto& p : {juce::Point<float>(186.0f, 27.5f), {1016.0f, 27.5f}})
        Screw(g, p, 4.5f, 0.7f);
}

//==============================================================================
// Logos (one size)

void Emblem(juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour)
{
    g.setColour(colour);
    g.drawEllipse(juce::Rectangle<float>(r * 2.0f, r * 2.0f).withCentre(c), r * 0.12f);
    juce::Path wave;
    // Two full sine periods are multiplied by a half sine that is 0 at both ends, so the wave
    // starts and stops on the centre line and swells in the middle. For r = 27 it rises about 4.6
    // units at t = 1/8 and dips about 11.2 units at t = 3/8.
    for (int i = 0; i <= 40; ++i)
    {
        const float t = static_cast<float>(i) / 40.0f;
        const float x = c.x - r * 0.7f + 1.4f * r * t;
        const float env = std::sin(kPi * t);
        const float y = c.y - std::sin(t * 4.0f * kPi) * r * 0.45f * env;
        if (i == 0)
            wave.startNewSubPath(x, y);
        else
            wave.lineTo(x, y);
    }
    g.strokePath(wave, juce::PathStrokeType(r * 0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ProductLogo(juce::Graphics& g)
{
    Emblem(g, {32.5f, 32.5f}, 27.0f, Colours::amber);
    auto font = GetFonts().bold.withHeight(46.0f);
    font.setExtraKerningFactor(0.16f);
    g.setFont(font);
    g.setColour(Colours::legend);
    g.drawText("QUELLAN", juce::Rectangle<float>(74.0f, 2.0f, 326.0f, 46.0f), juce::Justification::centredLeft, false);
    Legend(g, "MASTERING SUITE", {76.0f, 46.0f, 320.0f, 16.0f}, 12.0f, Colours::amber, false, juce::Justification::centredLeft);
}

void MakerLogo(juce::Graphics& g)
{
    juce::Path mark;
    mark.addStar({29.0f, 29.0f}, 6, 10.0f, 25.0f, 0.0f);
    g.setColour(Colours::beige);
    g.strokePath(mark, juce::PathStrokeType(2.5f, juce::PathStrokeType::mitered));
    auto font = GetFonts().light.withHeight(44.0f);
    font.setExtraKerningFactor(0.2f);
    g.setFont(font);
    g.setColour(juce::Colour(228, 228, 228));
    g.drawText("ORVANE", juce::Rectangle<float>(66.0f, 4.0f, 233.0f, 50.0f), juce::Justification::centredLeft, false);
}

//==============================================================================

std::vector<Entry> Catalogue()
{
    // Lists the pictures without drawing any; each entry holds a closure that Render calls later.
    // The button plates take running seeds, so adding one in the middle or changing the order
    // gives the later ones a different grain, while repeated runs of the same list agree.
    std::vector<Entry> e;
    const auto add = [&](juce::String name, int w, int h, int sw, int sh, Draw draw) {
        e.push_back({std::move(name), w, h, sw, sh, std::move(draw), {}});
    };
    const auto addFilm = [&](juce::String name, int w, int h, int sw, int sh, Film film) {
        e.push_back({std::move(name), w, h, sw, sh, {}, std::move(film)});
    };

    // Main window.
    add("BackgroundTop", 1024, 380, 880, 326, [](juce::Graphics& g) { TopBackground(g, true); });
    add("BackgroundBottom", 1024, 55, 880, 47, BottomBackground);
    add("BlurredBackground", 1024, 380, 880, 326,
        [](juce::Graphics& g) { SkinChain::DrawBlurredBackground(g, [](juce::Graphics& t) { TopBackground(t, false); }); });

    // Top bar.
    int seed = 200;
    for (const auto& [base, text] : std::vector<std::pair<const char*, const char*>>{
             {"Project", "PROJECT"}, {"Export", "EXPORT"}, {"Waveform", "WAVEFORM"}, {"Chain", "CHAIN"}})
    {
        add(juce::String(base) + "Off", 132, 36, 113, 31, TextPlate(text, false, ++seed));
        add(juce::String(base) + "On", 132, 36, 113, 31, TextPlate(text, true, ++seed));
    }
    add("SettingsOff", 32, 33, 27, 28, [](juce::Graphics& g) { GearIcon(g); });
    add("InfoOff", 15, 28, 13, 24, [](juce::Graphics& g) { InfoIcon(g); });

    // Bottom bar.
    const char* const transport[] = {"Rewind", "Play", "Loop"};
    for (int k = 0; k < 3; ++k)
    {
        add(juce::String(transport[k]) + "Off", 77, 36, 66, 31, TransportPlate(k, false, ++seed));
        add(juce::String(transport[k]) + "On", 77, 36, 66, 31, TransportPlate(k, true, ++seed));
    }
    add("AutomationOff", 116, 36, 100, 31, AutomationPlate("OFF", juce::Colour(120, 112, 100), false, ++seed));
    add("AutomationRead", 116, 36, 100, 31, AutomationPlate("READ", juce::Colour(140, 210, 110), true, ++seed));
    add("AutomationTouch", 116, 36, 100, 31, AutomationPlate("TOUCH", Colours::amber, true, ++seed));
    add("AutomationWrite", 116, 36, 100, 31, AutomationPlate("WRITE", juce::Colour(235, 70, 40), true, ++seed));

    // Waveform panel and automation tool bar.
    add("OpenOff", 31, 31, 27, 27, OpenToggle(false));
    add("OpenOn", 31, 31, 27, 27, OpenToggle(true));
    struct Tool
    {
        const char* base;
        const char* text;
        int icon;
    };
    for (const auto& t : {Tool{"Input", "INPUT", 0}, Tool{"Push", "PUSH", 0}, Tool{"Pencil", "DRAW", 1},
                          Tool{"Selection", "SELECT", 2}, Tool{"Erase", "DELETE", 3}, Tool{"Path", "RESET", 4}})
    {
        // Each size drawn at its own width, so that the legends keep their shape.
        for (bool on : {false, true})
        {
            // These entries pass 0 for the small size and name the 13Inch picture themselves.
            // Scaling 76 down to 64 units at an unchanged height of 30 would squeeze the letters
            // to 84 percent of their width, whereas here both are drawn at scale 1. The second
            // call reuses the seed, so a tool state uses up one number.
            const auto name = juce::String(t.base) + (on ? "On" : "Off");
            add(name, 76, 30, 0, 0, ToolPlate(t.text, t.icon, on, ++seed));
            add(name + "13Inch", 64, 30, 0, 0, ToolPlate(t.text, t.icon, on, seed));
        }
    }

    // Control panel.
    add("AudioControlsBackground", 1024, 334, 880, 287, AudioControlsBackground);
    // The sizes appear twice and have to agree, because a Draw closure is not told the size of its
    // entry.
    add("LeftDialMarkingsFirst", 210, 216, 180, 185, MarkingsRing(210.0f, 216.0f));
    add("RightDialMarkingsFirst", 215, 214, 184, 183, MarkingsRing(215.0f, 214.0f));
    KnobStyle outer;
    outer.ring = true;
    // The hole matches the inner knob of the pair, whose body has radius 57 less the 2 percent
    // inset, 55.86, and so just fits into 56.
    outer.innerRadius = 56.0f;
    // Sheet sizes are cells times columns and rows, without remainder: 64 x 162 = 10368 and 2 x
    // 162 = 324, and for the small set 64 x 136 = 8704 and 2 x 136 = 272. KnobCell must get the
    // standard cell size.
    addFilm("InputDriveOuterDialFilm", 10368, 324, 8704, 272, {64, 2, 127, KnobCell(162.0f, 162.0f, 79.0f, outer)});
    addFilm("InputDriveDialFilm", 7808, 246, 6528, 206, {64, 2, 127, KnobCell(122.0f, 123.0f, 57.0f, {})});
    addFilm("PushDialFilm", 10432, 324, 8768, 272, {64, 2, 127, KnobCell(163.0f, 162.0f, 79.0f, {})});
    KnobStyle band;
    band.cream = true;
    for (const char* name : {"_60HZFilm", "_120HZFilm", "_3KHZFilm"})
        addFilm(name, 87, 6003, 74, 5106, {1, 69, 69, KnobCell(87.0f, 87.0f, 37.0f, band)});
    for (const char* name : {"_6KHZFilm", "_10KHZFilm"})
        addFilm(name, 88, 6003, 75, 5106, {1, 69, 69, KnobCell(88.0f, 87.0f, 37.0f, band)});
    for (const char* base : {"MetersProcess", "Bypass", "MonitoringMono"})
    {
        add(juce::String(base) + "Off", 34, 43, 29, 36, ToggleSwitch(false));
        add(juce::String(base) + "On", 34, 43, 29, 36, ToggleSwitch(true));
    }
    add("LEDOn", 38, 38, 32, 32, Lamp(true));
    add("LEDOff", 38, 38, 32, 32, Lamp(false));
    add("GangScrewOff", 27, 27, 23, 23, GangScrew(false));
    add("GangScrewOn", 27, 27, 23, 23, GangScrew(true));

    // Chain view.
    for (int u = 0; u < 6; ++u)
    {
        // The height follows from the unit's rack units, and SmallSize derives the small picture
        // from the same values. u is captured by value, because the closure runs after the loop
        // has ended. The bound of 6 must not exceed the table's length.
        const int h = SkinChain::kUnitPictures[u].rackUnits * SkinChain::kRackUnitHeight;
        add(SkinChain::kUnitPictures[u].name, SkinChain::kUnitWidth, h, SkinChain::SmallSize(SkinChain::kUnitWidth), SkinChain::SmallSize(h),
            [u](juce::Graphics& g) { SkinChain::DrawUnit(g, u); });
    }

    // Information dialog: one size.
    add("InfoDialogQuellanLogo", 400, 65, 0, 0, ProductLogo);
    add("InfoDialogOrvLogo", 299, 58, 0, 0, MakerLogo);
    return e;
}

// Draws one entry at the requested output size onto a transparent image. The drawing code works in
// standard units and the transform does the scaling, so the small picture is drawn anew and not
// shrunk from the large one.
juce::Image Render(const Entry& entry, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    if (entry.film.drawCell)
    {
        const auto& film = entry.film;
        const float stdCellW = static_cast<float>(entry.width / film.columns);
        const float stdCellH = static_cast<float>(entry.height / film.rows);
        // Cells are whole pixels, so each frame begins on a pixel boundary. Width and height are
        // scaled separately: the small push dial cell is 137 by 136 for a standard 163 by 162.
        const int cellW = width / film.columns;
        const int cellH = height / film.rows;
        for (int frame = 0; frame < film.frames; ++frame)
        {
            const int col = frame % film.columns;
            const int row = frame / film.columns;
            // Restores clip and transform at the end of each frame; without it they would add up
            // from one frame to the next.
            juce::Graphics::ScopedSaveState state(g);
            // The clip is set before the transform and so counts in output pixels; it keeps a
            // frame from painting into its neighbours. In the small input drive outer film, frame
            // 70 falls in column 6 of row 1, with its corner at 816, 136 and a scale of 136 / 162.
            g.reduceClipRegion(col * cellW, row * cellH, cellW, cellH);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(cellW) / stdCellW, static_cast<float>(cellH) / stdCellH)
                               .translated(static_cast<float>(col * cellW), static_cast<float>(row * cellH)));
            film.drawCell(g, frame, film.frames);
        }
    }
    else
    {
        // Here the transform comes first, so the clip that follows is in standard units, which is
        // what the plate functions read back as their size.
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(width) / static_cast<float>(entry.width),
                                                    static_cast<float>(height) / static_cast<float>(entry.height)));
        g.reduceClipRegion(0, 0, entry.width, entry.height);
        entry.draw(g);
    }
    return image;
}

bool Write(const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream opened on an existing file continues at its end, so the old picture
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// Returns a default Font when the file cannot be read or has no content, and main judges the
// result. keep belongs to the caller, so the font bytes stay in memory after this function
// returns.
juce::Font LoadFont(const juce::File& file, juce::MemoryBlock& keep)
{
    if (!file.loadFileAsData(keep) || keep.getSize() == 0)
        return {};
    return juce::Font(juce::Typeface::createSystemTypefaceFor(keep.getData(), keep.getSize()));
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: quellan_skin <output folder> <Roboto-Bold.ttf> <Roboto-Light.ttf>\n";
        return 2;
    }
    // JUCE's GUI services have to be up before fonts and images are created. Being declared first,
    // this object is destroyed last, after the local fonts and their data blocks.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock boldData, lightData;
    const auto bold = LoadFont(juce::File(argv[2]), boldData);
    const auto light = LoadFont(juce::File(argv[3]), lightData);
    // The name check also rejects a bold file that loads but holds another family.
    if (bold.getTypefacePtr() == nullptr || light.getTypefacePtr() == nullptr
        || bold.getTypefacePtr()->getName() != "Roboto")
    {
        std::cerr << "cannot load the Roboto faces\n";
        return 1;
    }
    // Has to run before the first Render, because Legend and the logos read the shared fonts while
    // drawing.
    SetFonts(bold, light);

    const juce::File folder(argv[1]);
    // createDirectory also succeeds when the folder already exists, so a second run replaces the
    // pictures in place.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    for (const auto& entry : Catalogue())
    {
        const bool pair = entry.smallWidth > 0;
        const auto standardName = entry.name + ".png";
        // The first failed write ends the run with code 1 and leaves the files written so far in
        // the folder; code 2 stands for a wrong argument count.
        if (!Write(Render(entry, entry.width, entry.height), folder.getChildFile(standardName)))
        {
            std::cerr << "cannot write " << standardName << "\n";
            return 1;
        }
        ++written;
        if (pair)
        {
            const auto smallName = entry.name + "13Inch.png";
            if (!Write(Render(entry, entry.smallWidth, entry.smallHeight), folder.getChildFile(smallName)))
            {
                std::cerr << "cannot write " << smallName << "\n";
                return 1;
            }
            ++written;
        }
    }
    std::cout << "wrote " << written << " images to " << folder.getFullPathName() << "\n";
    return 0;
}
