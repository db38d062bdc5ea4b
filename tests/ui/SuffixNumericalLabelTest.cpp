/*
 * Checks a label that shows a number between an optional prefix and suffix and lets the user edit
 * only the number. The first test splits texts without a window; the others drive a real window
 * with mouse and keys and are skipped without a display. They place a LabelWindow in a
 * DesktopWindow, open the editor with Edit, then type and commit or cancel. The message loop is
 * pumped before results are read, so that pending events have been handled.
 */
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/controls/SuffixNumericalLabel.h"

#include <gtest/gtest.h>

using QuellanMasteringDesktop::SuffixNumericalLabel;
using namespace QuellanTest;

namespace
{
// The label under test, a second component that can take the focus from it, and a count of the
// change notices.
struct LabelWindow : juce::Component, juce::Label::Listener
{
    // A limit of 0 leaves typed values unclamped: the case with 250 below keeps its value.
    explicit LabelWindow(const juce::String& text = {}, float limit = 0.0f)
    {
        label.mLimit = limit;
        // Set silently and before the listener is added, so changes starts at 0 and counts only
        // edits.
        label.setText(text, juce::dontSendNotification);
        setSize(200, 60);
        label.setBounds(50, 20, 62, 17);
        label.addListener(this);
        addAndMakeVisible(label);
        other.setBounds(150, 20, 40, 20);
        // Without this, a click here would not take the keyboard focus from the editor, and the
        // test of losing focus depends on that.
        other.setWantsKeyboardFocus(true);
        addAndMakeVisible(other);
    }
    void labelTextChanged(juce::Label*) override { ++changes; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // Double-clicks the label, types, and waits for the editor to appear.
    juce::TextEditor* Edit()
    {
        // The point lies inside the label, which spans x 50 to 112 and y 20 to 37. The result is
        // null if no editor opened, so callers check it first.
        Mouse(*this).DoubleClick({80.0f, 28.0f});
        Pump(60);
        return label.getCurrentTextEditor();
    }

    SuffixNumericalLabel label;
    juce::Component other;
    int changes = 0;
};
} // namespace

// A leading plus counts as prefix but a minus belongs to the number, so "+-5%" splits into "+",
// "-5" and "%". The number stays a string, which keeps "0.0" as written.
TEST(SuffixNumericalLabel, SplitsPrefixNumberAndSuffix)
{
    SuffixNumericalLabel label;
    struct Case
    {
        const char *text, *suffix, *number;
    } const cases[] = {
        {"2.5dB L", "dB L", "2.5"}, {"+12%", "%", "12"}, {"-3", "", "-3"}, {"+-5%", "%", "-5"}, {"0.0dB ", "dB ", "0.0"},
    };
    for (const auto& c : cases)
    {
        label.setText(c.text, juce::dontSendNotification);
        EXPECT_EQ(label.GetSuffix(), juce::String(c.suffix)) << c.text;
        EXPECT_EQ(label.GetTextAsVar().toString(), juce::String(c.number)) << c.text;
        EXPECT_TRUE(label.GetTextAsVar().isString());
    }
}

TEST(SuffixNumericalLabel, EditsAreClampedAndPutBetweenPrefixAndSuffix)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    // Typed text is first cut to five characters, then clamped: "123456" becomes 12345 and ends as
    // 34. In these cases a dB value is shown with one decimal, so 20 ends as 15.0, and a lone
    // minus counts as 0.
    struct Case
    {
        const char* before;
        float limit;
        const char* typed;
        const char* after;
    } const cases[] = {
        {"2.5dB L", 15.0f, "20", "15.0dB L"},  {"2.5dB L", 15.0f, "99", "15.0dB L"}, {"0.0dB L", 15.0f, "-99", "-15.0dB L"},
        {"+12%", 100.0f, "-5", "+-5%"},        {"-3", 34.0f, "2.5", "2.5"},          {"5", 34.0f, "-", "0"},
        {"1.0dB R", 0.0f, "250", "250.0dB R"}, {"-3", 34.0f, "123456", "34"},
        // A comma is the decimal point, not a character to drop ("3,7" is not 37).
        {"0.0dB L", 15.0f, "3,7", "3.7dB L"},  {"0.0dB L", 15.0f, "-2,5", "-2.5dB L"}, {"-3", 34.0f, ",5", "0.5"},
    };
    for (const auto& c : cases)
    {
        // A new window for each case starts the count at 0 again. The content is declared first so
        // that it outlives the window showing it.
        LabelWindow content(c.before, c.limit);
        DesktopWindow window(content);
        auto* editor = content.Edit();
        ASSERT_NE(editor, nullptr) << "a double-click opens the editor";
        EXPECT_EQ(editor->getText(), content.label.GetTextAsVar().toString()) << "only the number is edited";
        EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(0, editor->getTotalNumChars()));
        // The whole number is selected at this point, so one backspace empties the editor.
        Press(content, juce::KeyPress::backspaceKey);
        Type(content, c.typed);
        Press(content, juce::KeyPress::returnKey);
        Pump();
        EXPECT_EQ(content.label.getText(), juce::String(c.after)) << c.before << " typed " << c.typed;
        EXPECT_EQ(content.label.getCurrentTextEditor(), nullptr);
        // One notice for a changed text, none for an equal one. The juce::String makes this
        // compare characters, not pointers.
        EXPECT_EQ(content.changes, juce::String(c.before) != c.after ? 1 : 0);
    }
}

TEST(SuffixNumericalLabel, EscapeDiscardsAndLosingFocusCommits)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    {
        LabelWindow content("2.5dB L", 15.0f);
        DesktopWindow window(content);
        ASSERT_NE(content.Edit(), nullptr);
        Type(content, "7");
        Press(content, juce::KeyPress::escapeKey);
        Pump();
        EXPECT_EQ(content.label.getText(), "2.5dB L");
        EXPECT_EQ(content.changes, 0);
    }
    {
        LabelWindow content("2.5dB L", 15.0f);
        DesktopWindow window(content);
        ASSERT_NE(content.Edit(), nullptr);
        Type(content, "40");
        // Lands in the middle of the other component, which spans x 150 to 190 and y 20 to 40.
        Mouse(content).Click({170.0f, 30.0f});
        Pump();
        EXPECT_EQ(content.label.getText(), "15.0dB L") << "a click elsewhere keeps the clamped value";
        EXPECT_EQ(content.changes, 1);
    }
}

TEST(SuffixNumericalLabel, TheEditorAcceptsFiveNumberCharactersAndSitsCentred)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    LabelWindow content("+12%");
    DesktopWindow window(content);
    auto* editor = content.Edit();
    ASSERT_NE(editor, nullptr);
    // The letters are refused and don't count towards the five characters, so "-1.23" remains.
    Type(content, "ab-1.2345");
    Pump();
    EXPECT_EQ(editor->getText(), "-1.23");
    EXPECT_FLOAT_EQ(editor->getAlpha(), 1.0f) << "visible once its text has changed";
    // The editor is as wide as its text plus two letters M. Both halves are rounded down
    // separately: in the label's width of 62, a w of 51 gives x 31 - 25 = 6, whereas (62 - 51) / 2
    // would give 5.
    const int w = static_cast<int>(content.label.getFont().getStringWidthFloat("-1.23MM"));
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(62 / 2 - w / 2, 0, w, static_cast<int>(content.label.getFont().getHeight())));
}
