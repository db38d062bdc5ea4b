/*
 * Paints six rack units and a blurred room backdrop with JUCE drawing calls. DrawUnit picks a
 * painter by index; each painter first has Chassis fill the whole panel, then lays knobs, meters,
 * lamps and captions on top, so the order of calls decides what covers what. Positions are fixed
 * numbers in the unit's own space, with the origin at its top left corner and y growing downwards.
 * The helpers keep no state between calls, and the random details start from fixed seeds so that
 * they repeat from one drawing to the next. DrawBlurredBackground works separately: it composes a
 * sharp image, blurs it, then dims the part below the bars.
 */
#include "SkinChain.h"

#include "SkinDrawing.h"

#include <cmath>

using namespace Skin;

namespace SkinChain
{
// The order must match the cases in DrawUnit, because both are reached by the same index. Each
// rackUnits times kRackUnitHeight must also equal the h its painter uses, for example 3 x 16 = 48
// for the first entry; nothing checks this, so change both together.
const UnitPicture kUnitPictures[6] = {
    {"Osprey_icon", 3}, // tube limiter 1
    {"Ibis_icon", 2},   // solid-state equaliser
    {"Kestrel_icon", 2}, // tube limiter 2
    {"Plover_icon", 1}, // de-esser
    {"Robin_icon", 2},  // bus compressor
    {"Egret_icon", 3},  // tube equaliser
};

namespace
{
constexpr float kW = static_cast<float>(kUnitWidth);
// The seams fall at x = 9 and x = 151, which leaves 142 units of face between them for the
// controls.
constexpr float kEar = 9.0f; // rack ear width each side
constexpr float kPi = juce::MathConstants<float>::pi;

enum class Finish
{
    brushed,
    hammertone,
    anodised
};

// Fills r with the chosen finish. Nothing here clips to the panel's rounded corners; Chassis sets
// that clip before it calls.
void Texture(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour base, Finish finish, int seed)
{
    switch (finish)
    {
    case Finish::brushed:
        BrushedMetal(g, r, base, seed, 0.07f);
        break;
    case Finish::anodised:
        g.setGradientFill(juce::ColourGradient::vertical(base.brighter(0.18f), r.getY(), base.darker(0.3f), r.getBottom()));
        g.fillRect(r);
        // The gradient above already carries the face colour, so the base passed here is
        // transparent, and the strength is 0.03 against 0.07 for the brushed finish.
        BrushedMetal(g, r, juce::Colours::transparentBlack, seed, 0.03f);
        break;
    case Finish::hammertone:
    {
        g.setGradientFill(juce::ColourGradient::vertical(base.brighter(0.15f), r.getY(), base.darker(0.2f), r.getBottom()));
        g.fillRect(r);
        // The dimpled paint: small soft dots, light above, dark below.
        juce::Random random(seed);
        // One dot per 9 square units keeps the density equal at any panel size: a 160 x 48 face
        // gives 7680 / 9, cut to 853 dots.
        const int dots = static_cast<int>(r.getWidth() * r.getHeight() / 9.0f);
        for (int i = 0; i < dots; ++i)
        {
            // Each dot takes five random numbers in a fixed order: x, y, size, light strength,
            // dark strength. Adding, removing or reordering a draw changes the pattern of the dots
            // that follow, even with the same seed.
            const float x = r.getX() + random.nextFloat() * r.getWidth();
            const float y = r.getY() + random.nextFloat() * r.getHeight();
            const float d = 1.0f + random.nextFloat() * 1.6f;
            g.setColour(juce::Colours::white.withAlpha(0.04f * random.nextFloat()));
            g.fillEllipse(x, y, d, d);
            g.setColour(juce::Colours::black.withAlpha(0.035f * random.nextFloat()));
            // The dark dot sits slightly down and right of the light one, so the pair reads as a
            // dimple lit from the top left. Dots near the right and lower edges can reach past r,
            // where the clip in Chassis cuts them off.
            g.fillEllipse(x + 0.5f, y + 0.6f, d, d);
        }
        break;
    }
    }
}

// The front panel with its two rack ears, each with a mounting slot per
// rack unit, and a thin shadow line where the ears meet the case.
void Chassis(juce::Graphics& g, float h, juce::Colour face, Finish finish, int seed)
{
    // h must be a whole multiple of kRackUnitHeight, since the number of mounting slots is worked
    // out from it.
    const juce::Rectangle<float> r(0.0f, 0.0f, kW, h);
    juce::Path outline;
    outline.addRoundedRectangle(r.reduced(0.25f), 1.5f);
    g.saveState();
    // The clip keeps the texture and the seams inside the rounded outline. It is lifted again
    // before the bevel and slots are drawn, and the restore must stay paired with the save or
    // later drawing would be clipped too.
    g.reduceClipRegion(outline);
    Texture(g, r, face, finish, seed);
    // Ears sit a touch proud of the face: a slight shade at their seams.
    for (float x : {kEar, kW - kEar})
    {
        g.setColour(juce::Colours::black.withAlpha(0.28f));
        g.fillRect(x - 0.5f, 0.0f, 1.0f, h);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        // The light line lies on the face side of each dark seam. On the left the dark line covers
        // 8.5 to 9.5 and the light one 9.5 to 10.5; on the right they cover 150.5 to 151.5 and
        // 149.5 to 150.5.
        g.fillRect(x + (x < kW / 2 ? 0.5f : -1.5f), 0.0f, 1.0f, h);
    }
    g.restoreState();
    Bevel(g, r.reduced(0.25f), 1.5f, 1.2f);

    // A height of 48 gives 3 units, with slot centres at y = 8, 24 and 40.
    const int units = juce::roundToInt(h / static_cast<float>(kRackUnitHeight));
    for (int u = 0; u < units; ++u)
    {
        const float cy = static_cast<float>(u * kRackUnitHeight) + kRackUnitHeight * 0.5f;
        for (float cx : {kEar * 0.5f, kW - kEar * 0.5f})
        {
            const auto slot = juce::Rectangle<float>(5.0f, 2.6f).withCentre({cx, cy});
            g.setColour(juce::Colour(6, 6, 6));
            g.fillRoundedRectangle(slot, 1.3f);
            g.setColour(juce::Colours::white.withAlpha(0.16f));
            g.drawLine(slot.getX() + 1.0f, slot.getBottom() + 0.4f, slot.getRight() - 1.0f, slot.getBottom() + 0.4f, 0.6f);
        }
    }
}

// Front handles of the taller units, just inside the ears.
void Handles(juce::Graphics& g, float h)
{
    // The bars are centred at x = 12 and x = 148. Call this after Chassis, whose fill would
    // otherwise cover them.
    for (float x : {kEar + 3.0f, kW - kEar - 3.0f})
    {
        // The bar stops 5 units short of the top and bottom, so a 48 high panel gets one 38 long,
        // with its screws at y = 6 and y = 42.
        const juce::Rectangle<float> bar(x - 1.6f, 5.0f, 3.2f, h - 10.0f);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillRoundedRectangle(bar.translated(0.8f, 1.0f), 1.6f);
        juce::ColourGradient chrome(juce::Colour(236, 236, 232), bar.getX(), 0.0f, juce::Colour(92, 92, 90), bar.getRight(), 0.0f,
                                    false);
        chrome.addColour(0.35, juce::Colour(255, 255, 252));
        g.setGradientFill(chrome);
        g.fillRoundedRectangle(bar, 1.6f);
        for (float y : {bar.getY() + 1.0f, bar.getBottom() - 1.0f})
            Screw(g, {x, y}, 1.7f, 0.5f);
    }
}

// Draws from back to front: the glow if lit, a dark surround 0.6 wider than the lens on every
// side, then the lens. A lamp that is off keeps its hue, only much darker.
void Led(juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour, bool lit)
{
    if (lit)
        Glow(g, {c.x, c.y, 0.0f, 0.0f}, colour.withAlpha(0.55f), r * 3.2f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillEllipse(juce::Rectangle<float>(r * 2.0f + 1.2f, r * 2.0f + 1.2f).withCentre(c));
    const auto lens = juce::Rectangle<float>(r * 2.0f, r * 2.0f).withCentre(c);
    // The radial gradient starts up and left of the centre, which puts the bright spot on the side
    // the light comes from.
    g.setGradientFill(juce::ColourGradient(lit ? colour.brighter(0.7f) : colour.darker(1.6f), c.x - r * 0.3f, c.y - r * 0.3f,
                                           lit ? colour : colour.darker(2.4f), c.x + r, c.y + r, true));
    g.fillEllipse(lens);
}

// A jewel pilot lamp in a chrome bezel.
void Jewel(juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(240, 238, 232), c.x - r, c.y - r, juce::Colour(70, 68, 64), c.x + r, c.y + r,
                                           false));
    g.fillEllipse(juce::Rectangle<float>(r * 2.6f, r * 2.6f).withCentre(c));
    Led(g, c, r, colour, true);
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    // The highlight comes last because Led paints an opaque lens that would hide it.
    g.fillEllipse(c.x - r * 0.55f, c.y - r * 0.6f, r * 0.5f, r * 0.4f);
}

// A compact knob: dark skirt, coloured or dark cap, a bright pointer line.
void SmallKnob(juce::Graphics& g, juce::Point<float> c, float r, float angle, juce::Colour cap, juce::Colour pointer)
{
    // The angle is in radians, clockwise from 12 o'clock, as getPointOnCircumference takes it; 0
    // points straight up and negative values turn left.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(juce::Rectangle<float>(r * 2.0f, r * 2.0f).withCentre(c.translated(0.4f, 0.8f)));
    g.setGradientFill(juce::ColourGradient(juce::Colour(88, 86, 84), c.x - r, c.y - r, juce::Colour(14, 14, 14), c.x + r, c.y + r,
                                           false));
    g.fillEllipse(juce::Rectangle<float>(r * 2.0f, r * 2.0f).withCentre(c));
    const float cr = r * 0.68f;
    g.setGradientFill(juce::ColourGradient(cap.brighter(0.45f), c.x - cr, c.y - cr, cap.darker(0.6f), c.x + cr, c.y + cr, false));
    g.fillEllipse(juce::Rectangle<float>(cr * 2.0f, cr * 2.0f).withCentre(c));
    g.setColour(pointer);
    // The pointer runs from 0.2 r to 0.92 r, past the cap's edge at 0.68 r and onto the skirt. Its
    // width is a fifth of the radius but at least 0.9, so the floor applies to knobs with a radius
    // below 4.5.
    g.drawLine(juce::Line<float>(c.getPointOnCircumference(r * 0.2f, angle), c.getPointOnCircumference(r * 0.92f, angle)),
               juce::jmax(0.9f, r * 0.2f));
}

// A black "chicken-head" pointer knob of vintage gear.
void ChickenHead(juce::Graphics& g, juce::Point<float> c, float r, float angle)
{
    // The outline is built around the origin pointing up, from a round hub, a long beak and a
    // short tail. All three run clockwise, so they merge under the path's default non-zero
    // winding; reversing one would cut a hole where it overlaps the hub.
    juce::Path p;
    p.addEllipse(-r * 0.55f, -r * 0.55f, r * 1.1f, r * 1.1f);
    p.startNewSubPath(-r * 0.34f, -r * 0.2f);
    p.lineTo(-r * 0.16f, -r * 1.0f);
    // The curve's control point is at 1.12 r, so the rounded tip peaks at 1.06 r, slightly beyond
    // the nominal radius.
    p.quadraticTo(0.0f, -r * 1.12f, r * 0.16f, -r * 1.0f);
    p.lineTo(r * 0.34f, -r * 0.2f);
    p.closeSubPath();
    p.startNewSubPath(-r * 0.42f, r * 0.2f);
    p.lineTo(r * 0.42f, r * 0.2f);
    p.lineTo(r * 0.3f, r * 0.85f);
    p.lineTo(-r * 0.3f, r * 0.85f);
    p.closeSubPath();
    // Rotation has to come before the move to c; the other way round, the knob would swing about
    // the panel's origin.
    const auto t = juce::AffineTransform::rotation(angle).translated(c);
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // This offset is added after the rotation, so the shadow falls down and right whatever the
    // knob's angle. The gradient below is likewise placed in panel space and does not turn with
    // the knob.
    g.fillPath(p, t.translated(0.6f, 1.0f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(84, 76, 70), c.x - r, c.y - r, juce::Colour(12, 10, 10), c.x + r * 0.6f,
                                           c.y + r * 0.6f, false));
    g.fillPath(p, t);
    g.setColour(juce::Colour(236, 230, 214));
    g.drawLine(juce::Line<float>(c.getPointOnCircumference(r * 0.45f, angle), c.getPointOnCircumference(r * 0.95f, angle)),
               juce::jmax(0.8f, r * 0.1f));
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.fillEllipse(c.x - r * 0.35f, c.y - r * 0.4f, r * 0.35f, r * 0.25f);
}

// A backlit moving-coil meter: warm face, scale arc with its red end, and
// a needle that pivots below the window.
void VuMeter(juce::Graphics& g, juce::Rectangle<float> m, float position, juce::Colour bezel)
{
    // position runs from 0 at the left end of the scale to 1 at the right. It is not clamped; a
    // value outside that range carries the needle past the scale, and the window's clip cuts
    // whatever leaves the glass.
    g.setColour(bezel);
    g.fillRoundedRectangle(m.expanded(1.6f), 1.8f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(m.expanded(1.6f), 1.8f, 0.6f);
    g.saveState();
    // The clip is rounded to whole units, so give m whole-number edges, as the callers do, to keep
    // the glass and its clip the same size.
    g.reduceClipRegion(m.toNearestInt());
    g.setGradientFill(juce::ColourGradient(juce::Colour(255, 232, 170), m.getCentreX(), m.getBottom(), juce::Colour(206, 150, 70),
                                           m.getX(), m.getY(), true));
    g.fillRect(m);
    // Pivot and radius scale with the window's height. For the 42 x 26 window at (57, 8) the pivot
    // is at (78, 48.3) and the radius is 30.7, so the arc peaks near y = 17.6 and its ends stay
    // just inside the side edges.
    const juce::Point<float> pivot(m.getCentreX(), m.getBottom() + m.getHeight() * 0.55f);
    const float radius = m.getHeight() * 1.18f;
    // Angles are radians from straight up. The red part begins at 0.34, which matches a position
    // of (0.34 + 0.72) / 1.44, about 0.74.
    const float a0 = -0.72f, a1 = 0.72f, red = 0.34f;
    juce::Path arc;
    arc.addCentredArc(pivot.x, pivot.y, radius, radius, 0.0f, a0, red, true);
    g.setColour(juce::Colour(48, 32, 18));
    g.strokePath(arc, juce::PathStrokeType(0.6f));
    juce::Path hot;
    hot.addCentredArc(pivot.x, pivot.y, radius + 0.5f, radius + 0.5f, 0.0f, red, a1, true);
    g.setColour(juce::Colour(196, 36, 22));
    g.strokePath(hot, juce::PathStrokeType(1.4f));
    ScaleTicks(g, pivot, radius, radius + m.getHeight() * 0.14f, a0, a1, 9, juce::Colour(48, 32, 18), 0.5f);
    // A position of 0.42 gives -0.72 + 1.44 x 0.42 = -0.115, a needle just left of upright.
    const float a = a0 + (a1 - a0) * position;
    g.setColour(juce::Colour(24, 16, 10));
    g.drawLine(juce::Line<float>(pivot.getPointOnCircumference(radius * 0.55f, a), pivot.getPointOnCircumference(radius * 1.16f, a)),
               0.7f);
    // Glass: a soft reflection across the top.
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::white.withAlpha(0.28f), m.getY(), juce::Colours::transparentWhite,
                                                     m.getCentreY()));
    // Drawn after the needle so that the reflection lies over it, and kept to the top half, where
    // the gradient has faded out by the centre line.
    g.fillRect(m.withHeight(m.getHeight() * 0.5f));
    g.restoreState();
}

