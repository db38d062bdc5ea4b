/*
 * Paints the building blocks of the skin into a juce::Graphics that the caller supplies: metal
 * textures, edges, recesses, screws, lettering, glows, scales and knobs, plus a blur that works on
 * finished images. The painting functions layer shapes from back to front, so the order of their
 * calls decides what stays visible. Their one piece of shared state is the font pair, which
 * SetFonts must fill before Legend draws. Knob and scale angles are radians clockwise from 12
 * o'clock, so the result of KnobAngle fits both.
 */
#include "SkinDrawing.h"

namespace Skin
{
namespace
{
// Holds default fonts until SetFonts runs. Legend reads it on each call, so a later SetFonts
// changes the lettering drawn from then on.
Fonts gFonts;
}

const Fonts& GetFonts() { return gFonts; }
void SetFonts(juce::Font bold, juce::Font light) { gFonts = {std::move(bold), std::move(light)}; }

void BrushedMetal(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, int seed, float streakAlpha)
{
    g.setGradientFill(juce::ColourGradient::vertical(base.brighter(0.12f), area.getY(), base.darker(0.25f),
                                                     area.getBottom()));
    g.fillRect(area);

    // Streaks of random length and brightness along the grain.
    juce::Random random(seed);
    const int rows = juce::roundToInt(area.getHeight());
    for (int row = 0; row < rows; ++row)
    {
        float x = area.getX() - random.nextFloat() * 80.0f;
        while (x < area.getRight())
        {
            // Each streak draws its random numbers in a fixed order: length, light or dark, alpha,
            // then the gap. Adding, dropping or swapping one changes the texture from there on for
            // the same seed. A streak is at least 20 units long, so x keeps advancing and the loop
            // ends.
            const float length = 20.0f + random.nextFloat() * 160.0f;
            const bool light = random.nextBool();
            g.setColour((light ? juce::Colours::white : juce::Colours::black).withAlpha(random.nextFloat() * streakAlpha));
            g.fillRect(juce::Rectangle<float>(x, area.getY() + static_cast<float>(row), length, 1.0f)
                           .getIntersection(area));
            x += length + random.nextFloat() * 30.0f;
        }
    }
}

void Bevel(juce::Graphics& g, juce::Rectangle<float> area, float corner, float strength)
{
    // The light outline sits half a unit lower than the dark one drawn over it, so a faint light
    // edge shows just below the dark line.
    g.setColour(juce::Colours::white.withAlpha(0.14f * strength));
    g.drawRoundedRectangle(area.reduced(0.5f).translated(0.0f, 0.5f), corner, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f * strength));
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);
}

void Recess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    g.setColour(fill);
    g.fillRoundedRectangle(area, corner);
    // Inner shadow from the top, catch light at the bottom edge.
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha(0.55f), area.getY(),
                                                     juce::Colours::transparentBlack,
                                                     area.getY() + juce::jmin(8.0f, area.getHeight() * 0.5f)));
    // The shadow fades out after 8 units, or at half the height in a shallow recess: 12 units high
    // gives a fade of 6.
    g.fillRoundedRectangle(area, corner);
    g.setColour(juce::Colours::white.withAlpha(0.09f));
    g.drawLine(area.getX() + corner, area.getBottom() - 0.5f, area.getRight() - corner, area.getBottom() - 0.5f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);
}

void Screw(juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto r = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
    g.setGradientFill(juce::ColourGradient(juce::Colour(150, 146, 140), r.getX(), r.getY(), juce::Colour(45, 43, 41),
                                           r.getRight(), r.getBottom(), false));
    g.fillEllipse(r);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawEllipse(r.reduced(0.5f), 1.0f);
    juce::Path slot;
    // The slot is built around the origin so that it turns about its own middle; moving it to the
    // centre has to come after the rotation. An angle of 0 gives a horizontal slot.
    slot.addRectangle(-radius * 0.8f, -radius * 0.14f, radius * 1.6f, radius * 0.28f);
    g.setColour(juce::Colour(20, 19, 18));
    g.fillPath(slot, juce::AffineTransform::rotation(slotAngle).translated(centre));
}

void Legend(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, juce::Colour colour,
            bool bold, juce::Justification j)
{
    auto font = (bold ? GetFonts().bold : GetFonts().light).withHeight(height);
    font.setExtraKerningFactor(0.08f);
    g.setFont(font);
    g.setColour(colour);
    g.drawText(text, area, j, false);
}

