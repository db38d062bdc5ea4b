/*
 * Draws the dialogs' windows, menus and controls with one dark palette and two embedded font
 * weights. JUCE calls the overrides while it lays out and paints. Some look their colours up by
 * the ids registered in the constructor and others use the constants directly, so a colour set on
 * a single component has an effect only where it is looked up. Measuring and drawing have to
 * agree: LayoutTooltipText serves both getTooltipBounds and drawTooltip, and
 * getIdealPopupMenuItemSize proposes the row that drawPopupMenuItem fills. The two member fonts
 * are shared and are resized through copies from withHeight.
 */
#include "DialogLookAndFeel.h"

#include <BinaryData.h>

namespace QuellanMasteringDesktop
{
const juce::Colour DialogLookAndFeel::gcDialogBackgroundColor{48, 48, 48};
const juce::Colour DialogLookAndFeel::gcDialogControlsBackgroundColor{71, 71, 71};
const juce::Colour DialogLookAndFeel::gcDialogTextColor{228, 228, 228};
const juce::Colour DialogLookAndFeel::gcDialogHighlightGradientStartColor{244, 177, 66};
const juce::Colour DialogLookAndFeel::gcDialogHighlightGradientEndColor{228, 161, 52};
const juce::Colour DialogLookAndFeel::gcDialogSeparatorColor{90, 90, 90};
// A copy of a colour defined above. Objects in one source file are initialised in the order of
// their definitions, so the copies have to stay below their sources.
const juce::Colour DialogLookAndFeel::gcTextEditorBackgroundColour = DialogLookAndFeel::gcDialogBackgroundColor;
const juce::Colour DialogLookAndFeel::gcTextEditorTextColour = DialogLookAndFeel::gcDialogTextColor;
const juce::Colour DialogLookAndFeel::gcTextEditorHighlightColour{212, 193, 152};
const juce::Colour DialogLookAndFeel::gcTextEditorHighlightedTextColour = DialogLookAndFeel::gcDialogBackgroundColor;
const juce::Colour DialogLookAndFeel::gcTextEditorOutlineColour{90, 90, 90};
const juce::Colour DialogLookAndFeel::gcTextEditorFocusedOutlineColour{90, 90, 90};
const juce::Colour DialogLookAndFeel::gcTextEditorShadowColour{90, 90, 90};
const juce::Colour DialogLookAndFeel::gcCaretColour = DialogLookAndFeel::gcDialogTextColor;

namespace
{
const juce::Colour kTooltipBackground{212, 193, 152};

constexpr juce::juce_wchar kCommandGlyph = 0x2318;
constexpr juce::juce_wchar kOptionGlyph = 0x2325;
constexpr juce::juce_wchar kShiftGlyph = 0x21e7;
} // namespace

// Registers the palette under JUCE's colour ids, so that controls drawn by the base class use it
// as well as the methods below.
DialogLookAndFeel::DialogLookAndFeel()
    : mLightFont(getGlobalFont(false)), mBoldFont(getGlobalFont(true))
{
    setColour(juce::Label::textColourId, gcDialogTextColor);
    setColour(juce::TextButton::textColourOnId, gcDialogTextColor);
    setColour(juce::TextButton::textColourOffId, gcDialogTextColor);
    setColour(juce::DocumentWindow::textColourId, gcDialogTextColor);
    setColour(juce::ComboBox::backgroundColourId, gcDialogControlsBackgroundColor);
    setColour(juce::ComboBox::textColourId, gcDialogTextColor);
    setColour(juce::ComboBox::arrowColourId, gcDialogTextColor);
    setColour(juce::PopupMenu::textColourId, gcDialogTextColor);
    setColour(juce::PopupMenu::highlightedTextColourId, gcDialogBackgroundColor);
    setColour(juce::ProgressBar::backgroundColourId, gcDialogControlsBackgroundColor);
    setColour(juce::ProgressBar::foregroundColourId, gcDialogHighlightGradientStartColor);
    setColour(juce::AlertWindow::backgroundColourId, gcDialogBackgroundColor);
    setColour(juce::AlertWindow::outlineColourId, gcDialogBackgroundColor);
    setColour(juce::AlertWindow::textColourId, gcDialogTextColor);
    setColour(juce::TextEditor::backgroundColourId, gcTextEditorBackgroundColour);
    setColour(juce::TextEditor::textColourId, gcTextEditorTextColour);
    setColour(juce::TextEditor::highlightColourId, gcTextEditorHighlightColour);
    setColour(juce::TextEditor::highlightedTextColourId, gcTextEditorHighlightedTextColour);
    setColour(juce::TextEditor::outlineColourId, gcTextEditorOutlineColour);
    setColour(juce::TextEditor::focusedOutlineColourId, gcTextEditorFocusedOutlineColour);
    setColour(juce::TextEditor::shadowColourId, gcTextEditorShadowColour);
    setColour(juce::CaretComponent::caretColourId, gcCaretColour);
}

DialogLookAndFeel::~DialogLookAndFeel() = default;

// Light and bold have separate typefaces, loaded on the first call for that weight. The font is
// returned by value, so a caller can change its height without affecting others.
juce::Font DialogLookAndFeel::getGlobalFont(bool bold)
{
    // Made once from the embedded data and kept to the end of the process.
    if (bold)
    {
        static const juce::Typeface::Ptr spTypeface =
            juce::Typeface::createSystemTypefaceFor(BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize);
        return juce::Font(spTypeface);
    }
    static const juce::Typeface::Ptr spTypeface =
        juce::Typeface::createSystemTypefaceFor(BinaryData::RobotoLight_ttf, BinaryData::RobotoLight_ttfSize);
    return juce::Font(spTypeface);
}

DialogLookAndFeel& DialogLookAndFeel::GetInstance()
{
    static DialogLookAndFeel sInstance;
    return sInstance;
}

// Tooltips are measured and drawn through this one layout, so the bounds fit the text drawn later.
// Lines wrap at 400 pixels at most and are balanced in length; the colour has no effect on the
// size.
juce::TextLayout DialogLookAndFeel::LayoutTooltipText(const juce::String& text, juce::Colour colour)
{
    constexpr float kMaxWidth = 400.0f;
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, getGlobalFont(false).withHeight(12.0f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, kMaxWidth);
    return layout;
}

// The tick is a filled circle, a unit ellipse scaled to a square of the given height.
juce::Path DialogLookAndFeel::getTickShape(float height)
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f);
    p.applyTransform(p.getTransformToScaleToFit(0.0f, 0.0f, height, height, true));
    return p;
}

void DialogLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour(gcDialogControlsBackgroundColor);
    g.fillRect(button.getLocalBounds());
}

juce::Font DialogLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return mLightFont.withHeight(16.0f);
}

// Paints the square but not the button's text, so a caption needs a label of its own, as in
// SetupPanel.
void DialogLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const auto r = button.getLocalBounds();
    // For a button 20 high, s is 12: the outline covers 4 to 16, and the inner square, 6 wide,
    // covers 7 to 13. The limits of 0 keep a very small button from giving negative sizes.
    const int s = juce::jmax(r.getHeight() - 8, 0);
    const float a = button.isEnabled() ? 0.7f : 0.25f;

    g.setColour(juce::Colours::white.withAlpha(a));
    g.drawRect(r.getX() + 4, r.getY() + 4, s, s, 1);

    // A pressed button shows a half-strength fill whether it is on or off; otherwise the fill
    // appears when it is on, with the outline's opacity.
    const float fill = down ? 0.5f : (button.getToggleState() ? a : 0.0f);
    const int inner = juce::jmax(s - 6, 0);
    g.setColour(juce::Colours::white.withAlpha(fill));
    g.fillRect(r.getX() + 7, r.getY() + 7, inner, inner);
}

juce::AlertWindow* DialogLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // Calls the V2 version by name with the icon type replaced, so the caller's choice of icon has
    // no effect.
    return LookAndFeel_V2::createAlertWindow(title, message, button1, button2, button3,
                                             juce::MessageBoxIconType::NoIcon, numButtons, associatedComponent);
}

juce::Font DialogLookAndFeel::getAlertWindowTitleFont() { return mBoldFont.withHeight(16.0f); }
juce::Font DialogLookAndFeel::getAlertWindowMessageFont() { return mLightFont.withHeight(16.0f); }
juce::Font DialogLookAndFeel::getAlertWindowFont() { return mLightFont.withHeight(16.0f); }

void DialogLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                        double progress, const juce::String& text)
{
    const auto bg = bar.findColour(juce::ProgressBar::backgroundColourId);
    const auto fg = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(bg);

    const float h = static_cast<float>(height - 2);
    // One pixel stays free at the edges: at 202 by 22 and progress 0.5, w is 100 and h is 20. The
    // negative progress that JUCE uses for an unknown duration is limited to 0 and gives an empty
    // bar.
    const float w = juce::jlimit(0.0f, static_cast<float>(width - 2), static_cast<float>(progress) * (width - 2));

    g.setColour(gcDialogHighlightGradientEndColor.withMultipliedAlpha(0.7f));
    g.drawRect(juce::Rectangle<float>(1.0f, 1.0f, w, h), 1.0f);

    g.setGradientFill(juce::ColourGradient::vertical(gcDialogHighlightGradientStartColor, 0.0f,
                                                     gcDialogHighlightGradientEndColor, h));
    g.fillRect(juce::Rectangle<float>(1.5f, 1.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f)));

    if (text.isNotEmpty())
    {
        // The text can lie over both the filled and the empty part, so its colour has to contrast
        // with the two.
        g.setColour(juce::Colour::contrasting(bg, fg));
        g.setFont(mLightFont.withHeight(0.6f * static_cast<float>(height)));
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void DialogLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(gcDialogBackgroundColor);
}

// Peels modifier symbols off the front as separate runs and leaves the rest as a final run. Shift,
// Command and S give two symbol runs and then "S"; plain "F5" gives one ordinary run. The final
// run is added even when it is empty, so the result has at least one entry.
std::vector<DialogLookAndFeel::ShortcutRun> DialogLookAndFeel::SplitShortcutText(const juce::String& shortcutKeyText)
{
    std::vector<ShortcutRun> runs;
    const juce::String glyphs = juce::String::charToString(kCommandGlyph) + juce::String::charToString(kOptionGlyph)
                                + juce::String::charToString(kShiftGlyph);
    auto rest = shortcutKeyText;
    while (rest.containsAnyOf(glyphs))
    {
        juce::juce_wchar glyph = 0;
        for (const auto candidate : {kCommandGlyph, kOptionGlyph, kShiftGlyph})
        {
            if (rest[0] == candidate)
            {
                glyph = candidate;
                break;
            }
        }
        // A symbol further inside the text ends the loop and stays in the final run. Without this
        // exit the loop would not finish, since nothing would be removed from rest.
        if (glyph == 0)
            break;
        const auto glyphText = juce::String::charToString(glyph);
        runs.push_back({glyphText, true});
        rest = rest.removeCharacters(glyphText);
    }
    runs.push_back({rest, false});
    return runs;
}

void DialogLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour(gcDialogSeparatorColor);
        g.fillRect(area.getX(), area.getY(), area.getWidth(), 1);
        return;
    }

    // The caller's colour wins over the registered one, but a highlighted row replaces both,
    // because its background turns white.
    auto c = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);

    if (isHighlighted)
    {
        g.setColour(juce::Colours::white);
        g.fillRect(r);
        c = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    // An inactive item is drawn at 30 % opacity; folded into the colour so
    // that the shortcut's attributed string, which sets its own colours, dims too.
    if (!isActive)
        c = c.withMultipliedAlpha(0.3f);
    g.setColour(c);

    auto font = getPopupMenuFont().withHeight(16.0f);
    // Keeps the text inside the row: at the ideal height of 16 the limit is about 14.5, so the
    // font shrinks from 16 to that.
    const float maxFontHeight = static_cast<float>(area.getHeight()) / 1.1f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // This column is reserved with or without an icon or tick, so that texts in rows of equal
    // height line up. In a row 16 high, r is 14 high, the column 17 wide, the icon area 11 by 8
    // and the tick 4 across.
    const int iconWidth = juce::jmin(r.getHeight() * 5 / 4, r.getWidth());
    const juce::Rectangle<float> iconArea(static_cast<float>(area.getX() + 4), static_cast<float>(area.getY() + 4),
                                          static_cast<float>(juce::jmax(iconWidth - 6, 0)),
                                          static_cast<float>(juce::jmax(r.getHeight() - 6, 0)));
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const auto tickArea = iconArea.reduced(2.0f);
        const auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(tickArea, true));
    }

    // The submenu arrow takes its width from this remainder, so the text and the shortcut end
    // before it.
    int remaining = r.getWidth() - iconWidth;
    if (hasSubMenu)
    {
        const float arrow = 0.6f * getPopupMenuFont().getAscent();
        const int arrowWidth = juce::jmin(static_cast<int>(arrow), remaining);
        const float x = static_cast<float>(r.getRight() - arrowWidth);
        const float cy = static_cast<float>(r.getY()) + static_cast<float>(r.getHeight()) / 2.0f;
        juce::Path p;
        p.addTriangle(x, cy - arrow / 2.0f, x, cy + arrow / 2.0f, x + 0.6f * arrow, cy);
        g.fillPath(p);
        remaining -= arrowWidth;
    }

    const juce::Rectangle<int> textArea(r.getX() + iconWidth, r.getY(), remaining - juce::jmin(remaining, 3),
                                        r.getHeight());
    g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's area but is set from the right. Modifier symbols use the
    // default system face at the menu font's height.
    if (shortcutKeyText.isNotEmpty())
    {
        juce::AttributedString s;
        s.setJustification(juce::Justification::centredRight);
        for (const auto& run : SplitShortcutText(shortcutKeyText))
            s.append(run.text, run.systemFace ? juce::Font(font.getHeight(), juce::Font::plain) : font, c);
        s.draw(g, textArea.toFloat());
    }
}

