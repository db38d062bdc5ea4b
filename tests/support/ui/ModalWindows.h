#pragma once

// Modal windows of this process answered from inside their modal loops: a
// script of steps, one per window in the order they appear, run from a timer.
#include "support/ui/WindowDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QuellanTest
{
// Answers the modal windows that a call opens, one step per window, in the
// order they appear: the steps run from a timer inside the modal loops.
class ModalScript : private juce::Timer
{
public:
    // retry is true when the window was still up a while after its step ran
    // (an event the server delivered before the window was ready is lost):
    // the step acts again but records nothing new.
    using Step = std::function<void(juce::Component& modal, bool retry)>;

    explicit ModalScript(std::vector<Step> steps) : mSteps(std::move(steps)) { startTimer(80); }
    ~ModalScript() override { stopTimer(); }

    size_t StepsDone() const noexcept { return mNext; }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr || !modal->isShowing())
            return;
        const auto now = juce::Time::getMillisecondCounter();
        if (modal == mLast.getComponent())
        {
            if (now - mActedAt > scRetryMs)
            {
                mActedAt = now;
                mSteps[mNext - 1](*modal, true);
            }
            return;
        }
        if (mNext >= mSteps.size())
            return;
        // A window just shown may not be mapped at its place yet: answer it
        // once it has been up for a moment.
        if (modal != mSeen.getComponent())
        {
            mSeen = modal;
            mSeenAt = now;
            return;
        }
        if (now - mSeenAt < scSettleMs)
            return;
        mLast = modal;
        mActedAt = now;
        const auto step = mSteps[mNext++];
        step(*modal, false);
    }

    static constexpr juce::uint32 scSettleMs = 300;
    static constexpr juce::uint32 scRetryMs = 1500;
    std::vector<Step> mSteps;
    size_t mNext = 0;
    juce::Component::SafePointer<juce::Component> mLast;
    juce::Component::SafePointer<juce::Component> mSeen;
    juce::uint32 mSeenAt = 0;
    juce::uint32 mActedAt = 0;
};

// What an alert window said: its title, and its title and message joined.
struct AlertSeen
{
    juce::String title;
    juce::String description;
    juce::String editorText; // the "name" editor's text when it opened
};

// Records the alert. With a text to type, clicks into its "name" editor,
// replaces the text by typing and presses the key; without one, clicks the
// button the key stands for ("Return" OK, "Escape" Cancel).
inline ModalScript::Step AnswerAlert(std::vector<AlertSeen>& seen, std::optional<std::string> typed, std::string key)
{
    return [&seen, typed, key](juce::Component& modal, bool retry) {
        auto* alert = dynamic_cast<juce::AlertWindow*>(&modal);
        if (!retry)
        {
            AlertSeen record;
            if (alert != nullptr)
            {
                record.title = alert->getName();
                record.description = alert->getDescription();
                record.editorText = alert->getTextEditorContents("name");
            }
            seen.push_back(record);
        }
        FocusWindow(modal);
        auto* editor = alert != nullptr ? alert->getTextEditor("name") : nullptr;
        if (typed && editor != nullptr)
        {
            ClickAt(editor->getScreenBounds().getCentre());
            editor->grabKeyboardFocus();
            Xdotool("key ctrl+a BackSpace");
            if (!typed->empty())
                Xdotool("type --delay 5 '" + *typed + "'");
            Xdotool("key " + key);
            return;
        }
        const juce::String wanted = key == "Escape" ? "Cancel" : "OK";
        for (auto* child : modal.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == wanted)
            {
                ClickAt(button->getScreenBounds().getCentre());
                return;
            }
        }
        Xdotool("key " + key);
    };
}

// Answers the framework's own file chooser (used where the desktop has no
// native one) through its component: the full path goes into its file name
// box and the dialog is confirmed. Under Xvfb that dialog takes no typed keys.
inline ModalScript::Step ChooseFile(std::vector<juce::String>& titles, std::string path)
{
    return [&titles, path](juce::Component& modal, bool retry) {
        if (!retry)
            titles.push_back(modal.getName());
        juce::FileBrowserComponent* browser = nullptr;
        std::function<void(juce::Component&)> find = [&](juce::Component& c) {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(&c))
                browser = b;
            for (auto* child : c.getChildren())
                find(*child);
        };
        find(modal);
        if (browser == nullptr)
            return;
        browser->setFileName(juce::String(path));
        modal.exitModalState(1);
    };
}
} // namespace QuellanTest

namespace QuellanTest
{
// A key press for the popup menu that is open (the modal component on top).
inline bool PressKeyInPopup(int keyCode)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->keyPressed(juce::KeyPress(keyCode));
}
} // namespace QuellanTest