void Glow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius)
{
    // Only the centre of the area counts and radius alone sets the size, so callers can pass a
    // rectangle without extent.
    const auto c = area.getCentre();
    juce::ColourGradient glow(colour, c.x, c.y, colour.withAlpha(0.0f), c.x + radius, c.y, true);
    g.setGradientFill(glow);
    g.fillEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(c));
}

float KnobAngle(int i, int n)
{
    // With a single position the divisor would be zero, so t stays 0 and the angle is -135
    // degrees. Over 127 positions, number 0 gives -135, number 63 gives 0 and number 126 gives
    // +135 degrees.
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    return juce::degreesToRadians(-135.0f + 270.0f * t);
}

void ScaleTicks(juce::Graphics& g, juce::Point<float> centre, float r0, float r1, float startAngle, float endAngle,
                int count, juce::Colour colour, float thickness)
{
    g.setColour(colour);
    for (int i = 0; i < count; ++i)
    {
        // Both ends carry a tick, so count ticks leave count - 1 gaps and drawing needs a count of
        // at least 2: 11 ticks over 270 degrees stand 27 degrees apart.
        const float a = startAngle + (endAngle - startAngle) * static_cast<float>(i) / static_cast<float>(count - 1);
        g.drawLine(juce::Line<float>(centre.getPointOnCircumference(r0, a), centre.getPointOnCircumference(r1, a)),
                   thickness);
    }
}

void Knob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle, const KnobStyle& style)
{
    const auto outer = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);

    // Soft shadow under the knob.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillEllipse(outer.translated(0.0f, radius * 0.05f));

    juce::Path body;
    body.addEllipse(outer.reduced(radius * 0.02f));
    if (style.ring)
    {
        // Even-odd filling turns the second ellipse into a hole, and the outline stroked later
        // follows both edges of the ring.
        body.setUsingNonZeroWinding(false);
        body.addEllipse(juce::Rectangle<float>(style.innerRadius * 2.0f, style.innerRadius * 2.0f).withCentre(centre));
    }

    // Machined dark body lit from the top left.
    juce::ColourGradient metal(juce::Colour(96, 93, 89), outer.getX(), outer.getY(), juce::Colour(18, 17, 17),
                               outer.getRight(), outer.getBottom(), false);
    metal.addColour(0.45, juce::Colour(52, 50, 47));
    g.setGradientFill(metal);
    g.fillPath(body);

    // Knurling on the edge, turning with the knob.
    const int teeth = juce::jmax(24, static_cast<int>(radius * 1.6f));
    const float edge0 = radius * (style.ring ? 0.88f : 0.86f);
    for (int i = 0; i < teeth; ++i)
    {
        // The tooth's place follows the knob's angle, but its brightness depends on where it
        // stands: the cosine peaks at -45 degrees, the top left, so the highlight stays put while
        // the teeth pass through it.
        const float a = angle + juce::MathConstants<float>::twoPi * static_cast<float>(i) / static_cast<float>(teeth);
        const float light = 0.5f + 0.5f * std::cos(a + juce::MathConstants<float>::pi * 0.25f);
        g.setColour(juce::Colours::white.withAlpha(0.05f + 0.12f * light));
        g.drawLine(juce::Line<float>(centre.getPointOnCircumference(edge0, a),
                                     centre.getPointOnCircumference(radius * 0.97f, a)),
                   juce::jmax(0.8f, radius * 0.025f));
    }
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(body, juce::PathStrokeType(1.0f));

    if (!style.ring)
    {
        // Cap: brushed concentric face with a specular highlight.
        const float capR = radius * 0.78f;
        const auto cap = juce::Rectangle<float>(capR * 2.0f, capR * 2.0f).withCentre(centre);
        if (style.cream)
        {
            juce::ColourGradient face(juce::Colour(236, 226, 204), cap.getX(), cap.getY(), juce::Colour(150, 138, 116),
                                      cap.getRight(), cap.getBottom(), false);
            g.setGradientFill(face);
        }
        else
        {
            juce::ColourGradient face(juce::Colour(78, 75, 71), cap.getX(), cap.getY(), juce::Colour(26, 25, 24),
                                      cap.getRight(), cap.getBottom(), false);
            g.setGradientFill(face);
        }
        g.fillEllipse(cap);
        for (float rr = capR * 0.2f; rr < capR; rr += juce::jmax(1.5f, capR * 0.06f))
        {
            g.setColour((style.cream ? juce::Colours::black : juce::Colours::white).withAlpha(0.035f));
            g.drawEllipse(juce::Rectangle<float>(rr * 2.0f, rr * 2.0f).withCentre(centre), 0.8f);
        }
        // The highlight's centre lies up and to the left of the cap's middle and does not use
        // angle, so it stays still while the pointer turns.
        juce::ColourGradient spec(juce::Colours::white.withAlpha(style.cream ? 0.35f : 0.18f), cap.getX() + capR * 0.6f,
                                  cap.getY() + capR * 0.45f, juce::Colours::transparentWhite, cap.getX() + capR * 1.4f,
                                  cap.getY() + capR * 1.2f, true);
        g.setGradientFill(spec);
        g.fillEllipse(cap);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawEllipse(cap, 1.0f);

        // Pointer.
        const auto p0 = centre.getPointOnCircumference(capR * 0.25f, angle);
        const auto p1 = centre.getPointOnCircumference(capR * 0.92f, angle);
        const auto pointerColour = style.cream ? juce::Colour(40, 30, 20) : Colours::amber;
        if (style.pointerDot)
        {
            const auto d = centre.getPointOnCircumference(capR * 0.72f, angle);
            const float dr = juce::jmax(2.0f, radius * 0.12f);
            g.setColour(pointerColour);
            g.fillEllipse(juce::Rectangle<float>(dr * 2.0f, dr * 2.0f).withCentre(d));
        }
        else
        {
            g.setColour(juce::Colours::black.withAlpha(0.5f));
            g.drawLine(juce::Line<float>(p0, p1).withShortenedStart(0.0f), juce::jmax(2.0f, radius * 0.09f) + 1.0f);
            g.setColour(pointerColour);
            g.drawLine(juce::Line<float>(p0, p1), juce::jmax(1.5f, radius * 0.07f));
        }
    }
    else
    {
        // The outer knob's pointer is a lit notch on its face.
        const auto p0 = centre.getPointOnCircumference(style.innerRadius + (radius - style.innerRadius) * 0.15f, angle);
        // The notch stays between the hole and the knurling. With a hole of 56 in a radius of 79
        // it runs from 59.45 to 66.36, and the teeth begin at 69.52.
        const auto p1 = centre.getPointOnCircumference(radius * 0.84f, angle);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawLine(juce::Line<float>(p0, p1), juce::jmax(3.0f, radius * 0.06f) + 1.5f);
        g.setColour(Colours::amber);
        g.drawLine(juce::Line<float>(p0, p1), juce::jmax(2.0f, radius * 0.045f));
    }
}