juce::Font DialogLookAndFeel::getPopupMenuFont() { return mLightFont.withHeight(16.0f); }

// The height is 12 * 1.3 = 15.6, rounded to 16. The width adds two such heights to the text, so a
// text 80 wide gives 112, and short entries get at least 100.
void DialogLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                  int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 1;
        return;
    }
    const auto font = getPopupMenuFont().withHeight(12.0f);
    idealHeight = juce::roundToInt(font.getHeight() * 1.3f);
    idealWidth = juce::jmax(100, font.getStringWidth(text) + 2 * idealHeight);
}

int DialogLookAndFeel::getMenuWindowFlags() { return juce::ComponentPeer::windowIsSemiTransparent; }

void DialogLookAndFeel::drawComboBox(juce::Graphics& g, int, int, bool, int buttonX, int buttonY, int buttonW,
                                     int buttonH, juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));

    const float x = static_cast<float>(buttonX);
    const float y = static_cast<float>(buttonY);
    const float w = static_cast<float>(buttonW);
    const float h = static_cast<float>(buttonH);
    juce::Path arrow;
    // The triangle points down: in a 20 by 20 button at the origin its tip is at (10, 13) and its
    // upper corners are at (15, 7) and (5, 7).
    arrow.addTriangle(x + 0.5f * w, y + 0.65f * h, x + 0.75f * w, y + 0.35f * h, x + 0.25f * w, y + 0.35f * h);

    auto colour = box.findColour(juce::ComboBox::arrowColourId);
    if (!box.isEnabled())
        colour = colour.withMultipliedAlpha(0.3f);
    g.setColour(colour);
    g.fillPath(arrow);
}

juce::Font DialogLookAndFeel::getComboBoxFont(juce::ComboBox&) { return mLightFont.withHeight(16.0f); }

// The label's own font supplies just the height; typeface and style come from the light font, so a
// bold font set on a label does not show as bold.
juce::Font DialogLookAndFeel::getLabelFont(juce::Label& label)
{
    return mLightFont.withHeight(label.getFont().getHeight());
}

juce::Rectangle<int> DialogLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = LayoutTooltipText(tipText, gcDialogBackgroundColor);
    const int w = static_cast<int>(layout.getWidth() + 30.0f);
    const int h = static_cast<int>(layout.getHeight() + 20.0f);

    // The tooltip opens towards the middle of the area. A text 200 by 14 gives a box 230 by 34;
    // with the pointer at x 1500 in an area from 0 to 1920 it starts at 1500 - 242 = 1258. A box
    // that would still stick out is moved back inside at the end.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

// The layout is centred in the box, so the 30 and 20 added in getTooltipBounds become margins of
// about 15 and 10.
void DialogLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(kTooltipBackground);
    LayoutTooltipText(text, gcDialogBackgroundColor)
        .draw(g, juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height)));
}

void DialogLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                   int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                   bool drawTitleTextOnLeft)
{
    g.fillAll(gcDialogControlsBackgroundColor);

    const auto font = mBoldFont.withHeight(static_cast<float>(h) * 0.65f);
    g.setFont(font);

    int textW = font.getStringWidth(window.getName());
    int iconW = 0;
    int iconH = 0;
    if (icon != nullptr && icon->isValid())
    {
        iconH = static_cast<int>(font.getHeight());
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // From here textW covers icon and title together. Limiting it to the title space means that
    // the shift below cannot push the start left of titleSpaceX. A block 100 wide in a bar 400
    // wide starts at 150 if the title space allows.
    textW = juce::jmin(titleSpaceW, textW + iconW);
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity(window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // The constructor registers this colour, so the first branch applies, and the title has the
    // same colour in active and inactive windows.
    if (window.isColourSpecified(juce::DocumentWindow::textColourId)
        || isColourSpecified(juce::DocumentWindow::textColourId))
        g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    else
        g.setColour(window.getBackgroundColour().contrasting(window.isActiveWindow() ? 0.7f : 0.4f));

    g.drawText(window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}
} // namespace QuellanMasteringDesktop