// A row of segments, lit up to a count, the last ones red.
void LedLadder(juce::Graphics& g, juce::Rectangle<float> area, int count, int lit)
{
    g.setColour(juce::Colour(6, 6, 6));
    g.fillRoundedRectangle(area.expanded(1.0f), 1.0f);
    const float w = area.getWidth() / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
    {
        // The last three segments are red whether lit or not. With a count of 12 these are indexes
        // 9 to 11, and a lit count of 5 lights indexes 0 to 4.
        const bool hot = i >= count - 3;
        const auto colour = hot ? juce::Colour(240, 56, 36) : Colours::amber;
        const auto seg = juce::Rectangle<float>(area.getX() + w * static_cast<float>(i), area.getY(), w, area.getHeight()).reduced(0.5f, 0.0f);
        g.setColour(i < lit ? colour : colour.darker(2.6f).withAlpha(0.9f));
        g.fillRect(seg);
    }
    // The glow covers only the lit stretch and goes on after the segments, so it tints them as
    // well as the gaps between them.
    Glow(g, area.withWidth(w * static_cast<float>(lit)), Colours::amber.withAlpha(0.18f), area.getHeight() * 2.0f);
}

// Divides the area into equal steps and centres a slot of half a step in each. A width of 7 with
// two slots gives steps of 3.5 and slots 1.75 wide.
void Vents(juce::Graphics& g, juce::Rectangle<float> area, int count)
{
    const float step = area.getWidth() / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
    {
        const auto slot = juce::Rectangle<float>(area.getX() + step * static_cast<float>(i) + step * 0.25f, area.getY(), step * 0.5f,
                                                 area.getHeight());
        g.setColour(juce::Colour(4, 4, 4));
        g.fillRoundedRectangle(slot, slot.getWidth() * 0.5f);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.drawLine(slot.getX() + 0.3f, slot.getBottom() + 0.4f, slot.getRight() - 0.3f, slot.getBottom() + 0.4f, 0.5f);
    }
}

