/*
 * Splits a label's text into prefix, number and suffix so that only the number is edited. Opening
 * the editor stores the outer parts and the count of decimals; committing parses and clamps the
 * number, joins the parts again and leaves the rest to the base class. The commit relies on
 * editorShown having filled those fields first.
 */
#include "SuffixNumericalLabel.h"

#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <climits>
#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
const char* const kNumberCharacters = "-.0123456789";

// A plus sign is not a number character, so "+12%" has the prefix "+". Text with no number at all
// is prefix throughout.
juce::String PrefixOf(const juce::String& text) { return text.initialSectionNotContaining(kNumberCharacters); }
} // namespace

SuffixNumericalLabel::SuffixNumericalLabel() : juce::Label({}, {})
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::textColourId, DialogLookAndFeel::gcTextEditorTextColour);
    setColour(juce::CaretComponent::caretColourId, DialogLookAndFeel::gcTextEditorTextColour);
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    setColour(juce::TextEditor::highlightColourId, DialogLookAndFeel::gcTextEditorHighlightColour);
    // The label listens to itself to receive editorShown with the editor.
    addListener(this);
    // Losing focus must not discard: a click elsewhere in the window reaches
    // the label as a modal input attempt, which then commits like return.
    setEditable(false, true, false);
}

SuffixNumericalLabel::~SuffixNumericalLabel()
{
    removeListener(this);
    setLookAndFeel(nullptr);
}

juce::String SuffixNumericalLabel::GetSuffix() const
{
    const auto text = getText();
    const auto afterPrefix = text.substring(PrefixOf(text).length());
    return afterPrefix.substring(afterPrefix.initialSectionContainingOnly(kNumberCharacters).length());
}

// For "2.5dB L" the prefix is empty and the suffix "dB L", which leaves "2.5".
juce::var SuffixNumericalLabel::GetTextAsVar() const
{
    auto text = getText().substring(PrefixOf(getText()).length());
    const auto suffix = GetSuffix();
    if (suffix.isNotEmpty())
        text = text.upToFirstOccurrenceOf(suffix, false, false);
    return juce::var(text);
}

juce::TextEditor* SuffixNumericalLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setBorder({0, 0, 0, 0});
    editor->setAlpha(0.0f); // shown once its first text change has placed it
    return editor;
}

void SuffixNumericalLabel::editorShown(juce::Label*, juce::TextEditor& editor)
{
    const auto text = getText();
    mSuffix = GetSuffix();
    mPrefix = PrefixOf(text);
    const int point = text.indexOfChar('.');
    // "2.50dB" gives 2 decimals, "-3" gives 0.
    mDecimals = point < 0 ? 0 : text.substring(point + 1).initialSectionContainingOnly("0123456789").length();
    // The change message is wanted: it leads to textEditorTextChanged, which sizes the editor and
    // makes it visible.
    editor.setText(GetTextAsVar().toString(), true);
    // A comma is taken too: many users write their decimals with one.
    editor.setInputRestrictions(5, "-1234567890.,");
    editor.applyFontToAllText(DialogLookAndFeel::getGlobalFont(false));
    editor.setSelectAllWhenFocused(true);
    editor.setHighlightedRegion({0, INT_MAX});
}

void SuffixNumericalLabel::textEditorTextChanged(juce::TextEditor& editor)
{
    const auto font = getFont();
    // The two extra letters leave room for the next typed character before the editor is resized.
    const int w = static_cast<int>(font.getStringWidthFloat(editor.getText() + "MM"));
    const int h = static_cast<int>(font.getHeight());
    editor.setBounds(getWidth() / 2 - w / 2, 0, w, h);
    if (editor.getAlpha() < 1.0f)
        editor.setAlpha(1.0f);
    // A text change that arrives with the focus gone, and no other modal component in the way,
    // ends the edit and commits it.
    if (!(hasKeyboardFocus(true) || isCurrentlyBlockedByAnotherModalComponent()))
        textEditorReturnKeyPressed(editor);
}

void SuffixNumericalLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    float v = editor.getText().replaceCharacter(',', '.').getFloatValue();
    if (!std::isfinite(v))
        v = 0.0f;
    // With a limit of 12, 15 becomes 12 and -20 becomes -12.
    if (mLimit != 0.0f)
    {
        if (v > mLimit)
            v = mLimit;
        else if (v < -mLimit)
            v = -mLimit;
    }
    const juce::String number(v, mDecimals); // 0 decimals: the shortest form
    editor.setText(mPrefix + number + mSuffix, false);
    // The base class copies the editor's text into the label and closes the editor, so the joined
    // text must be set before this call and the editor not used after it.
    juce::Label::textEditorReturnKeyPressed(editor);
}

void SuffixNumericalLabel::labelTextChanged(juce::Label*) {}
} // namespace QuellanMasteringDesktop
