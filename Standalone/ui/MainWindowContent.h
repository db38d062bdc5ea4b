#pragma once

#include "engine/AudioAppComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The content of the main window. For now it carries the window's skin, the
// audio host (its first base: playback and the transport commands) and what
// the application asks of it (its command target, the close check); the
// bars and panels are built into it as they arrive.
class MainWindowContent : public AudioAppComponent
{
public:
    MainWindowContent();
    ~MainWindowContent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    // Whether the project may be left (asked before quitting). Nothing can be
    // modified yet, so quitting is always allowed.
    bool AuthorizedToClose();

private:
    juce::Image mTopBackground;
    juce::Image mControlsBackground;
    juce::Image mBottomBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindowContent)
};
} // namespace QuellanMasteringDesktop