// Averages along rows and then along columns, passes times; repeated box averages come close to a
// Gaussian. The cost grows with radius, since each pixel sums its whole window again. Zero passes
// return an unblurred ARGB copy.
juce::Image BoxBlur(const juce::Image& source, int radius, int passes)
{
    // juce::Image objects share their pixels when assigned, so without this copy a source already
    // in ARGB would be blurred for the caller too.
    auto image = source.createCopy();
    image = image.convertedToFormat(juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<float> line;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int dir = 0; dir < 2; ++dir)
        {
            const int outerCount = dir == 0 ? h : w;
            const int innerCount = dir == 0 ? w : h;
            line.resize(static_cast<size_t>(innerCount) * 4);
            juce::Image::BitmapData bits(image, juce::Image::BitmapData::readWrite);
            for (int o = 0; o < outerCount; ++o)
            {
                // The whole line is read before any of it is written, so each average uses the
                // values from before this step and not its already blurred neighbours.
                for (int i = 0; i < innerCount; ++i)
                {
                    const auto c = dir == 0 ? bits.getPixelColour(i, o) : bits.getPixelColour(o, i);
                    line[static_cast<size_t>(i) * 4 + 0] = c.getFloatRed();
                    line[static_cast<size_t>(i) * 4 + 1] = c.getFloatGreen();
                    line[static_cast<size_t>(i) * 4 + 2] = c.getFloatBlue();
                    line[static_cast<size_t>(i) * 4 + 3] = c.getFloatAlpha();
                }
                for (int i = 0; i < innerCount; ++i)
                {
                    float sum[4] = {0, 0, 0, 0};
                    // At the borders the window shrinks and n counts just the pixels inside it, so
                    // edges do not darken: with radius 2 the first pixel averages 3 values.
                    int n = 0;
                    for (int k = juce::jmax(0, i - radius); k <= juce::jmin(innerCount - 1, i + radius); ++k, ++n)
                        for (int ch = 0; ch < 4; ++ch)
                            sum[ch] += line[static_cast<size_t>(k) * 4 + static_cast<size_t>(ch)];
                    const auto c = juce::Colour::fromFloatRGBA(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
                    if (dir == 0)
                        bits.setPixelColour(i, o, c);
                    else
                        bits.setPixelColour(o, i, c);
                }
            }
        }
    }
    return image;
}
} // namespace Skin
