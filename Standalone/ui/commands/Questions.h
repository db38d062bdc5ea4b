#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace QuellanMasteringDesktop
{
// What the command targets ask the user, and the failures they report. The
// application answers through the framework's alert windows (AlertQuestions);
// a test answers in their place.
class Questions
{
public:
    virtual ~Questions() = default;

    // OK and Cancel: true for OK.
    virtual bool AskOkCancel(const juce::String& title, const juce::String& message) = 0;
    // A line of text of at most maxLength characters: the text on OK,
    // nothing on Cancel.
    virtual std::optional<juce::String> AskForText(const juce::String& title, const juce::String& message,
                                                   const juce::String& initialText, int maxLength) = 0;
    // A message with an OK button.
    virtual void Tell(const juce::String& title, const juce::String& message) = 0;
};

// The framework's modal alert windows, without an icon.
class AlertQuestions : public Questions
{
public:
    bool AskOkCancel(const juce::String& title, const juce::String& message) override;
    std::optional<juce::String> AskForText(const juce::String& title, const juce::String& message,
                                           const juce::String& initialText, int maxLength) override;
    void Tell(const juce::String& title, const juce::String& message) override;

    // The one the command targets use until they are given another.
    static AlertQuestions& Instance();
};
} // namespace QuellanMasteringDesktop
