/*
 * Checks the dialog look-and-feel and the two combo box classes without opening a window. Drawing
 * tests call the look-and-feel's draw methods on an off-screen image through Render and then probe
 * single pixels. Font, shortcut, tooltip and menu size tests call the methods directly and compare
 * the values they return. Most tests share the one look-and-feel from GetInstance() and build
 * their own widgets, so what they set on a widget does not reach the next test. The combo box
 * tests fill a popup menu and walk its items instead of showing it.
 */
#include "ui/widgets/ComboBox.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;

namespace
{
// The image starts fully transparent, so a pixel that draw leaves alone reads as alpha 0 and the
// alpha of a single painted layer can be read back directly.
juce::Image Render(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}
} // namespace

// The bool picks the face: true for bold, false for light. Typeface pointers are compared to prove
// sharing, since equal names would also hold for two separate copies. Both widths are measured at
// height 16, so only the face can make them differ.
TEST(DialogLookAndFeel, GlobalFontsAreTheEmbeddedRobotoFaces)
{
    const auto bold = DialogLookAndFeel::getGlobalFont(true);
    const auto light = DialogLookAndFeel::getGlobalFont(false);
    EXPECT_EQ(bold.getTypefacePtr()->getName(), "Roboto");
    EXPECT_EQ(light.getTypefacePtr()->getName(), "Roboto");
    EXPECT_EQ(bold.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ(light.getTypefacePtr()->getStyle(), "Light");
    // Made once and shared.
    EXPECT_EQ(DialogLookAndFeel::getGlobalFont(true).getTypefacePtr(), bold.getTypefacePtr());
    // The faces really are different outlines: bold text is wider.
    EXPECT_GT(bold.withHeight(16.0f).getStringWidthFloat("Mastering"),
              light.withHeight(16.0f).getStringWidthFloat("Mastering"));
}

TEST(DialogLookAndFeel, WidgetFontsUseTheRightFaceAndHeight)
{
    auto& lf = DialogLookAndFeel::GetInstance();
    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;
    // 21 differs from the 16 expected everywhere else, so the label case fails if its height is
    // replaced along with its face.
    label.setFont(juce::Font(21.0f));

    struct Case
    {
        const char* what;
        juce::Font font;
        const char* style;
        float height;
    };
    // The button height of 30 passed in the first case must not scale the font: 16 is expected
    // anyway.
    const Case cases[] = {
        {"text button", lf.getTextButtonFont(button, 30), "Light", 16.0f},
        {"combo box", lf.getComboBoxFont(box), "Light", 16.0f},
        {"popup menu", lf.getPopupMenuFont(), "Light", 16.0f},
        {"alert message", lf.getAlertWindowMessageFont(), "Light", 16.0f},
        {"alert", lf.getAlertWindowFont(), "Light", 16.0f},
        {"alert title", lf.getAlertWindowTitleFont(), "Bold", 16.0f},
        {"label keeps its own height", lf.getLabelFont(label), "Light", 21.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.getTypefacePtr()->getName(), "Roboto");
        EXPECT_EQ(c.font.getTypefacePtr()->getStyle(), c.style);
        EXPECT_FLOAT_EQ(c.font.getHeight(), c.height);
    }
}

// Each leading command, option or shift glyph becomes a run of its own with systemFace true, even
// when several are adjacent, and the rest forms one run with systemFace false. Order is kept:
// shift, command, S gives three runs. Control is not one of the split glyphs, so when it comes
// first the command glyph behind it stays in the plain run too.
TEST(DialogLookAndFeel, ShortcutModifierGlyphsAreSplitOffOnlyAtTheStart)
{
    const juce::String cmd = juce::String::charToString(0x2318);
    const juce::String opt = juce::String::charToString(0x2325);
    const juce::String shift = juce::String::charToString(0x21e7);
    const juce::String ctrl = juce::String::charToString(0x2303);

    struct Case
    {
        juce::String text;
        std::vector<std::pair<juce::String, bool>> runs;
    };
    const std::vector<Case> cases = {
        {"N", {{"N", false}}},
        {cmd + "N", {{cmd, true}, {"N", false}}},
        {shift + cmd + "S", {{shift, true}, {cmd, true}, {"S", false}}},
        {opt + cmd + shift + "X", {{opt, true}, {cmd, true}, {shift, true}, {"X", false}}},
        // A glyph the faces do not lack stops the split: all in the item font.
        {ctrl + cmd + "Q", {{ctrl + cmd + "Q", false}}},
        {"Ctrl+Q", {{"Ctrl+Q", false}}},
    };
    for (const auto& c : cases)
    {
        const auto runs = DialogLookAndFeel::SplitShortcutText(c.text);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ(runs[i].text, c.runs[i].first) << c.text << " run " << i;
            EXPECT_EQ(runs[i].systemFace, c.runs[i].second) << c.text << " run " << i;
        }
    }
}