void ToggleBat(juce::Graphics& g, juce::Point<float> c, float size)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(200, 198, 192), c.x - size, c.y - size, juce::Colour(50, 48, 46), c.x + size,
                                           c.y + size, false));
    g.fillEllipse(juce::Rectangle<float>(size * 1.6f, size * 1.6f).withCentre(c));
    // The lever is always drawn in the up position; with y growing downwards, minus 1.3 sizes puts
    // the tip above the collar.
    const auto tip = c.translated(0.0f, -size * 1.3f);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.drawLine(c.x + 0.5f, c.y + 0.5f, tip.x + 0.5f, tip.y + 0.5f, size * 0.55f);
    g.setColour(juce::Colour(228, 226, 222));
    g.drawLine(c.x, c.y, tip.x, tip.y, size * 0.45f);
    g.fillEllipse(juce::Rectangle<float>(size * 0.7f, size * 0.7f).withCentre(tip));
}

void PushButton(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, bool lit)
{
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillRoundedRectangle(r.expanded(0.8f), 1.2f);
    // The glow goes on after the dark surround, so it lights the surround too, and before the
    // face, which then covers its middle.
    if (lit)
        Glow(g, r, colour.withAlpha(0.35f), r.getWidth() * 1.1f);
    g.setGradientFill(juce::ColourGradient::vertical(lit ? colour.brighter(0.5f) : colour.darker(1.2f), r.getY(),
                                                     lit ? colour : colour.darker(2.0f), r.getBottom()));
    g.fillRoundedRectangle(r, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.3f));
    g.drawLine(r.getX() + 1.0f, r.getY() + 0.6f, r.getRight() - 1.0f, r.getY() + 0.6f, 0.5f);
}

