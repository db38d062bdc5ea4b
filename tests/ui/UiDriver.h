#pragma once

// Drives real windows of this process from outside, as a user would: mouse
// clicks and key presses go through the X server (xdotool), and the message
// loop runs while they arrive.
#include "support/TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>
#include <filesystem>
#include <string>

namespace QuellanTest
{
inline std::filesystem::path ArtefactsFolder()
{
    const auto folder = std::filesystem::path(QUELLAN_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(folder);
    return folder;
}

inline bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

inline void Pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

inline void Xdotool(const std::string& arguments)
{
    ExpectInputAllowed();
    const auto command = "xdotool " + arguments + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// A window mapped under a resting pointer hears of it only when it moves:
// the pointer comes in from beside the target first.
inline void ClickAt(juce::Point<int> at)
{
    const auto x = std::to_string(at.x), y = std::to_string(at.y);
    Xdotool("mousemove --sync " + std::to_string(at.x + 6) + " " + std::to_string(at.y + 4) + " sleep 0.05 mousemove --sync "
            + x + " " + y + " sleep 0.05 click 1");
}

// A left click at the centre of a showing component (or at an offset from
// its top left), then time for the events to be handled.
inline void Click(juce::Component& component, juce::Point<int> offset = {-1, -1}, int settleMs = 250)
{
    const auto bounds = component.getScreenBounds();
    ClickAt(offset.x < 0 ? bounds.getCentre() : bounds.getPosition() + offset);
    Pump(settleMs);
}

// Key presses into the focused window, such as "ctrl+n" or "space".
inline void Keys(const std::string& keys, int settleMs = 250)
{
    Xdotool("key " + keys);
    Pump(settleMs);
}

// A window of this process on the desktop at a fixed place, so that clicks
// land where the test expects them.
inline void ShowAt(juce::Component& component, int x = 40, int y = 40)
{
    component.setTopLeftPosition(x, y);
    component.addToDesktop(0);
    component.setVisible(true);
    component.toFront(true);
    Pump(300);
}

// The whole screen as the X server shows it (windows of their own included).
inline void SaveScreen(const std::string& fileName)
{
    const auto command = "import -window root '" + (ArtefactsFolder() / fileName).string() + "' 2>/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

inline void SaveSnapshot(juce::Component& component, const std::string& fileName)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    juce::File file((ArtefactsFolder() / fileName).string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace QuellanTest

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

inline void FocusWindow(juce::Component& window)
{
    if (auto* peer = window.getPeer())
        Xdotool("windowfocus --sync " + std::to_string(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())));
}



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
} // namespace QuellanTest

namespace QuellanTest
{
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
