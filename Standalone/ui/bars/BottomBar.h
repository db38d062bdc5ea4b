#pragma once

#include "ui/bars/MultipleStatesButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The transport bar: play position, rewind, play, loop and the automation
// mode. Passive: the owner binds the values, rewind runs its command.
class BottomBar : public juce::Component
{
public:
    explicit BottomBar(juce::ApplicationCommandManager& commandManager);
    ~BottomBar() override;

    void resized() override;

    juce::Label& GetTimeLabel() noexcept { return mTimeLabel; }
    juce::ImageButton& GetRewindButton() noexcept { return mRewindButton; }
    juce::ImageButton& GetPlayButton() noexcept { return mPlayButton; }
    juce::ImageButton& GetLoopButton() noexcept { return mLoopButton; }
    MultipleStatesButton& GetAutomationModeButton() noexcept { return mAutomationModeButton; }

private:
    juce::Label mTimeLabel;
    juce::ImageButton mRewindButton;
    juce::ImageButton mPlayButton;
    juce::ImageButton mLoopButton;
    MultipleStatesButton mAutomationModeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BottomBar)
};
} // namespace QuellanMasteringDesktop