TEST(DialogLookAndFeel, ProgressBarFillsTheInnerWidthInProportion)
{
    auto& lf = DialogLookAndFeel::GetInstance();
    // The bar keeps a reference to this variable, so it has to be declared first and outlive the
    // bar. It stays 0 throughout: the proportion under test is the p given to drawProgressBar.
    double progress = 0.0;
    juce::ProgressBar bar(progress);
    bar.setLookAndFeel(&lf);
    constexpr int kW = 202, kH = 20;

    const auto isBackground = [](juce::Colour c) {
        return c.getRed() == 71 && c.getGreen() == 71 && c.getBlue() == 71;
    };
    for (const double p : {0.5, 1.0})
    {
        SCOPED_TRACE(p);
        const auto image = Render(kW, kH, [&](juce::Graphics& g) { lf.drawProgressBar(g, bar, kW, kH, p, {}); });
        // The fill runs inside a border of one pixel. With a width of 202, p = 0.5 gives 1 + 100 =
        // 101 and p = 1.0 gives 201. Probes sit 4 pixels to either side, at 97 and 105 for the
        // half-full bar, so a blended edge pixel does not matter.
        const int filledEnd = 1 + static_cast<int>(p * (kW - 2));
        EXPECT_FALSE(isBackground(image.getPixelAt(5, kH / 2)));
        EXPECT_FALSE(isBackground(image.getPixelAt(filledEnd - 4, kH / 2)));
        // At p = 1.0 the probe would be at 205, beyond the image, and there is no unfilled part
        // left to check.
        if (filledEnd + 4 < kW)
        {
            EXPECT_TRUE(isBackground(image.getPixelAt(filledEnd + 4, kH / 2)));
        }
        // The fill is the amber gradient.
        const auto mid = image.getPixelAt(filledEnd / 2, kH / 2);
        EXPECT_GT(mid.getRed(), 200);
        EXPECT_LT(mid.getBlue(), 100);
    }
    // Detaches the shared look-and-feel before the bar is destroyed.
    bar.setLookAndFeel(nullptr);
}

TEST(DialogLookAndFeel, ToggleButtonShowsFrameAndStateSquare)
{
    auto& lf = DialogLookAndFeel::GetInstance();
    juce::ToggleButton button;
    button.setSize(30, 30); // frame at 4..26, inner square at 7..23

    struct Case
    {
        const char* what;
        bool enabled, on, down;
        float frameAlpha, fillAlpha;
    };
    // Held down while off shows a weaker square, 0.5, than on does, 0.7. Disabling lowers frame
    // and square alike to 0.25.
    const Case cases[] = {
        {"off", true, false, false, 0.7f, 0.0f},
        {"on", true, true, false, 0.7f, 0.7f},
        {"held down", true, false, true, 0.7f, 0.5f},
        {"disabled and on", false, true, false, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        button.setEnabled(c.enabled);
        button.setToggleState(c.on, juce::dontSendNotification);
        const auto image = Render(30, 30, [&](juce::Graphics& g) { lf.drawToggleButton(g, button, false, c.down); });
        // x = 4 lies on the left edge of the frame and (15, 15) in the middle of the square. The
        // tolerance of 0.01 covers rounding to 8-bit alpha, where one step is about 0.004.
        EXPECT_NEAR(image.getPixelAt(4, 15).getFloatAlpha(), c.frameAlpha, 0.01f);
        EXPECT_NEAR(image.getPixelAt(15, 15).getFloatAlpha(), c.fillAlpha, 0.01f);
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0); // no text, nothing outside
    }
}

