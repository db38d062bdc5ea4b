/*
 * Draws the plates, small icons and field backgrounds of the skin's bars. CommandPlate and
 * AutomationModePlate paint nothing themselves: they return a function that does so later and
 * takes the clip bounds as the plate's rectangle, so the caller has to clip the graphics to the
 * plate first. MenuBarFields paints at once, at fixed positions.
 */
#include "SkinBars.h"

#include "SkinDrawing.h"

namespace Skin::Bars
{
namespace
{
void FolderIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    juce::Path folder;
    folder.startNewSubPath(c.x - 8.0f, c.y - 5.5f);
    folder.lineTo(c.x - 3.0f, c.y - 5.5f);
    folder.lineTo(c.x - 1.5f, c.y - 3.5f);
    folder.lineTo(c.x + 8.0f, c.y - 3.5f);
    folder.lineTo(c.x + 8.0f, c.y + 6.0f);
    folder.lineTo(c.x - 8.0f, c.y + 6.0f);
    folder.closeSubPath();
    g.setColour(colour);
    g.strokePath(folder, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered));
    // Drawn across the full width below the tab, this line separates the back of the folder from
    // its front.
    g.drawLine(c.x - 8.0f, c.y - 1.0f, c.x + 8.0f, c.y - 1.0f, 1.2f);
}

void ExportIcon(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    g.setColour(colour);
    juce::Path tray;
    tray.startNewSubPath(c.x - 8.0f, c.y + 0.5f);
    tray.lineTo(c.x - 8.0f, c.y + 6.5f);
    tray.lineTo(c.x + 8.0f, c.y + 6.5f);
    tray.lineTo(c.x + 8.0f, c.y + 0.5f);
    g.strokePath(tray, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered));
    // The shaft ends 2 units inside the head, whose base is at -3, so no gap shows between them.
    g.drawLine(c.x, c.y + 3.0f, c.x, c.y - 5.0f, 1.6f);
    juce::Path head;
    head.addTriangle(c.x - 4.5f, c.y - 3.0f, c.x + 4.5f, c.y - 3.0f, c.x, c.y - 8.0f);
    g.fillPath(head);
}

void Caret(juce::Graphics& g, juce::Point<float> c, bool up, juce::Colour colour)
{
    juce::Path p;
    // Mirrors the triangle vertically: pointing down, the base is at -2 and the tip at +3;
    // pointing up, they are at +2 and -3.
    const float s = up ? -1.0f : 1.0f;
    p.addTriangle(c.x - 4.0f, c.y - 2.0f * s, c.x + 4.0f, c.y - 2.0f * s, c.x, c.y + 3.0f * s);
    g.setColour(colour);
    g.fillPath(p);
}
} // namespace

Draw CommandPlate(PlateFunction plate, juce::String text, Icon icon, bool on, int seed)
{
    // Captures by value, since the returned function runs after the parameters are gone.
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat();
        plate(g, r, on, seed);
        const auto colour = on ? Colours::amberBright : Colours::offText;
        // The icon is 16 wide, so it spans about 11 to 27 from the left edge and stays clear of
        // the text, which starts at 30.
        const juce::Point<float> iconCentre(r.getX() + 19.0f, r.getCentreY());
        if (icon == Icon::folderMenu)
        {
            FolderIcon(g, iconCentre, colour);
            Caret(g, {r.getRight() - 15.0f, r.getCentreY()}, false, colour);
        }
        else
        {
            ExportIcon(g, iconCentre, colour);
        }
        // The right margin is kept for both icons, though only the folder menu has a caret there,
        // so the text area is the same on either plate.
        Legend(g, text, r.withTrimmedLeft(30.0f).withTrimmedRight(22.0f), 13.0f,
               on ? Colours::amberBright : Colours::legend.withAlpha(0.8f));
    };
}

Draw AutomationModePlate(PlateFunction plate, LampFunction lampOf, juce::String state, juce::Colour lamp, bool lit,
                         int seed)
{
    return [=](juce::Graphics& g) {
        const auto r = g.getClipBounds().toFloat();
        // The plate is always drawn as off; only the lamp and the colour of the state text show
        // lit.
        plate(g, r, false, seed);
        lampOf(g, {r.getX() + 14.0f, r.getCentreY()}, lit, lamp);

        const auto text = r.withTrimmedLeft(24.0f).withTrimmedRight(22.0f);
        // The small caption takes the 12 units from 5 below the top, and the state gets the rest
        // from 14 down to 4 above the bottom edge.
        Legend(g, "AUTOMATION", text.withHeight(12.0f).withY(r.getY() + 5.0f), 7.5f, Colours::offText, true);
        Legend(g, state, text.withTrimmedTop(14.0f).withTrimmedBottom(4.0f), 12.5f,
               lit ? Colours::amberBright : Colours::legend.withAlpha(0.8f), true);
        Caret(g, {r.getRight() - 13.0f, r.getCentreY()}, true, Colours::offText);
    };
}

void MenuBarFields(juce::Graphics& g)
{
    struct Field
    {
        const char* caption;
        float captionX, captionWidth, fieldX;
    };
    // Each caption box ends 7 units before its recess: for SONG, 4 + 44 = 48 against 56 - 1 = 55.
    // Moving a field means moving its caption too.
    const Field fields[] = {{"SONG", 4.0f, 44.0f, 56.0f}, {"STYLE", 341.0f, 50.0f, 399.0f}, {"PRESET", 685.0f, 50.0f, 743.0f}};
    for (const auto& f : fields)
    {
        const juce::Rectangle<float> field(f.fieldX - 1.0f, 47.0f, 280.0f, 29.0f);
        Recess(g, field, 3.0f, juce::Colour(20, 17, 13));
        // A faint amber glow that fades out towards the bottom; it has to follow the recess, which
        // would otherwise cover it.
        g.setGradientFill(juce::ColourGradient::vertical(Colours::amber.withAlpha(0.05f), field.getY(),
                                                         juce::Colours::transparentBlack, field.getBottom()));
        g.fillRoundedRectangle(field, 3.0f);
        Legend(g, f.caption, {f.captionX, 47.0f, f.captionWidth, 29.0f}, 10.0f, Colours::beige.withAlpha(0.75f), true,
               juce::Justification::centredRight);
    }
}
} // namespace Skin::Bars
