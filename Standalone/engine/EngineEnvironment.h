#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
class AudioControlsProcessor;

// What the engine needs of the application around it: the user settings,
// the command manager and the command target after the device host's, and
// the processor's editor. Tests hand the engine their own; the application
// uses GetDefault().
class EngineEnvironment
{
public:
    virtual ~EngineEnvironment() = default;

    // Null when the process has none (a tool, or a test of the engine).
    virtual juce::ApplicationProperties* GetUserSettings() = 0;
    virtual juce::ApplicationCommandManager* GetCommandManager() = 0;
    virtual juce::ApplicationCommandTarget* GetNextCommandTarget() = 0;

    // The control panel for the processor's createEditor; null without one.
    virtual juce::AudioProcessorEditor* CreateEditor(AudioControlsProcessor& processor) = 0;

    // The running Application's settings, command manager and target, and
    // the control panel; defined by the application shell, not by the engine.
    static EngineEnvironment& GetDefault();
};
} // namespace QuellanMasteringDesktop