// Captions are centred in their area, so an area symmetrical about a control lines the text up
// with it: x from 20 to 52 centres on a knob at 36.
void Silk(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, juce::Colour colour)
{
    Legend(g, text, area, height, colour, true, juce::Justification::centred);
}

// Tube limiter 1: a 3U leveller in blue-grey hammertone with a large meter
// between its gain and peak-reduction knobs and a red pilot jewel.
void Osprey(juce::Graphics& g)
{
    const float h = 48.0f;
    // The seed differs from unit to unit. Two units share the hammertone finish and the same size,
    // so with equal seeds their dots would fall in the same places.
    Chassis(g, h, juce::Colour(86, 100, 112), Finish::hammertone, 301);
    Handles(g, h);
    const auto silk = juce::Colour(232, 236, 238).withAlpha(0.85f);
    const KnobStyle dark;
    Knob(g, {36.0f, 21.0f}, 10.5f, -0.7f, dark);
    Knob(g, {120.0f, 21.0f}, 10.5f, 0.9f, dark);
    // The ticks span radii 12 to 13.8 and so clear the knob's own 10.5. Centre and radii have to
    // follow if the knob is moved or resized.
    ScaleTicks(g, {36.0f, 21.0f}, 12.0f, 13.8f, KnobAngle(0, 2), KnobAngle(1, 2), 11, silk, 0.5f);
    ScaleTicks(g, {120.0f, 21.0f}, 12.0f, 13.8f, KnobAngle(0, 2), KnobAngle(1, 2), 11, silk, 0.5f);
    Silk(g, "GAIN", {20.0f, 36.0f, 32.0f, 7.0f}, 5.0f, silk);
    Silk(g, "PEAK", {104.0f, 36.0f, 32.0f, 7.0f}, 5.0f, silk);
    VuMeter(g, {57.0f, 8.0f, 42.0f, 26.0f}, 0.42f, juce::Colour(30, 32, 34));
    ToggleBat(g, {70.0f, 42.0f}, 2.0f);
    Jewel(g, {87.0f, 40.5f}, 2.0f, juce::Colour(228, 40, 28));
}

