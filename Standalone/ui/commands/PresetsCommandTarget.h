#pragma once

#include "ui/commands/Questions.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
class AudioControlsProcessor;
class Presets;

// The preset commands: save the chain's setting into the selected user
// preset or as a new one, delete or rename the selected preset. Last in the
// chain of command targets. The presets list writes its file itself.
class PresetsCommandTarget : public juce::ApplicationCommandTarget
{
public:
    enum CommandIds
    {
        scSavePresetCommand = 23,
        scSavePresetAsCommand = 24,
        scDeletePresetCommand = 25,
        scRenamePresetCommand = 26
    };
    static constexpr int scMaxNameLength = 40;

    PresetsCommandTarget(juce::ApplicationCommandManager& commandManager, Presets& presets,
                         AudioControlsProcessor& processor);
    ~PresetsCommandTarget() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void HandleSavePreset();
    void HandleSavePresetAs();
    void HandleDeletePreset();
    void HandleRenamePreset();

    // Who answers the name and delete questions (the alert windows unless told).
    void SetQuestions(Questions& questions) noexcept { mQuestions = &questions; }

private:
    juce::ApplicationCommandManager& mCommandManager;
    Presets& mPresets;
    AudioControlsProcessor& mProcessor;
    juce::ApplicationCommandTarget* mNextCommandTarget = nullptr;
    Questions* mQuestions = &AlertQuestions::Instance();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetsCommandTarget)
};
} // namespace QuellanMasteringDesktop
