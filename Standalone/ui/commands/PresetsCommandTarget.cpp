/*
 * Carries out the four preset commands between the processor, which supplies the settings, and the
 * presets list, which stores them. perform picks a handler; the handler checks the current index,
 * where -1 stands for no selection, asks through mQuestions where needed and then changes the
 * list. A name the list refuses is reported and asked for again until one is accepted or the user
 * cancels. The constructor registers nothing with the command manager, but the destructor removes
 * the ids.
 */
#include "PresetsCommandTarget.h"

#include "engine/AudioControlsProcessor.h"
#include "model/Presets.h"

namespace QuellanMasteringDesktop
{
PresetsCommandTarget::PresetsCommandTarget(juce::ApplicationCommandManager& commandManager, Presets& presets,
                                           AudioControlsProcessor& processor)
    : mCommandManager(commandManager), mPresets(presets), mProcessor(processor)
{
}

PresetsCommandTarget::~PresetsCommandTarget()
{
    // Counts through the ids, so they must stay consecutive, with save first and rename last.
    for (int id = scSavePresetCommand; id <= scRenamePresetCommand; ++id)
        mCommandManager.removeCommand(id);
}

juce::ApplicationCommandTarget* PresetsCommandTarget::getNextCommandTarget() { return mNextCommandTarget; }

void PresetsCommandTarget::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.addArray({scSavePresetCommand, scSavePresetAsCommand, scDeletePresetCommand, scRenamePresetCommand});
}

void PresetsCommandTarget::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const char* name = nullptr;
    switch (commandID)
    {
    case scSavePresetCommand: name = "Save preset"; break;
    case scSavePresetAsCommand: name = "Save preset as"; break;
    case scDeletePresetCommand: name = "Delete preset"; break;
    case scRenamePresetCommand: name = "Rename preset"; break;
    // An unknown id leaves result as it came, since there is no name to give it.
    default: return;
    }
    result.setInfo(name, name, "Presets", 0);
}

bool PresetsCommandTarget::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
    case scSavePresetCommand: HandleSavePreset(); return true;
    case scSavePresetAsCommand: HandleSavePresetAs(); return true;
    case scDeletePresetCommand: HandleDeletePreset(); return true;
    case scRenamePresetCommand: HandleRenamePreset(); return true;
    default: return false;
    }
}

void PresetsCommandTarget::HandleSavePreset()
{
    const int current = mPresets.GetCurrentPreset();
    // With nothing selected there is no preset to overwrite, so saving turns into saving under a
    // new name.
    if (current == -1)
    {
        HandleSavePresetAs();
        return;
    }
    if (!juce::isPositiveAndBelow(current, Presets::mPresets.size()))
        return;
    Preset preset;
    mProcessor.SavePreset(preset);
    mPresets.ReplacePreset(current, preset);
}

void PresetsCommandTarget::HandleSavePresetAs()
{
    for (;;)
    {
        const auto name =
            mQuestions->AskForText("Save Preset", "Enter a name for this preset:", "New Preset", scMaxNameLength);
        if (!name)
            return;
        // Filled anew in each round, so the settings stored are those at the time the name is
        // accepted. The typed name goes in after SavePreset so that it is the one that stands.
        Preset preset;
        mProcessor.SavePreset(preset);
        preset.name = *name;
        const auto added = mPresets.AddPreset(preset);
        if (added.failed())
        {
            mQuestions->Tell({}, added.getErrorMessage());
            continue;
        }
        // AddPreset reports success but no index, so the new entry is looked up by its name and
        // selected; the first match counts.
        for (int i = 0; i < Presets::mPresets.size(); ++i)
        {
            if (Presets::mPresets.getReference(i).name == *name)
            {
                mPresets.GetCurrentPresetValue() = i;
                break;
            }
        }
        mProcessor.SetCurrentPresetName(*name);
        return;
    }
}

void PresetsCommandTarget::HandleDeletePreset()
{
    const int current = mPresets.GetCurrentPreset();
    if (current == -1)
        return;
    if (!mQuestions->AskOkCancel("Delete preset", "The preset will be permanently deleted"))
        return;
    mPresets.RemovePreset(current);
    // The old index could now stand for whichever preset moved into the gap, so the selection is
    // cleared.
    mPresets.GetCurrentPresetValue() = -1;
}

void PresetsCommandTarget::HandleRenamePreset()
{
    const int current = mPresets.GetCurrentPreset();
    if (!juce::isPositiveAndBelow(current, Presets::mPresets.size()))
        return;
    const auto old = Presets::mPresets.getReference(current).name;
    // The first question offers the present name, later ones the name just refused, so the user
    // can correct it instead of typing it again.
    auto candidate = old;
    for (;;)
    {
        const auto name = mQuestions->AskForText("Rename Preset", "Enter a new name for this preset:", candidate,
                                                   scMaxNameLength);
        if (!name)
            return;
        candidate = *name;
        // An unchanged name ends the command without a call to RenamePreset, also when it is typed
        // after a refusal.
        if (candidate == old)
            return;
        const auto renamed = mPresets.RenamePreset(current, candidate);
        if (renamed.failed())
        {
            mQuestions->Tell({}, renamed.getErrorMessage());
            continue;
        }
        mProcessor.SetCurrentPresetName(candidate);
        return;
    }
}

} // namespace QuellanMasteringDesktop