// Solid-state equaliser: a 2U black console strip with four colour-coded
// bands of gain and frequency knobs and a lit IN switch.
void Ibis(juce::Graphics& g)
{
    const float h = 32.0f;
    Chassis(g, h, juce::Colour(30, 30, 33), Finish::anodised, 302);
    const juce::Colour caps[] = {{196, 52, 42}, {64, 160, 88}, {54, 110, 196}, {168, 112, 60}};
    const char* const bands[] = {"LF", "LMF", "HMF", "HF"};
    const float bandW = 27.0f;
    for (int b = 0; b < 4; ++b)
    {
        // Bands start at x = 16, 43, 70 and 97, and the last ends at 124, just before the IN
        // section. The first band has no divider on its left.
        const float x0 = 16.0f + bandW * static_cast<float>(b);
        if (b > 0)
        {
            g.setColour(juce::Colours::white.withAlpha(0.14f));
            g.drawLine(x0, 5.0f, x0, h - 5.0f, 0.5f);
        }
        for (int k = 0; k < 2; ++k)
        {
            // The two knobs sit 12 apart with radii 5.6 and 4.6, which leaves 1.8 between them.
            const juce::Point<float> c(x0 + 7.5f + 12.0f * static_cast<float>(k), 13.0f);
            SmallKnob(g, c, k == 0 ? 5.6f : 4.6f, -1.4f + 0.9f * static_cast<float>(b) + 0.6f * static_cast<float>(k), caps[b],
                      juce::Colours::white);
        }
        g.setColour(caps[b]);
        g.fillRect(x0 + 4.0f, 22.5f, bandW - 8.0f, 1.2f);
        Silk(g, bands[b], {x0, 24.0f, bandW, 6.0f}, 4.6f, juce::Colour(220, 220, 220).withAlpha(0.8f));
    }
    // The button itself is drawn unlit; the green lamp below it shows that the unit is in.
    PushButton(g, {127.5f, 9.0f, 9.0f, 7.0f}, juce::Colour(220, 220, 214), false);
    Led(g, {132.0f, 21.0f}, 1.5f, juce::Colour(80, 230, 90), true);
    Silk(g, "IN", {124.0f, 24.0f, 16.0f, 6.0f}, 4.6f, juce::Colour(220, 220, 220).withAlpha(0.8f));
    Vents(g, {141.0f, 7.0f, 7.0f, 18.0f}, 2);
}