// From a point near the top left the tip opens right and down, offset by 24 and 6. Near the bottom
// right it opens left and up, so its right and bottom edges are the ones placed, 12 and 6 before
// the point.
TEST(DialogLookAndFeel, TooltipOpensAwayFromTheNearestCornerAndStaysInside)
{
    auto& lf = DialogLookAndFeel::GetInstance();
    const juce::Rectangle<int> screen(0, 0, 1600, 1200);
    const juce::String tip = "Bypass";

    const auto topLeft = lf.getTooltipBounds(tip, {100, 100}, screen);
    EXPECT_EQ(topLeft.getX(), 124);
    EXPECT_EQ(topLeft.getY(), 106);

    const auto bottomRight = lf.getTooltipBounds(tip, {1500, 1100}, screen);
    EXPECT_EQ(bottomRight.getRight(), 1500 - 12);
    EXPECT_EQ(bottomRight.getBottom(), 1100 - 6);
    EXPECT_EQ(bottomRight.getWidth(), topLeft.getWidth());

    // A long tip in a narrow parent is cut to the parent and kept inside it.
    const juce::Rectangle<int> narrow(0, 0, 120, 600);
    const auto cut = lf.getTooltipBounds(juce::String::repeatedString("wide text ", 20), {110, 10}, narrow);
    EXPECT_EQ(cut.getWidth(), 120);
    // With a width equal to the parent's 120, this holds only if the tip starts at x = 0, although
    // the pointer is at x = 110.
    EXPECT_TRUE(narrow.contains(cut));
}

TEST(DialogLookAndFeel, PopupMenuItemSizes)
{
    auto& lf = DialogLookAndFeel::GetInstance();
    int w = 0, h = 0;
    // The true marks a separator, which gets a fixed 50 by 1 whatever standard height is passed.
    lf.getIdealPopupMenuItemSize({}, true, 30, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 1);

    lf.getIdealPopupMenuItemSize("Ok", false, 30, w, h);
    EXPECT_EQ(h, 16); // 12 x 1.3 rounded; the standard height is not used
    // 100 is the minimum width, as the short text plus its margin of 32 stays below it. The long
    // text further down exceeds it and gets its own width at height 12 plus 32.
    EXPECT_EQ(w, 100);

    const juce::String longText = "A much longer menu item text than one hundred pixels";
    lf.getIdealPopupMenuItemSize(longText, false, 30, w, h);
    EXPECT_EQ(w, lf.getPopupMenuFont().withHeight(12.0f).getStringWidth(longText) + 32);
}

TEST(ComboBoxes, PopupPutsASeparatorAfterEveryItem)
{
    QuellanMasteringDesktop::ComboBox box;
    box.addItem("44.1 kHz", 1);
    box.addItem("48 kHz", 2);
    box.addItem("96 kHz", 3);
    // Takes an item id, not an index: id 2 is the second entry, 48 kHz.
    box.setItemEnabled(2, false);
    box.setSelectedId(3, juce::dontSendNotification);

    juce::PopupMenu menu;
    box.addItemsToMenu(menu);
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());

    // Three items, each followed by a separator, the last one included. Item i is at 2 * i and its
    // separator at 2 * i + 1, so the indexing below relies on this count.
    ASSERT_EQ(items.size(), 6u);
    const int ids[] = {1, 2, 3};
    const bool enabled[] = {true, false, true};
    const bool ticked[] = {false, false, true};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& item = items[2 * i];
        EXPECT_EQ(item.itemID, ids[i]);
        EXPECT_EQ(item.text, box.getItemText(static_cast<int>(i)));
        EXPECT_EQ(item.isEnabled, enabled[i]);
        EXPECT_EQ(item.isTicked, ticked[i]);
        EXPECT_TRUE(items[2 * i + 1].isSeparator);
    }
}

// The placeholder text becomes a single item with id 1 that can't be chosen. No separator follows
// it, unlike real items, which the final next() returning false proves.
TEST(ComboBoxes, AnEmptyBoxGivesOneDisabledItem)
{
    QuellanMasteringDesktop::DialogComboBox box;
    box.setTextWhenNoChoicesAvailable("No devices");
    juce::PopupMenu menu;
    box.addItemsToMenu(menu);
    juce::PopupMenu::MenuItemIterator it(menu);
    // next() has to succeed before getItem() may be read, so a failure ends the test here.
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().itemID, 1);
    EXPECT_EQ(it.getItem().text, "No devices");
    EXPECT_FALSE(it.getItem().isEnabled);
    EXPECT_FALSE(it.getItem().isTicked);
    EXPECT_FALSE(it.next());
}
