#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// A value display "prefix number suffix" (2.5dB L, +12%, -3), edited by a
// double-click. The user types only the number; it is clamped to
// [-limit, limit] (limit 0: no clamp) and put back between the prefix and
// suffix the text had when editing started, with as many decimals.
// Return or losing focus commits, escape discards.
class SuffixNumericalLabel : public juce::Label, public juce::Label::Listener
{
public:
    SuffixNumericalLabel();
    ~SuffixNumericalLabel() override;

    juce::String GetSuffix() const;
    juce::var GetTextAsVar() const;

    float mLimit = 0.0f;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;

    using juce::Label::editorShown;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void labelTextChanged(juce::Label* label) override;

private:
    juce::String mSuffix;
    juce::String mPrefix;
    int mDecimals = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SuffixNumericalLabel)
};
} // namespace QuellanMasteringDesktop