// Tube limiter 2: a 2U brushed-aluminium stereo limiter with twin meters,
// black knobs and an amber tube lamp.
void Kestrel(juce::Graphics& g)
{
    const float h = 32.0f;
    Chassis(g, h, juce::Colour(176, 178, 180), Finish::brushed, 303);
    const KnobStyle dark;
    Knob(g, {27.0f, 16.0f}, 8.5f, -0.5f, dark);
    Knob(g, {133.0f, 16.0f}, 8.5f, 0.7f, dark);
    VuMeter(g, {49.0f, 6.0f, 28.0f, 18.0f}, 0.55f, juce::Colour(24, 24, 26));
    VuMeter(g, {83.0f, 6.0f, 28.0f, 18.0f}, 0.5f, juce::Colour(24, 24, 26));
    // The captions are dark here because the brushed face is light; the dark-faced units use pale
    // ones.
    const auto silk = juce::Colour(30, 30, 32).withAlpha(0.85f);
    Silk(g, "L", {49.0f, 25.0f, 28.0f, 6.0f}, 4.6f, silk);
    Silk(g, "R", {83.0f, 25.0f, 28.0f, 6.0f}, 4.6f, silk);
    Silk(g, "INPUT", {15.0f, 25.5f, 24.0f, 5.5f}, 4.2f, silk);
    Silk(g, "OUTPUT", {121.0f, 25.5f, 24.0f, 5.5f}, 4.2f, silk);
    // x = 80 is the middle of the panel, halfway between the two meters.
    Led(g, {80.0f, 27.5f}, 1.5f, Colours::amber, true);
}

// De-esser: a 1U black unit with three small knobs, a gain-reduction LED
// ladder, a listen button and a green power LED.
void Plover(juce::Graphics& g)
{
    const float h = 16.0f;
    Chassis(g, h, juce::Colour(38, 38, 41), Finish::anodised, 304);
    // The knobs stand at x = 22, 35 and 48, centred on the 16 high panel, and their angles step
    // through -0.9, -0.1 and 0.7.
    for (int k = 0; k < 3; ++k)
        SmallKnob(g, {22.0f + 13.0f * static_cast<float>(k), 8.0f}, 4.6f, -0.9f + 0.8f * static_cast<float>(k),
                  juce::Colour(40, 40, 42), Colours::amber);
    LedLadder(g, {66.0f, 5.5f, 46.0f, 5.0f}, 12, 5);
    PushButton(g, {118.0f, 5.0f, 8.0f, 6.0f}, Colours::amber, true);
    Led(g, {140.0f, 8.0f}, 1.4f, juce::Colour(80, 230, 90), true);
}

