/*
 * Restyles JUCE's stock widgets by overriding the LookAndFeel_V2 callbacks, which JUCE calls for
 * each component that uses this look. The callbacks work in pairs that have to agree: JUCE asks
 * getIdealPopupMenuItemSize and getTooltipBounds for a size first, then hands the resulting area
 * to drawPopupMenuItem and drawTooltip. A change to a font or margin on one side therefore needs
 * the same change on the other. The static members need no instance, so components that paint
 * themselves can share the fonts and colours.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace QuellanMasteringDesktop
{
// The application's dark look: the default look-and-feel from start-up on,
// set explicitly by the dialogs and a few panels, and the source of the two
// embedded Roboto faces for the whole user interface.
class DialogLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // These are defined once in a source file, so a static initialiser in another file must not
    // count on them being set yet.
    static const juce::Colour gcDialogBackgroundColor;
    static const juce::Colour gcDialogControlsBackgroundColor;
    static const juce::Colour gcDialogTextColor;
    static const juce::Colour gcDialogHighlightGradientStartColor;
    static const juce::Colour gcDialogHighlightGradientEndColor;
    static const juce::Colour gcDialogSeparatorColor;
    static const juce::Colour gcTextEditorBackgroundColour;
    static const juce::Colour gcTextEditorTextColour;
    static const juce::Colour gcTextEditorHighlightColour;
    static const juce::Colour gcTextEditorHighlightedTextColour;
    static const juce::Colour gcTextEditorOutlineColour;
    static const juce::Colour gcTextEditorFocusedOutlineColour;
    static const juce::Colour gcTextEditorShadowColour;
    static const juce::Colour gcCaretColour;

    DialogLookAndFeel();
    // JUCE components do not own the look they are given, so none may still be using it when it is
    // destroyed.
    ~DialogLookAndFeel() override;

    // Roboto Bold or Roboto Light; callers set the height.
    static juce::Font getGlobalFont(bool bold);
    // Needs no Graphics, so text can be laid out before there is anything to draw on. The colour
    // is asked for here because a TextLayout stores it in its runs.
    static juce::TextLayout LayoutTooltipText(const juce::String& text, juce::Colour colour);
    static DialogLookAndFeel& GetInstance();

    juce::Path getTickShape(float height) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    // The caller takes ownership of the returned window. numButtons tells how many of the three
    // texts count: with 2, button3 is not used.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    // JUCE passes a progress outside 0 to 1 when the amount done is unknown.
    void drawProgressBar(juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                         const juce::String& textToShow) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    // icon and textColour are null for an item that has no icon or no colour of its own.
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // The size is returned through the two reference parameters.
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getLabelFont(juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    // One run of a menu item's shortcut text: the leading modifier glyphs
    // (command, option, shift) are drawn in the system face because the
    // embedded faces lack them; the rest in the item font.
    struct ShortcutRun
    {
        juce::String text;
        bool systemFace;
    };
    // The runs use different faces, so the width of a whole shortcut is the sum of the runs, each
    // measured in its own face.
    static std::vector<ShortcutRun> SplitShortcutText(const juce::String& shortcutKeyText);

private:
    // getGlobalFont is static, so it can reach these only through an instance.
    juce::Font mLightFont;
    juce::Font mBoldFont;

    JUCE_DECLARE_NON_COPYABLE(DialogLookAndFeel)
};
} // namespace QuellanMasteringDesktop
