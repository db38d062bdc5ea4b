/*
 * Asks and tells the user things through modal JUCE alert windows: each call blocks until its
 * window is closed, so an answer comes back as a plain return value.
 */
#include "Questions.h"

namespace QuellanMasteringDesktop
{
bool AlertQuestions::AskOkCancel(const juce::String& title, const juce::String& message)
{
    return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, message);
}

std::optional<juce::String> AlertQuestions::AskForText(const juce::String& title, const juce::String& message,
                                                       const juce::String& initialText, int maxLength)
{
    juce::AlertWindow window(title, message, juce::MessageBoxIconType::NoIcon);
    window.addTextEditor("name", initialText);
    // A maxLength of 0 sets no limit.
    if (auto* editor = window.getTextEditor("name"))
        editor->setInputRestrictions(maxLength);
    window.addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // OK or Return ends the loop with 1, Cancel or Escape with 0. An empty field confirmed with OK
    // therefore gives an empty string, not nullopt.
    if (window.runModalLoop() != 1)
        return std::nullopt;
    return window.getTextEditorContents("name");
}

void AlertQuestions::Tell(const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, title, message);
}

AlertQuestions& AlertQuestions::Instance()
{
    static AlertQuestions questions;
    return questions;
}
} // namespace QuellanMasteringDesktop