// Bus compressor: a 2U charcoal unit with its meter on the left, five
// stepped knobs and a red IN button.
void Robin(juce::Graphics& g)
{
    const float h = 32.0f;
    Chassis(g, h, juce::Colour(52, 53, 56), Finish::brushed, 305);
    VuMeter(g, {15.0f, 6.0f, 32.0f, 20.0f}, 0.3f, juce::Colour(14, 14, 15));
    const char* const names[] = {"THRESH", "RATIO", "ATTACK", "RELEASE", "MAKEUP"};
    const auto silk = juce::Colour(226, 226, 222).withAlpha(0.8f);
    for (int k = 0; k < 5; ++k)
    {
        // The pitch of 17 is barely more than the 16.4 across a tick ring, so larger rings would
        // run into each other. The loop count must match the number of names.
        const juce::Point<float> c(60.0f + 17.0f * static_cast<float>(k), 14.0f);
        ScaleTicks(g, c, 6.6f, 8.2f, KnobAngle(0, 2), KnobAngle(1, 2), 6, silk, 0.5f);
        SmallKnob(g, c, 5.6f, -1.2f + 0.55f * static_cast<float>(k), juce::Colour(26, 26, 27), juce::Colours::white);
        Silk(g, names[k], {c.x - 9.0f, 24.0f, 18.0f, 6.0f}, 3.6f, silk);
    }
    PushButton(g, {137.0f, 9.0f, 9.0f, 8.0f}, juce::Colour(222, 44, 34), true);
    Silk(g, "IN", {133.0f, 24.0f, 17.0f, 6.0f}, 4.2f, silk);
}

// Tube equaliser: a 3U cream-faced program equaliser with black
// chicken-head knobs, a glowing tube window and a pilot jewel.
void Egret(juce::Graphics& g)
{
    const float h = 48.0f;
    Chassis(g, h, juce::Colour(214, 202, 176), Finish::hammertone, 306);
    Handles(g, h);
    const auto ink = juce::Colour(52, 40, 30).withAlpha(0.9f);
    const char* const names[] = {"LOW", "BOOST", "ATTEN", "HIGH"};
    for (int k = 0; k < 4; ++k)
    {
        // Here the pitch of 23 equals twice the outer tick radius of 11.5, so neighbouring scales
        // just meet.
        const juce::Point<float> c(32.0f + 23.0f * static_cast<float>(k), 20.0f);
        ScaleTicks(g, c, 9.5f, 11.5f, KnobAngle(0, 2), KnobAngle(1, 2), 9, ink, 0.5f);
        ChickenHead(g, c, 8.5f, -0.8f + 0.5f * static_cast<float>(k));
        Silk(g, names[k], {c.x - 11.0f, 34.0f, 22.0f, 6.0f}, 4.4f, ink);
    }
    // Tube window: the glow of a heater behind a round porthole.
    const juce::Point<float> tube(132.0f, 16.0f);
    g.setColour(juce::Colour(40, 34, 28));
    // The 14 wide disc shows as a rim 1.5 wide around the 11 wide glow painted over it.
    g.fillEllipse(juce::Rectangle<float>(14.0f, 14.0f).withCentre(tube));
    g.setGradientFill(juce::ColourGradient(juce::Colour(255, 190, 90), tube.x, tube.y + 1.0f, juce::Colour(60, 24, 8), tube.x + 6.0f,
                                           tube.y, true));
    g.fillEllipse(juce::Rectangle<float>(11.0f, 11.0f).withCentre(tube));
    g.setColour(juce::Colour(255, 236, 190).withAlpha(0.9f));
    g.drawLine(tube.x - 2.5f, tube.y + 1.0f, tube.x + 2.5f, tube.y + 1.0f, 0.7f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillEllipse(tube.x - 4.0f, tube.y - 4.5f, 3.0f, 2.0f);
    Jewel(g, {132.0f, 36.0f}, 2.0f, juce::Colour(228, 40, 28));
}
} // namespace

// Draws at standard size and leaves the area outside the rounded panel untouched. Any index other
// than 0 to 4 draws the last unit, so a wrong index gives a wrong picture and not an error.
void DrawUnit(juce::Graphics& g, int unit)
{
    switch (unit)
    {
    case 0: Osprey(g); break;
    case 1: Ibis(g); break;
    case 2: Kestrel(g); break;
    case 3: Plover(g); break;
    case 4: Robin(g); break;
    default: Egret(g); break;
    }
}

void DrawBlurredBackground(juce::Graphics& g, const std::function<void(juce::Graphics&)>& topBars)
{
    // The image starts fully transparent at one pixel per unit. topBars must hold a callable,
    // since calling an empty std::function throws.
    juce::Image sharp(juce::Image::ARGB, 1024, 380, true);
    {
        // The inner scope ends the drawing context before the image is read for the blur, so that
        // its drawing is finished by then.
        juce::Graphics sg(sharp);
        topBars(sg);
        // Out of focus behind the chain: a lit rack of gear far back in the
        // room, its rails, faceplates and pilot lamps.
        const juce::Rectangle<float> view(0.0f, 79.0f, 1024.0f, 301.0f);
        sg.setColour(juce::Colour(12, 11, 11));
        // This opaque fill follows topBars and hides anything the bars painted below y = 79. The
        // bars share the image with the room, so both are blurred together.
        sg.fillRect(view);
        juce::Random random(401);
        for (float x : {96.0f, 928.0f})
        {
            sg.setColour(juce::Colour(46, 44, 42));
            sg.fillRect(x - 10.0f, view.getY(), 20.0f, view.getHeight());
        }
        // Nine rows start at y = 87, 121 and so on to 359. Plates are 14 to 24 high, which leaves
        // gaps of 10 to 20; the last one may run past the image's lower edge at 380 and is cut
        // there.
        for (float y = view.getY() + 8.0f; y < view.getBottom() - 20.0f; y += 34.0f)
        {
            const float hh = 14.0f + 10.0f * random.nextFloat();
            const auto face = juce::Colour(34, 32, 30).interpolatedWith(juce::Colour(60, 58, 56), random.nextFloat());
            sg.setColour(face);
            // The plates fill exactly the space between the rails, from x = 106 to 918.
            sg.fillRect(106.0f, y, 812.0f, hh);
            for (int i = 0; i < 5; ++i)
            {
                // Each row uses two random numbers for its plate and three for each of its five
                // lamps. One more draw anywhere would rearrange the lamps and plates that come
                // after it.
                const float lx = 130.0f + random.nextFloat() * 760.0f;
                const auto lamp = random.nextFloat() < 0.7f ? Colours::amber : juce::Colour(220, 60, 40);
                sg.setColour(lamp.withAlpha(0.5f + 0.5f * random.nextFloat()));
                sg.fillEllipse(lx, y + hh * 0.5f - 3.0f, 6.0f, 6.0f);
            }
        }
        // Warm light from below the row of units, dark corners.
        juce::ColourGradient warm(Colours::amber.withAlpha(0.16f), 512.0f, 330.0f, juce::Colours::transparentBlack, 512.0f, 120.0f,
                                  true);
        sg.setGradientFill(warm);
        sg.fillRect(view);
        // The darkening reaches its full 0.75 at a distance of 512 from the centre, which takes in
        // the side edges and all four corners, while the top middle, 151 away, gets only about
        // 0.22.
        juce::ColourGradient vignette(juce::Colours::transparentBlack, 512.0f, 230.0f, juce::Colours::black.withAlpha(0.75f), 0.0f,
                                      230.0f, true);
        sg.setGradientFill(vignette);
        sg.fillRect(view);
    }
    // Opaque under the picture, so that scaling leaves no soft edge.
    g.setColour(juce::Colour(12, 11, 11));
    // The fill extends 8 units past the 1024 x 380 picture on every side.
    g.fillRect(-8, -8, 1040, 396);
    g.drawImageAt(BoxBlur(sharp, 9, 3), 0, 0);
    // Dimmed so that the units and their legends stand out in front.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // Dimming starts at y = 79, so the blurred bars above keep their full brightness.
    g.fillRect(0, 79, 1024, 301);
    // A short shadow under the bars, fading out over 16 units. It adds to the dimming: at its top
    // edge 0.55 x 0.4, or 22 percent, of the picture's light is left.
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha(0.6f), 79.0f, juce::Colours::transparentBlack,
                                                     95.0f));
    g.fillRect(0, 79, 1024, 16);
}
} // namespace SkinChain
